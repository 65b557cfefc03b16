#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "vyn/common/Cookie.h"
#include "vyn/edge/EdgeService.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/SecureString.h"

namespace vyn::edge {

/// Rewrites requests for enterprise servers so that they go through an edge HTTP server: the request's scheme, host
/// and port are folded into the first path segment (the tokenized base), and the cookies the enterprise server set
/// are rewritten for the edge host. Also hands out the edge token, the host's LUMO decision and the user agent.
///
/// Every call asks the process-wide global edge state, and lets its std::logic_error through while that is not yet
/// published. Holds no mutable state: safe on any thread at once.
class VYN_EXPORT EdgeUtils {
public:
    class VYN_EXPORT TransformHttpUrlResult {
    public:
        enum Result : std::uint32_t {
            SUCCESS = 0,
            EDGE_CONFIGURATION_UNAVAILABLE = 1,
            EDGE_HTTP_SERVER_UNAVAILABLE = 2,  ///< no HTTP edge server, or not the one asked for
            EDGE_DOMAIN_UNAVAILABLE = 3,
            INVALID_URL = 4,  ///< empty, or without protocol or host
            EDGE_AUTHENTICATION_FAILED = 5,
            EDGE_SSL_CONNECTION_ERROR = 8,
        };

        TransformHttpUrlResult(std::deque<std::string> failoverUrls, std::string url, Result result);
        TransformHttpUrlResult(std::deque<std::string> failoverUrls, Result result);
        TransformHttpUrlResult(const TransformHttpUrlResult& other);
        TransformHttpUrlResult(TransformHttpUrlResult&& other) noexcept;
        TransformHttpUrlResult& operator=(const TransformHttpUrlResult& other);
        TransformHttpUrlResult& operator=(TransformHttpUrlResult&& other) noexcept;
        ~TransformHttpUrlResult();

        /// One URL per edge HTTP server, in the configuration's order.
        std::deque<std::string> failoverUrls;
        /// The tokenized base, empty on failure.
        std::string url;
        Result result;
    };

    struct VYN_EXPORT HttpCookiesResult {
        std::vector<common::Cookie> cookies;
        std::uint32_t result;  ///< 0 success, 1 no edge configuration, 2 edge authentication failed
    };

    /// The process-wide instance, made on the first call.
    static std::shared_ptr<EdgeUtils>& getInstance();

    virtual ~EdgeUtils();

    /// The request URL for the given edge server only; it must be one of the configuration's HTTP edge servers.
    virtual TransformHttpUrlResult transformHttpUrl(const std::string& url, const EdgeServiceLocation& edgeServer) = 0;
    /// The request URL for every HTTP edge server of the configuration.
    virtual TransformHttpUrlResult transformHttpUrl(const std::string& url) = 0;
    /// For each URL of the transform result, the cookies that change when rewritten for its edge host.
    virtual std::vector<common::Cookie> transformHttpCookies(const std::vector<common::Cookie>& cookies,
                                                             const std::string& url,
                                                             const TransformHttpUrlResult& transformResult) = 0;
    /// Takes out the cookies whose path lies under the URL's tokenized base; 0, or the tokenizing failure.
    virtual std::uint32_t removeTransformedCookies(std::vector<common::Cookie>& cookies, const std::string& url) = 0;
    virtual HttpCookiesResult getHttpCookies() = 0;
    virtual SecureString getEdgeToken() = 0;
    virtual bool isEdgeTokenVerified() = 0;
    /// True when the host set no LUMO policy manager.
    virtual bool isLUMOAllowed() = 0;
    virtual std::string getUserAgent() = 0;
    /// Base64url, unpadded, of "edge domain/protocol/host" and "/port" when the URL names one.
    virtual TransformHttpUrlResult::Result buildTokenizedBaseUrlEncoded(const std::string& url,
                                                                        std::string& tokenizedBase) = 0;
};

}  // namespace vyn::edge
