#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vyn/framework/Export.h"

namespace vyn::ip {

/// One IPv4 or IPv6 address in the textual form it was given, with its network-order bytes on demand.
///
/// Values come from the factories, which keep the text exactly as passed (no normalisation) when it is an address of
/// the accepted family and give an empty value otherwise. Two texts of one address are different values: equality
/// compares the texts, byte for byte.
///
/// A plain value: nothing in it changes behind a const member, so one value may be read from several threads at once.
/// The byte form is read from the text at each getBytes, which keeps every copy and move of a response's addresses
/// down to that of the text.
class VYN_EXPORT IpAddress {
public:
    /// The text when it is an IPv4 or IPv6 address, otherwise an empty address.
    static IpAddress createIpAddress(const std::string& address);

    IpAddress() = default;
    IpAddress(const IpAddress& other);
    IpAddress(IpAddress&& other) noexcept;
    IpAddress& operator=(const IpAddress& other);
    IpAddress& operator=(IpAddress&& other) noexcept;
    ~IpAddress() = default;

    std::string getAddress() const { return address_; }

    /// 4 or 16 bytes in network order; empty for an empty address.
    std::vector<unsigned char> getBytes() const;

    bool isEmpty() const { return address_.empty(); }
    bool isIpv4Address() const;
    bool isIpv6Address() const;

    bool operator==(const IpAddress& other) const { return address_ == other.address_; }
    bool operator!=(const IpAddress& other) const { return !(*this == other); }

protected:
    explicit IpAddress(std::string address) : address_(std::move(address)) {}

private:
    std::string address_;
};

/// Writes "(empty)" for an empty address, otherwise the text through the personal-data filter.
VYN_EXPORT std::ostream& operator<<(std::ostream& out, const IpAddress& address);

}  // namespace vyn::ip
