/*
 * Initialises libcurl for the process, with allocation callbacks that wipe the blocks they
 * recorded, and notes that the OpenSSL step is done. Two flags make repeated calls cheap.
 * GlobalInit takes the libcurl step first and stops with -1 if it fails; GlobalInitLibCurlOnly
 * takes that step alone.
 */
#include "vyn/netutils/GlobalInit.h"

#include <atomic>

#include <curl/curl.h>

#include "platform/logger/Log.h"
#include "version/banner/Version.h"
#include "vyn/framework/Mutex.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

// The host calls these from one thread; the flags are atomic so that a stray call from another thread is no race.
std::atomic<bool> gLibcurlInitialised{false};
std::atomic<bool> gOpensslSetUp{false};

// Allocated once and never deleted, so a call made while the process exits still finds a live
// mutex.
Mutex& opensslSetupMutex() {
    static auto* mutex = new Mutex;
    return *mutex;
}

bool libcurl_setup() {
    if (gLibcurlInitialised) {
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << "libcurl global initialization (curl_global_init_mem)";
    // The callbacks belong together: a block from any allocating one ends in the free callback,
    // which looks for the header put in front of it.
    const CURLcode code =
        curl_global_init_mem(CURL_GLOBAL_ALL, libcurl_malloc_callback, libcurl_free_callback, libcurl_realloc_callback,
                             libcurl_strdup_callback, libcurl_calloc_callback);
    if (code == CURLE_OK) {
        // Set only on success, so after a failure the next call tries again.
        gLibcurlInitialised = true;
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << "curl_global_init_mem() failed, last error: " << curl_easy_strerror(code);
    return false;
}

// OpenSSL 3 needs no locking callbacks; this only records, once, that the set-up has been done.
void openssl_thread_setup() {
    if (gOpensslSetUp) {
        return;
    }
    ScopedLock lock(opensslSetupMutex());
    if (!gOpensslSetUp.exchange(true)) {
        VYNLog(kLogger, VYN_LOG_LEVEL_DEBUG, __FILE__, __LINE__, "vyn::netutils::openssl_thread_setup",
               std::string("Call CRYPTO_set_locking_callback(openssl_locking_callback), as no callback has been "
                           "previously set."));
    }
}

}  // namespace

int GlobalInit() {
    // After GlobalInitLibCurlOnly just the libcurl flag is set, so GlobalInit still goes on to the
    // OpenSSL step.
    if (gLibcurlInitialised && gOpensslSetUp) {
        VYN_LOG_DEBUG(kLogger) << "netutils GlobalInit previously called.  Ignore this call.";
        return 0;
    }
    version::Version::printVersionOnce();
    if (!libcurl_setup()) {
        return -1;
    }
    VYN_LOG_DEBUG(kLogger) << "openssl thread setup -setting locking and threadid callbacks";
    openssl_thread_setup();
    return 0;
}

int GlobalInitLibCurlOnly() {
    return libcurl_setup() ? 0 : -1;
}

void GlobalCleanup() {
    VYN_LOG_DEBUG(kLogger) << "libcurl global cleanup (curl_global_cleanup)";
    curl_global_cleanup();
    VYN_LOG_DEBUG(kLogger) << "openssl thread cleanup";
}

}  // namespace vyn::netutils
