#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// One server of an on-premises service, as an SRV record gives it.
struct VYN_EXPORT OnPremServiceLocation {
    std::string address;
    unsigned int port = 0;
    unsigned int priority = 0;
    unsigned int weight = 0;
};

/// An enterprise service that the edge server resolved for the client.
struct VYN_EXPORT OnPremService {
    /// Values of `error`. 1 to 5 are the DNS response codes of RFC 1035, which the edge server reports by name.
    enum Error : std::int32_t {
        NO_ERROR = 0,
        FORMAT_ERROR = 1,
        SERVER_ERROR = 2,
        NAME_ERROR = 3,
        NOT_IMPLEMENTED = 4,
        REFUSED = 5,
        OTHER_ERROR = 6,        ///< any other error text; also a service that was never read
        EMPTY_SERVER_ENTRY = 7  ///< a server entry of the service had no content
    };

    std::string name;
    std::vector<OnPremServiceLocation> locations;
    std::int32_t error = OTHER_ERROR;

    /// Differ in name, error, or the locations position by position.
    bool operator!=(const OnPremService& other) const;
};

}  // namespace vyn::edge
