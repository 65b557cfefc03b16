#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "vyn/edge/EdgeConfig.h"
#include "vyn/edge/EdgeConfigParams.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// Asks one edge server for the edge configuration of a domain, or for a fresh session cookie, and turns the
/// answer into an EdgeConfig and a result. `execute` blocks the calling thread for the whole transfer.
class VYN_EXPORT EdgeConfigRequest {
public:
    enum Result : std::uint32_t {
        SUCCESS = 0,
        ILLEGAL_ARGUMENT = 1,
        FAILED_TO_PARSE_RESPONSE = 2,
        CERTIFICATE_VALIDATION_ERROR = 3,
        CONNECTION_FAILED = 4,
        SSL_CONNECTION_ERROR = 5,
        FAILED_TO_RESOLVE_HOST = 6,
        AUTHENTICATION_FAILED = 7,
        UNSUCCESSFUL_RESPONSE = 8,
        INTERNAL_ERROR = 9,
        FAILED_TO_REFRESH_COOKIE = 10,
        TOO_MANY_REQUESTS = 11,
        UNKNOWN_ERROR = 12,
    };

    EdgeConfigRequest() = default;
    EdgeConfigRequest(const EdgeConfigRequest&) = default;
    EdgeConfigRequest& operator=(const EdgeConfigRequest&) = default;
    virtual ~EdgeConfigRequest();

    /// Adds what the server answered to `config`, which is not cleared first. After a successful configuration
    /// request `body` holds the answer's text; a refresh leaves it alone.
    virtual Result execute(const EdgeConfigParams& params, EdgeConfig& config, std::string& body) = 0;
};

/// Writes the enumerator's name; other values as their number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, EdgeConfigRequest::Result result);

}  // namespace vyn::edge
