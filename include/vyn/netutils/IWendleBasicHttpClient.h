#pragma once

#include <cstdint>
#include <memory>

#include "vyn/framework/Export.h"

class IWendleRequest;
class IWendleResponse;

/// The host product's HTTP client. execute blocks the calling thread for the whole transfer.
class VYN_EXPORT IWendleBasicHttpClient {
public:
    virtual ~IWendleBasicHttpClient();
    /// Runs the request on the calling thread and fills the response; answers the outcome as a number.
    virtual std::int32_t execute(std::shared_ptr<IWendleRequest> request,
                                 std::shared_ptr<IWendleResponse> response) = 0;
};
