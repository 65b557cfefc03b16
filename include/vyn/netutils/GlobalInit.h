#pragma once

#include <cstddef>

#include "vyn/framework/Export.h"

/// Process-wide start-up and clean-up. The host calls GlobalInit (or GlobalInitLibCurlOnly) once, from one thread,
/// before it builds any HTTP client, and GlobalCleanup at shut-down. libcurl is initialised at most once per process,
/// with memory callbacks that record every block it holds and wipe each one when it is released.
namespace vyn::netutils {

/// 0 on success or when already done; -1 when libcurl's global initialisation failed (a later call tries again).
VYN_EXPORT int GlobalInit();

/// Like GlobalInit, for libcurl alone: no version banner, no OpenSSL set-up.
VYN_EXPORT int GlobalInitLibCurlOnly();

/// Releases libcurl's global resources. Initialisation is not repeated by a later GlobalInit.
VYN_EXPORT void GlobalCleanup();

/// The memory callbacks handed to libcurl. Safe on any thread.
VYN_EXPORT void* libcurl_malloc_callback(std::size_t size);
VYN_EXPORT void libcurl_free_callback(void* pointer);
VYN_EXPORT void* libcurl_realloc_callback(void* pointer, std::size_t size);
VYN_EXPORT char* libcurl_strdup_callback(const char* text);
VYN_EXPORT void* libcurl_calloc_callback(std::size_t count, std::size_t size);

}  // namespace vyn::netutils
