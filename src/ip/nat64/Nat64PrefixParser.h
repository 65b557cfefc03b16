#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vyn/ip/Ipv6Address.h"

namespace vyn::ip {

/// The bytes that the well-known address 192.0.0.170 (wka1) or 192.0.0.171 (wka2) occupies when embedded from
/// `index` on, as RFC 6052 lays it out (byte 8 stays zero); none for an index where no prefix length puts it.
std::vector<std::uint8_t> wka1AtIndex(std::size_t index);
std::vector<std::uint8_t> wka2AtIndex(std::size_t index);

/// The start index of the one valid embedding of a well-known address in the 16 `bytes`, or 0 when there is none,
/// when it appears twice, or when its plain four octets appear where no prefix length puts them.
std::size_t searchForValidWKA(const std::vector<std::uint8_t>& bytes,
                              const std::function<std::vector<std::uint8_t>(std::size_t)>& wkaAtIndex);

/// Finds the NAT64 prefix in an address that a DNS64 server synthesised for a well-known IPv4 address.
/// One parser serves one thread.
class Nat64PrefixParser {
public:
    explicit Nat64PrefixParser(const Ipv6Address& address);

    /// The bytes in front of the well-known address, or empty when none was found; a prefix once found is kept.
    std::vector<std::uint8_t> getPrefix() const;

private:
    Ipv6Address address;
    mutable std::vector<std::uint8_t> prefix;
};

}  // namespace vyn::ip
