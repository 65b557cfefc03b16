#pragma once

#include <string>
#include <vector>

#include "vyn/framework/Export.h"

namespace vyn::dns {

/// Which name servers the library asks. By default it asks those of the system, and notices when they change.
struct DnsSettings {
    /// IPv4 or IPv6 addresses, asked in this order; empty for the system's name servers.
    std::vector<std::string> nameServers;
    /// The servers' port for UDP and TCP; 0 for the standard port 53.
    unsigned short port = 0;
};

/// Replaces the settings. Safe on any thread; queries already running keep the settings they started with.
/// Answers false, and changes nothing, when a name server is not an IP address.
VYN_EXPORT bool setDnsSettings(const DnsSettings& settings);

VYN_EXPORT DnsSettings getDnsSettings();

}  // namespace vyn::dns
