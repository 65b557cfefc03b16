#pragma once

#include <cstdint>
#include <string>

#include "vyn/framework/Export.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/IWendleResponse.h"

namespace vyn::netutils::adapters {

/// The host product's response over a copy of a library response. No lock.
class VYN_EXPORT WendleResponse : public IWendleResponse {
public:
    WendleResponse();
    ~WendleResponse() override;

    std::uint32_t getResponseCode() override;
    std::string getBody() override;

    void setResponse(http::Response response);

private:
    http::Response response_;
};

}  // namespace vyn::netutils::adapters
