#pragma once

#include <cstdint>
#include <ostream>

#include "vyn/framework/Export.h"

namespace vyn::http {

/// The immediate answer to submitting a request for asynchronous execution: queued, or why not.
/// The numbers differ from HttpClientResult's for the names the two share.
struct HttpClientError {
    enum Error : std::uint32_t {
        SUCCESS = 0,
        URL_NOT_SET_ERROR = 1,
        INVALID_PARAMETER_ERROR = 2,
        REQUEST_NOT_SET_ERROR = 3,
        UNABLE_TO_CANCEL_REQUEST_ERROR = 4,
        UNABLE_TO_PROCESS_REQUEST_ERROR = 5,
        POLICY_NOT_ENFORCED_ERROR = 6,
        POLICY_NOT_AVAILABLE_ERROR = 7,
        FILE_READ_ERROR = 8,
        UNRESOLVED_HOST_ERROR = 9,
        UNKNOWN_ERROR = 10,
    };
};

/// Writes the enumerator's name, or the unsigned number of a value without one.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const HttpClientError::Error& error);

}  // namespace vyn::http
