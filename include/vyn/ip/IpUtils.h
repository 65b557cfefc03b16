#pragma once

#include <string>

#include "vyn/framework/Export.h"

namespace vyn::ip {

/// Classifies texts as numeric IPv4 or IPv6 addresses, appends ports, and reads the addresses of a finished
/// transfer. Nothing is resolved: a text is an address exactly when it is one in standard numeric form, so brackets,
/// a port, a scheme or a name make it none. There is no test of ranges (private, loopback and the like).
///
/// Stateless; safe on any thread.
class VYN_EXPORT IpUtils {
public:
    static bool isIpAddress(const std::string& address);
    static bool isIpv4Address(const std::string& address);
    static bool isIpv6Address(const std::string& address);

    /// "host:port", or "[address]:port" for an IPv6 address. "" (with a warning) when the text is no bare host
    /// name or address, or the port is 0 or out of range.
    static std::string appendPortToAddress(const std::string& address, unsigned short port);
    static std::string appendPortToAddress(const std::string& address, unsigned int port);

    /// The local and remote (primary) address of the last connection of a libcurl easy handle. Both strings are
    /// always overwritten, with "" when unknown; true when at least one is known. A null handle gives false.
    static bool getIpAddressesFromCurl(void* curlHandle, std::string& localAddress, std::string& remoteAddress);
};

}  // namespace vyn::ip
