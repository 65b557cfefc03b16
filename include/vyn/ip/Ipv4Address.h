#pragma once

#include <string>

#include "vyn/ip/IpAddress.h"

namespace vyn::ip {

/// An IpAddress that its factory accepts only in IPv4 form. A value, with the threading of IpAddress.
class VYN_EXPORT Ipv4Address : public IpAddress {
public:
    /// The text when it is an IPv4 address, otherwise an empty address.
    static Ipv4Address createIpv4Address(const std::string& address);

    Ipv4Address() = default;

private:
    explicit Ipv4Address(std::string address) : IpAddress(std::move(address)) {}
};

}  // namespace vyn::ip
