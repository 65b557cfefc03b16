#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn::http {

class HttpRequestData;
class RequestWrapper;
struct Response;

/// Rewrites requests for access through the edge server, and answers whether a request was rewritten.
///
/// Called on the engine's thread that prepares or finishes the transfer, before the easy handle is configured and
/// after the transfer; an implementation guards its own data. A rewriting may block that thread while it fetches
/// what it needs, the library's own for as long as a fetch of the edge configuration takes.
class VYN_EXPORT EdgeTransformer {
public:
    struct TransformRequestResult {
        enum Result : std::uint32_t {
            /// The request data now holds the edge form of the request.
            SUCCESS = 0,
            /// Among other causes, the request had no options.
            INVALID_PARAMETERS = 1,
            MALFORMED_REQUEST = 2,
            EDGE_ENVIRONMENT_UNAVAILABLE = 3,
            EDGE_AUTHENTICATION_FAILED = 4,
            /// The basic engine answers these two with a synthetic 401 and 407 response.
            EDGE_TOKEN_EXPIRED = 5,
            EDGE_PROXY_TOKEN_EXPIRED = 6,
            EDGE_SSL_CONNECTION_ERROR = 7,
            /// HTTP through the edge is forbidden, and nothing was rewritten.
            EDGE_DISABLED_BY_LUMO_POLICY = 8,
            /// What the request data holds until a rewriting fails.
            UNKNOWN = 9,
        };
    };

    EdgeTransformer() = default;
    virtual ~EdgeTransformer();

    /// Each rewrites, in place, the URL, the failover URLs and the cookies or token of the request that the request
    /// data holds; they differ in how the request authenticates at the edge.
    virtual TransformRequestResult::Result transformRequest(std::shared_ptr<HttpRequestData> requestData) = 0;
    virtual TransformRequestResult::Result transformRequestUsingRequestOAuthToken(
        std::shared_ptr<HttpRequestData> requestData) = 0;
    virtual TransformRequestResult::Result transformRequestUsingXEdgeAuth(
        std::shared_ptr<HttpRequestData> requestData) = 0;
    virtual TransformRequestResult::Result transformRequestUsingEdgeTokenAndSelvoCookie(
        std::shared_ptr<HttpRequestData> requestData) = 0;
    /// Takes out of a finished response the cookies that the rewriting added for the edge; `url` names the request.
    virtual TransformRequestResult::Result removeTransformedCookies(Response& response, const std::string& url) = 0;
    virtual bool isRequestTransformed(const RequestWrapper& requestWrapper) const = 0;
};

/// Writes the enumerator's name; EDGE_TOKEN_EXPIRED, EDGE_PROXY_TOKEN_EXPIRED, EDGE_DISABLED_BY_LUMO_POLICY and values
/// without an enumerator are written as "Unexpected value (n)".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const EdgeTransformer::TransformRequestResult::Result& result);

}  // namespace vyn::http
