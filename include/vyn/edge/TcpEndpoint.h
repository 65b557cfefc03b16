#pragma once

#include <ostream>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// A host and a TCP port, as an SRV answer names them.
struct VYN_EXPORT TcpEndpoint {
    TcpEndpoint(std::string host, unsigned short port) : host(std::move(host)), port(port) {}

    std::string host;
    unsigned short port;
};

/// "host:port" ("[v6]:port" for an IPv6 literal) through the personal-data filter; nothing for an invalid host or
/// port 0.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const TcpEndpoint& endpoint);

}  // namespace vyn::edge
