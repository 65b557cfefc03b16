#pragma once

#include <memory>
#include <string>

#include "vyn/edge/EdgeConfigHttpClient.h"
#include "vyn/edge/EdgeConfigRequest.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// An EdgeConfigRequest over an EdgeConfigHttpClient. It keeps no state of its own, so one instance serves any
/// number of requests, concurrently as far as the client allows.
class VYN_EXPORT EdgeConfigRequestImpl : public EdgeConfigRequest {
public:
    explicit EdgeConfigRequestImpl(std::shared_ptr<EdgeConfigHttpClient> httpClient);
    ~EdgeConfigRequestImpl() override;

    Result execute(const EdgeConfigParams& params, EdgeConfig& config, std::string& body) override;

    /// "https://host:port/<domain in unpadded Base64url>/get_edge_config" (or "/get_edge_refresh"), then
    /// "ttl=0" for a refresh that ends the session and one "service_name" parameter per service, percent-encoded.
    /// A host that cannot take a port gives the path and query alone. Each call writes one diagnostics record.
    static std::string createRequestUrl(const EdgeConfigParams& params);

private:
    std::shared_ptr<EdgeConfigHttpClient> httpClient_;
};

}  // namespace vyn::edge
