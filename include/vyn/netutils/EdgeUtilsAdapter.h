#pragma once

#include <memory>
#include <string>

#include "vyn/framework/Export.h"
#include "vyn/http/EdgeTransformer.h"

namespace vyn::edge {
class EdgeUtils;
}

namespace vyn::netutils::adapters {

/// Rewrites HTTP requests for the edge, in place, through the edge utilities: the URL becomes the first edge
/// server's URL and the other edge servers its failover URLs, the edge cookies or the edge token are attached, a
/// User-Agent is ensured, and the TLS versions and identities are set for the edge server.
///
/// A rewriting that does not succeed leaves the request as it found it: nothing meant for the edge (its cookies,
/// its token, an "X-EdgeAuth" header) stays behind to reach the original host. Holds no mutable state: one adapter
/// serves all transfers of a client, each on the thread of its transfer. The edge utilities may wait while a first
/// init builds the edge state, and their std::logic_error when there is none passes through.
class VYN_EXPORT EdgeUtilsAdapter : public http::EdgeTransformer {
public:
    explicit EdgeUtilsAdapter(std::shared_ptr<edge::EdgeUtils> edgeUtils);
    ~EdgeUtilsAdapter() override;

    /// Attaches the edge token, else the edge cookies.
    TransformRequestResult::Result transformRequest(std::shared_ptr<http::HttpRequestData> requestData) override;
    /// The request carries its own token; the edge token is only checked for expiry.
    TransformRequestResult::Result transformRequestUsingRequestOAuthToken(
        std::shared_ptr<http::HttpRequestData> requestData) override;
    /// Sends the edge token in an "X-EdgeAuth" header, else attaches it as transformRequest does.
    TransformRequestResult::Result transformRequestUsingXEdgeAuth(
        std::shared_ptr<http::HttpRequestData> requestData) override;
    /// An OAuth request as transformRequest; another one with cookies keeps them, and one without sends the edge
    /// token in an "X-EdgeAuth" header.
    TransformRequestResult::Result transformRequestUsingEdgeTokenAndSelvoCookie(
        std::shared_ptr<http::HttpRequestData> requestData) override;
    TransformRequestResult::Result removeTransformedCookies(http::Response& response, const std::string& url) override;
    /// Whether the options' URL no longer is the URL the request was made with, but carries its path inside.
    bool isRequestTransformed(const http::RequestWrapper& requestWrapper) const override;

private:
    TransformRequestResult::Result transformRequest(const std::shared_ptr<http::HttpRequestData>& requestData,
                                                    bool setCookieOrOAuthToken, bool cookieAuthentication);
    TransformRequestResult::Result transformWithXEdgeAuth(const std::shared_ptr<http::HttpRequestData>& requestData,
                                                          bool cookieAuthentication);
    bool addXEdgeAuthHeader(const std::shared_ptr<http::HttpRequestData>& requestData);
    bool attachTokenIfAvailable(const std::shared_ptr<http::HttpRequestData>& requestData);

    const std::shared_ptr<edge::EdgeUtils> edgeUtils_;
};

}  // namespace vyn::netutils::adapters
