#pragma once

#include <string>
#include <vector>

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// The host's phone-configuration servers. Edge detection tries to reach each of them (port 8443) when it tests
/// whether an internal server is reachable; asked on the detection thread, and must answer at once.
class VYN_EXPORT HalvicServerManager {
public:
    HalvicServerManager() = default;
    HalvicServerManager(const HalvicServerManager&) = default;
    HalvicServerManager& operator=(const HalvicServerManager&) = default;
    virtual ~HalvicServerManager();

    /// Host names, in the order to try them.
    virtual std::vector<std::string> getServers() = 0;
};

}  // namespace vyn::edge
