#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "vyn/framework/Export.h"

class IWendleCredentials;

/// The host product's HTTP request. Methods: 0 GET, 1 POST, 2 PUT, 3 DELETE, 4 OPTIONS. Authentication types: 0
/// none, 1 basic, 3 OAuth, 4 NTLM. Set up on one thread before it is executed; never blocks.
class VYN_EXPORT IWendleRequest {
public:
    virtual ~IWendleRequest();
    virtual void useSystemProxy(bool use) = 0;
    virtual void setTransferTimeout(std::uint32_t milliseconds) = 0;
    virtual void setConnectionTimeout(std::uint32_t milliseconds) = 0;
    virtual void setCredentials(std::shared_ptr<IWendleCredentials> credentials) = 0;
    virtual void setMethod(std::int32_t method) = 0;
    virtual void setBody(const std::string& body) = 0;
    virtual void setAuthenticationType(std::int32_t authenticationType) = 0;
    virtual void addHeader(const std::pair<std::string, std::string>& header) = 0;
};
