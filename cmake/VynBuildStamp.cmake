# What the version banner tells about the build: branch, revision, versions and time, fixed when CMake configures.
# SOURCE_DATE_EPOCH, when set, fixes the time for reproducible builds.
set(VYN_BUILD_NUMBER "0" CACHE STRING "Build number shown in the version banner")

function(vyn_git out)
    execute_process(COMMAND git ${ARGN} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        set(value "")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

vyn_git(VYN_STAMP_BRANCH rev-parse --abbrev-ref HEAD)
vyn_git(VYN_STAMP_COMMIT rev-parse --short=10 HEAD)
if(VYN_STAMP_BRANCH STREQUAL "")
    set(VYN_STAMP_BRANCH "unknown")
endif()
if(VYN_STAMP_COMMIT STREQUAL "")
    set(VYN_STAMP_COMMIT "0000000000")
endif()
string(TIMESTAMP VYN_STAMP_TIME "%Y-%m-%d-%H:%M:%S" UTC)

configure_file("${PROJECT_SOURCE_DIR}/cmake/BuildStamp.h.in" "${PROJECT_BINARY_DIR}/generated/version/BuildStamp.h" @ONLY)
if(TARGET vyn_version)
    target_include_directories(vyn_version PRIVATE "${PROJECT_BINARY_DIR}/generated")
endif()
