#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "vyn/common/Cookie.h"
#include "vyn/edge/HttpClientResponse.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/SecureString.h"

namespace vyn::edge {

/// One edge configuration request as the HTTP client sends it.
struct HttpClientRequest {
    std::string url;
    std::string userName;
    SecureString password;
    SecureString token;
    std::string domain;
    common::Cookie xAuthCookie;
};

/// How an edge configuration request travels: the façade implements it over the basic HTTP client. `execute`
/// blocks the calling thread until the answer has arrived or the transfer has failed.
class VYN_EXPORT EdgeConfigHttpClient {
public:
    enum Result : std::uint32_t {
        SUCCESS = 0,  ///< an HTTP answer arrived, whatever its status
        CERTIFICATE_VALIDATION_ERROR = 1,
        CONNECTION_FAILED = 2,
        SSL_CONNECTION_ERROR = 3,
        FAILED_TO_RESOLVE_HOST = 4,
        INTERNAL_ERROR = 5,
        UNKNOWN_ERROR = 6,
    };

    EdgeConfigHttpClient() = default;
    EdgeConfigHttpClient(const EdgeConfigHttpClient&) = default;
    EdgeConfigHttpClient& operator=(const EdgeConfigHttpClient&) = default;

    /// Fills the status code, the cookies the server set and the body.
    virtual Result execute(const HttpClientRequest& request, HttpClientResponse& response) = 0;
    virtual ~EdgeConfigHttpClient();
};

/// Writes the enumerator's name; other values as their number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, EdgeConfigHttpClient::Result result);

}  // namespace vyn::edge
