#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "framework/util/CHandle.h"
#include "http/transfer/CookieJarMemo.h"
#include "platform/curl/CurlOptionJournal.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/ip/IpAddress.h"

namespace vyn::http {

class CurlHeaders;
class HttpRequestData;

using CurlEasyPtr = CHandle<CURL, curl_easy_cleanup>;
using CurlMultiPtr = CHandle<CURLM, curl_multi_cleanup>;

/// One libcurl easy handle with the buffer for its error text. The handle is null when libcurl could not make one;
/// option calls on it then fail. Held through std::shared_ptr; used by one transfer at a time.
struct EasyCURLConnection {
    EasyCURLConnection() : handle(curl_easy_init()) {}
    /// The URL kept for its place may carry a password.
    ~EasyCURLConnection() {
        vyn::wipeString(placeUrl);
        vyn::wipeString(lookUpUrl);
    }
    EasyCURLConnection(const EasyCURLConnection&) = delete;
    EasyCURLConnection& operator=(const EasyCURLConnection&) = delete;

    CURL* get() const { return handle.get(); }

    /// The request the connection is lent to, null while it is not. libcurl's callbacks are given the connection,
    /// which stays the same from transfer to transfer, and find the request here: none once the handle is given
    /// back. Written by the lending and the giving back, read by the callbacks on the thread that runs the transfer.
    /// Declared before the handle, so that it outlives the handle's cleanup, which may call back.
    std::atomic<HttpRequestData*> lentTo{nullptr};
    CurlEasyPtr handle;
    /// Registered as CURLOPT_ERRORBUFFER; its text goes into the logs of refused options.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    /// True while the handle holds libcurl's defaults: when it is new and when it was given back reset.
    bool holdsDefaults = true;
    /// The options the handle holds, which spare a transfer that sets the same options the reset and most of the
    /// setting; see CurlOptionJournal. Opened by the configuration, sealed before the transfer, told when the handle is
    /// given back.
    platform::CurlOptionJournal journal{this};
    /// The host and port that libcurl contacts for placeUrl, the URL whose TLS connections a transfer on this handle
    /// checked last. A client's requests mostly go to the same few URLs, so that a URL is parsed once for them all
    /// rather than once for each request. Used by the transfer that holds the handle.
    std::string placeUrl;
    std::string placeHost;
    unsigned int placePort = 0;
    /// The URL and host of which the multiplexed client last asked whether they need a look-up before the transfer,
    /// and the answer, which depends on them alone. Used by the transfer that holds the handle.
    std::string lookUpUrl;
    std::string lookUpHost;
    bool needsNoLookUp = false;
    /// The handle's cookie jar, which outlives its transfers, as last read.
    CookieJarMemo cookieJar;
    /// The header lines of the transfer before, kept while they carry nothing personal or secret: the next request
    /// that gives the same headers sends these lines rather than building them again. Used by the transfer that holds
    /// the handle.
    std::shared_ptr<CurlHeaders> keptHeaders;
    /// An address of a transfer's connection, as libcurl wrote it and as read from that text. The requests on a kept
    /// connection have the same addresses, which are then read once. Used by the transfer that holds the handle.
    struct ReadAddress {
        std::string text;
        ip::IpAddress address;
    };
    ReadAddress localAddress;
    ReadAddress remoteAddress;
};

/// One libcurl multi handle, with the lock that every call of the multi interface holds, but curl_multi_wakeup, which
/// libcurl allows from any thread at any time. Only the multiplexed client's transfer thread makes the other calls,
/// so the lock is never contended; it keeps the handle safe should a second caller appear.
struct MultiCurlConnection {
    MultiCurlConnection() : handle(curl_multi_init()) {
        if (handle) {
            curl_multi_setopt(handle.get(), CURLMOPT_PIPELINING, 1L);
        }
    }
    MultiCurlConnection(const MultiCurlConnection&) = delete;
    MultiCurlConnection& operator=(const MultiCurlConnection&) = delete;

    CurlMultiPtr handle VYN_GUARDED_BY(mutex);
    vyn::Mutex mutex;
};

}  // namespace vyn::http
