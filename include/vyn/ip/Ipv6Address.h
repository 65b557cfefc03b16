#pragma once

#include <string>

#include "vyn/ip/IpAddress.h"

namespace vyn::ip {

/// An IpAddress that its factory accepts only in IPv6 form. A value, with the threading of IpAddress.
class VYN_EXPORT Ipv6Address : public IpAddress {
public:
    /// The text when it is an IPv6 address, otherwise an empty address.
    static Ipv6Address createIpv6Address(const std::string& address);

    Ipv6Address() = default;

private:
    explicit Ipv6Address(std::string address) : IpAddress(std::move(address)) {}
};

}  // namespace vyn::ip
