#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "vyn/framework/Export.h"
#include "vyn/netutils/IWendleRequest.h"

namespace vyn::http {
class Request;
}

namespace vyn::netutils::adapters {

/// The host product's request over a library request. Values outside the host product's ranges change nothing.
/// No lock: set up on one thread before the request is executed.
class VYN_EXPORT WendleRequest : public IWendleRequest {
public:
    explicit WendleRequest(const std::string& url);
    ~WendleRequest() override;

    void useSystemProxy(bool use) override;
    void setTransferTimeout(std::uint32_t milliseconds) override;
    void setConnectionTimeout(std::uint32_t milliseconds) override;
    /// Takes the library's credentials behind a WendleCredentials, shared, and their authentication type as it is
    /// now. Other implementations are ignored.
    void setCredentials(std::shared_ptr<IWendleCredentials> credentials) override;
    void setMethod(std::int32_t method) override;
    void setBody(const std::string& body) override;
    void setAuthenticationType(std::int32_t authenticationType) override;
    /// Appended after the headers already there, also when one of the same name is.
    void addHeader(const std::pair<std::string, std::string>& header) override;

    std::shared_ptr<http::Request> getRequest() const;

private:
    const std::shared_ptr<http::Request> request_;
};

}  // namespace vyn::netutils::adapters
