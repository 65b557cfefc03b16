#pragma once

#include <cstdint>
#include <ostream>

#include "vyn/framework/Export.h"

namespace vyn::http {

/// The outcome of one request, as the listener's failure callback and a synchronous caller receive it.
struct HttpClientResult {
    enum Result : std::uint32_t {
        SUCCESS = 0,
        URL_NOT_SET_ERROR = 1,
        HTTP_CONFIGURATION_ERROR = 2,
        UNRESOLVED_HOST_ERROR = 3,
        HOST_UNREACHABLE_ERROR = 4,
        CONNECTION_TIMEOUT_ERROR = 5,
        CERTIFICATE_VALIDATION_ERROR = 6,
        CLIENT_CERTIFICATE_ERROR = 7,
        REQUEST_CANCELLED = 8,
        UNSUPPORTED_PROTOCOL_ERROR = 9,
        COULDNT_RESOLVE_PROXY_ERROR = 10,
        READ_ERROR = 11,
        POLICY_NOT_ENFORCED_ERROR = 12,
        POLICY_NOT_AVAILABLE_ERROR = 13,
        UNRESOLVED_PROXY_ERROR = 14,
        REQUEST_LOST = 15,
        FILE_READ_ERROR = 16,
        EDGE_AUTHENTICATION_FAILED = 17,
        EDGE_DISABLED_BY_LUMO_POLICY = 18,
        SSL_CONNECTION_ERROR = 19,
        FILE_WRITE_ERROR = 20,
        URL_FORMAT_ERROR = 21,
        TOO_MANY_REDIRECTS_ERROR = 22,
        UNKNOWN_ERROR = 23,
    };
};

/// Writes the enumerator's name. READ_ERROR, TOO_MANY_REDIRECTS_ERROR and values without an enumerator are written as
/// their unsigned number, as the log lines have always shown them.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const HttpClientResult::Result& result);

}  // namespace vyn::http
