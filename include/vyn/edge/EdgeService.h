#pragma once

#include <string>
#include <vector>

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// One edge server of a service, as the edge configuration names it.
struct VYN_EXPORT EdgeServiceLocation {
    std::string host;
    unsigned int tlsPort = 0;
    unsigned int udpPort = 0;

    EdgeServiceLocation() = default;
    EdgeServiceLocation(std::string host, unsigned int tlsPort, unsigned int udpPort);

    /// Same host (exact bytes) and ports.
    bool operator==(const EdgeServiceLocation& other) const;
};

/// The edge servers of one kind of traffic, in the order the edge server gave them.
struct VYN_EXPORT EdgeService {
    std::vector<EdgeServiceLocation> locations;

    bool isServiceAvailable() const { return !locations.empty(); }
    /// The lists differ in length or at some position; order matters.
    bool operator!=(const EdgeService& other) const;
};

}  // namespace vyn::edge
