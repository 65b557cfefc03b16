add_library(vyn_warnings INTERFACE)
target_compile_options(vyn_warnings INTERFACE -Wall -Wextra $<$<BOOL:${VYN_WERROR}>:-Werror>)
# Under the sanitizers GCC's flow analysis sees uninitialised reads that are not there (in std::regex and
# std::function, for one); the release build keeps the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_compile_options(vyn_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
# At -O3 GCC 12 reports overlapping copies inside std::string's own concatenation that cannot happen (its bug
# 105329); later versions do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(vyn_warnings INTERFACE -Wno-restrict)
endif()
# Clang checks the lock annotations of vyn/framework/ThreadSafety.h; the lock orders only its beta analysis checks.
set(VYN_THREAD_SAFETY_FLAGS -Wthread-safety -Wthread-safety-beta)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(vyn_warnings INTERFACE ${VYN_THREAD_SAFETY_FLAGS})
endif()
