#pragma once

#include <memory>

#include "vyn/edge/EdgeConfigHttpClient.h"
#include "vyn/framework/Export.h"

namespace vyn::http {
class BasicHttpClient;
}

namespace vyn::netutils::adapters {

/// Sends edge configuration requests over a basic HTTP client: an HTTPS GET that authenticates with the user's
/// password or token, follows no redirect and accepts only a certificate that names the edge domain or
/// "movra-edge." and the domain.
///
/// Without a custom client, each execute builds a client of its own, which never routes the fetch through the edge,
/// so concurrent calls share nothing. execute blocks the calling thread for the whole transfer (at most 30 s an
/// attempt).
class VYN_EXPORT EdgeHttpAdapter : public edge::EdgeConfigHttpClient {
public:
    EdgeHttpAdapter();
    ~EdgeHttpAdapter() override;

    /// Reports how the transfer went; an HTTP error status is a SUCCESS, with the status in `response`. The
    /// response is filled whatever the result.
    Result execute(const edge::HttpClientRequest& request, edge::HttpClientResponse& response) override;

    /// Every later execute uses `client` as it is. Call before the adapter is first used.
    void setCustomHttpClientForTesting(std::shared_ptr<http::BasicHttpClient> client);

private:
    std::shared_ptr<http::BasicHttpClient> customClient_;
};

}  // namespace vyn::netutils::adapters
