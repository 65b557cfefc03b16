#pragma once

#include <string>
#include <vector>

#include "vyn/edge/TcpEndpoint.h"

namespace vyn::edge {

/// An internal SRV record that edge detection found: its service label ("_tarvo-zdv" or "_pexlogin") and its servers
/// in the order they are to be tried. Usable only when both are non-empty.
struct ServiceRecord {
    std::string recordName;
    std::vector<TcpEndpoint> endpoints;
};

}  // namespace vyn::edge
