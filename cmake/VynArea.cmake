# vyn_area(<name> BELOW <areas...>)
# Builds src/<name>/ into the object library vyn_<name>. Sources are found by glob, so adding a file needs no edit here.
set(VYN_AREAS "" CACHE INTERNAL "")

function(vyn_area name)
    cmake_parse_arguments(ARG "" "" "BELOW" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp")
    set(VYN_BELOW_${name} ${ARG_BELOW} CACHE INTERNAL "")
    if(NOT sources)
        return()
    endif()
    add_library(vyn_${name} OBJECT ${sources})
    target_include_directories(vyn_${name} PUBLIC
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>")
    target_compile_definitions(vyn_${name} PRIVATE VYN_BUILDING_LIBRARY VYN_VERSION_STRING="${PROJECT_VERSION}")
    set_target_properties(vyn_${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(vyn_${name} PUBLIC ${VYN_LIBS_${name}} PRIVATE vyn_warnings)
    foreach(below IN LISTS ARG_BELOW)
        if(TARGET vyn_${below})
            target_link_libraries(vyn_${name} PUBLIC ${VYN_LIBS_${below}})
        endif()
    endforeach()
    if(name STREQUAL "platform")
        target_compile_definitions(vyn_${name} PRIVATE
            VYN_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}" VYN_INSTALL_LIBEXECDIR="${CMAKE_INSTALL_LIBEXECDIR}")
    endif()
    set(VYN_AREAS ${VYN_AREAS} ${name} CACHE INTERNAL "")
endfunction()

# The objects of an area and of every area below it, for the area's own tests.
function(vyn_area_objects out name)
    set(result "")
    foreach(area IN LISTS VYN_BELOW_${name} name)
        if(TARGET vyn_${area})
            list(APPEND result vyn_${area})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(vyn_shared_library)
    set(objects "")
    foreach(area IN LISTS VYN_AREAS)
        list(APPEND objects $<TARGET_OBJECTS:vyn_${area}>)
    endforeach()
    add_library(vynnetutils SHARED ${objects})
    add_library(vyn::netutils ALIAS vynnetutils)
    set_target_properties(vynnetutils PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        EXPORT_NAME netutils)
    target_include_directories(vynnetutils PUBLIC
        "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
        "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
    foreach(area IN LISTS VYN_AREAS)
        target_link_libraries(vynnetutils PRIVATE ${VYN_LIBS_${area}})
    endforeach()
    target_link_libraries(vynnetutils PUBLIC Threads::Threads)
    # clang leaves its sanitizer runtimes to the program that loads the library, so under them the library's calls
    # into the runtime stay open until then.
    if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize="))
        target_link_options(vynnetutils PRIVATE -Wl,--no-undefined)
    endif()
endfunction()
