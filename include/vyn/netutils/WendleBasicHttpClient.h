#pragma once

#include <cstdint>
#include <memory>

#include "vyn/framework/Export.h"
#include "vyn/netutils/IWendleBasicHttpClient.h"

namespace vyn::http {
class BasicHttpClient;
}

namespace vyn::netutils::adapters {

/// The host product's HTTP client over a basic client of the factory's, with certificate verification, edge
/// rewriting and event reporting, kept for the adapter's life. Requests run one after the other.
class VYN_EXPORT WendleBasicHttpClient : public IWendleBasicHttpClient {
public:
    WendleBasicHttpClient();
    ~WendleBasicHttpClient() override;

    /// Blocks for the transfer and hands the response over whatever the outcome; answers the library's result
    /// (0 to 23). A request or response that is not the library's own is refused with 2
    /// (HTTP_CONFIGURATION_ERROR) and nothing is sent.
    std::int32_t execute(std::shared_ptr<IWendleRequest> request, std::shared_ptr<IWendleResponse> response) override;

private:
    const std::shared_ptr<http::BasicHttpClient> client_;
};

}  // namespace vyn::netutils::adapters
