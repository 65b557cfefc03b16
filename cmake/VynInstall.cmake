include(CMakePackageConfigHelpers)

install(TARGETS vynnetutils EXPORT vynnetutilsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/vyn DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT vynnetutilsTargets NAMESPACE vyn:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vynnetutils)

configure_package_config_file(cmake/vynnetutilsConfig.cmake.in
    "${PROJECT_BINARY_DIR}/vynnetutilsConfig.cmake"
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vynnetutils)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vynnetutilsConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/vynnetutilsConfig.cmake" "${PROJECT_BINARY_DIR}/vynnetutilsConfigVersion.cmake"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vynnetutils)

file(RELATIVE_PATH VYN_PC_TO_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
configure_file(cmake/vynnetutils.pc.in "${PROJECT_BINARY_DIR}/vynnetutils.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vynnetutils.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
