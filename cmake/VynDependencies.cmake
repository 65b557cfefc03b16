# Everything comes from the distribution's packages.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
# Bypass-list patterns that are more than names and stars; matched in time linear in the host.
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# The public suffixes beneath which a certificate may not claim a wildcard.
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)

find_path(DUKTAPE_INCLUDE_DIR duktape.h)
find_library(DUKTAPE_LIBRARY NAMES duktape)
if(NOT DUKTAPE_INCLUDE_DIR OR NOT DUKTAPE_LIBRARY)
    message(FATAL_ERROR "Duktape is needed for proxy auto-configuration scripts (Debian: duktape-dev)")
endif()
add_library(vyn_duktape INTERFACE)
target_include_directories(vyn_duktape INTERFACE "${DUKTAPE_INCLUDE_DIR}")
target_link_libraries(vyn_duktape INTERFACE "${DUKTAPE_LIBRARY}" m)

# What each area links beyond the areas below it.
set(VYN_LIBS_framework Threads::Threads OpenSSL::Crypto ${CMAKE_DL_LIBS})
set(VYN_LIBS_platform OpenSSL::SSL OpenSSL::Crypto CURL::libcurl PkgConfig::CARES LibXml2::LibXml2 Threads::Threads)
set(VYN_LIBS_common OpenSSL::Crypto)
set(VYN_LIBS_ip CURL::libcurl)
set(VYN_LIBS_http CURL::libcurl OpenSSL::SSL PkgConfig::RE2)
set(VYN_LIBS_cert OpenSSL::SSL OpenSSL::Crypto PkgConfig::PSL)
set(VYN_LIBS_netutils CURL::libcurl OpenSSL::SSL)
