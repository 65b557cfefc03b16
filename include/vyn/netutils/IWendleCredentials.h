#pragma once

#include <cstdint>
#include <string>

#include "vyn/framework/Export.h"

/// The host product's credentials of an HTTP request. Authentication types: 0 none, 1 basic, 2 bearer token.
/// Never blocks.
class VYN_EXPORT IWendleCredentials {
public:
    virtual ~IWendleCredentials();
    virtual void setAuthenticationType(std::int32_t authenticationType) = 0;
    virtual void setUserName(const std::string& userName) = 0;
    virtual void setPassword(const std::string& password) = 0;
    virtual void setToken(const std::string& token) = 0;
};
