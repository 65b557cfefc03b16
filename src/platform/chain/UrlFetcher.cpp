/*
 * Fetches one URL per call on a fresh libcurl easy handle and blocks until the transfer ends. The
 * URL check and the time check come first, so a refused request never creates a handle. The body
 * gathers in a local sink, which reaches the caller only after a complete transfer with status
 * 200; failures return an empty optional.
 */
#include "platform/chain/UrlFetcher.h"

#include <curl/curl.h>

#include "framework/util/Ascii.h"
#include "framework/util/BoundedBody.h"
#include "framework/util/CHandle.h"
#include "platform/curl/CurlOption.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Clock.h"

namespace vyn::platform::chain {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.platform.chain");

constexpr long kMaxRedirects = 3;

using CurlPtr = CHandle<CURL, curl_easy_cleanup>;
using CurlListPtr = CHandle<curl_slist, curl_slist_free_all>;

}  // namespace

bool UrlFetcher::isFetchable(const std::string& url) {
    constexpr std::string_view kScheme = "http://";
    if (url.size() <= kScheme.size() || !ascii::iequals(std::string_view(url).substr(0, kScheme.size()), kScheme)) {
        return false;
    }
    const std::string_view rest = std::string_view(url).substr(kScheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    return !authority.empty() && authority.find('@') == std::string_view::npos;
}

std::optional<std::string> UrlFetcher::fetch(const Request& request) {
    if (!isFetchable(request.url)) {
        return std::nullopt;
    }
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline - Clock::steadyNow()).count();
    // The cast drops fractions, so 0.4 ms left counts as 0. That must not reach libcurl, which
    // reads a total timeout of 0 as no limit.
    if (remaining <= 0) {
        VYN_LOG_DEBUG(kLogger) << "No time left to fetch " << log::pii(request.url);
        return std::nullopt;
    }
    CurlPtr curl(curl_easy_init());
    if (!curl) {
        return std::nullopt;
    }
    BoundedBody sink{{}, request.maxBytes};
    CURL* handle = curl.get();
    platform::setCurlOption(handle, CURLOPT_URL, request.url.c_str());
    platform::setCurlOption(handle, CURLOPT_PROTOCOLS_STR, "http");
    platform::setCurlOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    platform::setCurlOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    platform::setCurlOption(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    platform::setCurlOption(handle, CURLOPT_PROXY, "");  // the environment's proxy settings do not apply either
    // Keeps libcurl from using signals for timeouts, which would be unsafe in a process with
    // several threads.
    platform::setCurlOption(handle, CURLOPT_NOSIGNAL, 1L);
    platform::setCurlOption(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
    platform::setCurlOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining));
    platform::setCurlOption(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    platform::setCurlOption(handle, CURLOPT_WRITEFUNCTION, appendToBoundedBody);
    platform::setCurlOption(handle, CURLOPT_WRITEDATA, &sink);
    CurlListPtr headers;
    if (request.postBody) {
        const std::string contentType = "Content-Type: " + request.contentType;
        headers.reset(curl_slist_append(nullptr, contentType.c_str()));
        platform::setCurlOption(handle, CURLOPT_HTTPHEADER, headers.get());
        // libcurl does not copy this body; it stays valid because the request outlives the
        // blocking perform call. The explicit size below lets it contain zero bytes.
        platform::setCurlOption(handle, CURLOPT_POSTFIELDS, request.postBody->data());
        platform::setCurlOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postBody->size()));
    }
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Status stays 0 when no response arrived; a completed transfer with 404 or 204 fails here
    // too.
    if (code != CURLE_OK || status != 200) {
        VYN_LOG_INFO(kLogger) << "Fetching " << log::pii(request.url) << " failed: " << curl_easy_strerror(code)
                              << ", status " << status;
        return std::nullopt;
    }
    return std::move(sink.body);
}

}  // namespace vyn::platform::chain
