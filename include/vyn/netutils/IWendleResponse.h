#pragma once

#include <cstdint>
#include <string>

#include "vyn/framework/Export.h"

/// The host product's HTTP response, filled by IWendleBasicHttpClient::execute. Never blocks.
class VYN_EXPORT IWendleResponse {
public:
    virtual ~IWendleResponse();
    virtual std::uint32_t getResponseCode() = 0;
    virtual std::string getBody() = 0;
};
