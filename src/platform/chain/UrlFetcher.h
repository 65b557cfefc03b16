#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vyn::platform::chain {

/// Fetches what a certificate points to (CRLs, OCSP answers, issuer certificates). The certificate under test chooses
/// these URLs, so a fetch is as bare as it can be: plain "http" only, redirects too, and at most a few of them; no
/// proxy, credentials or cookies; a bounded body; nothing past the deadline. Blocks the calling thread; safe on any
/// thread, since every fetch has a handle of its own.
class UrlFetcher {
public:
    struct Request {
        std::string url;
        /// Sent as a POST with this content type when set; otherwise a GET.
        std::optional<std::string> postBody{};
        std::string contentType{};
        std::size_t maxBytes = 0;
        std::chrono::steady_clock::time_point deadline{};
    };

    /// Whether a URL names something we would fetch: "http://" with a host and no user information.
    static bool isFetchable(const std::string& url);

    /// The body of a 200 answer, or nothing.
    static std::optional<std::string> fetch(const Request& request);
};

}  // namespace vyn::platform::chain
