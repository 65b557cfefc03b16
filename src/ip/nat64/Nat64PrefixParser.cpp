#include "ip/nat64/Nat64PrefixParser.h"

#include <algorithm>

#include "platform/logger/Log.h"

namespace vyn::ip {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.ip");

constexpr std::size_t kAddressSize = 16;
constexpr std::size_t kPlainIndex = 12;

/// The embedding of 192.0.0.`last` from `index` on: four octets at /32, /64 and /96, and five (holding the zero
/// byte 8) at /40, /48 and /56.
std::vector<std::uint8_t> wkaAtIndex(std::size_t index, std::uint8_t last) {
    switch (index) {
        case 4:
        case 9:
        case 12:
            return {0xc0, 0x00, 0x00, last};
        case 5:
        case 6:
        case 7:
            return {0xc0, 0x00, 0x00, 0x00, last};
        default:
            return {};
    }
}

bool matchesAt(const std::vector<std::uint8_t>& bytes, std::size_t index, const std::vector<std::uint8_t>& pattern) {
    return index + pattern.size() <= bytes.size() &&
           std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<long>(index));
}

}  // namespace

std::vector<std::uint8_t> wka1AtIndex(std::size_t index) {
    return wkaAtIndex(index, 0xaa);
}

std::vector<std::uint8_t> wka2AtIndex(std::size_t index) {
    return wkaAtIndex(index, 0xab);
}

std::size_t searchForValidWKA(const std::vector<std::uint8_t>& bytes,
                              const std::function<std::vector<std::uint8_t>(std::size_t)>& wkaAtIndex) {
    const auto plain = wkaAtIndex(kPlainIndex);
    std::size_t found = 0;
    for (std::size_t index = kPlainIndex + 1; index-- > 0;) {
        const auto pattern = wkaAtIndex(index);
        if (pattern.empty()) {
            if (matchesAt(bytes, index, plain)) {
                VYN_LOG_WARNING(kLogger) << "found an instance of the WKA at an invalid index: " << index
                                         << ", treating as an invalid WKA";
                return 0;
            }
            continue;
        }
        if (!matchesAt(bytes, index, pattern)) {
            continue;
        }
        if (found != 0) {
            VYN_LOG_WARNING(kLogger) << "found a second instance of the WKA at index: " << index
                                     << ", treating as an invalid WKA";
            return 0;
        }
        found = index;
        VYN_LOG_DEBUG(kLogger) << "WKA found at index: " << index;
    }
    return found;
}

Nat64PrefixParser::Nat64PrefixParser(const Ipv6Address& address) : address(address) {}

std::vector<std::uint8_t> Nat64PrefixParser::getPrefix() const {
    const auto raw = address.getBytes();
    const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
    if (bytes.size() != kAddressSize) {
        VYN_LOG_WARNING(kLogger) << "Unexpected input of " << bytes.size() << " bytes";
        return {};
    }
    if (!prefix.empty()) {
        return prefix;
    }
    VYN_LOG_DEBUG(kLogger) << "searching for WKA1";
    std::size_t index = searchForValidWKA(bytes, wka1AtIndex);
    if (index == 0) {
        VYN_LOG_DEBUG(kLogger) << "searching for WKA2";
        index = searchForValidWKA(bytes, wka2AtIndex);
    }
    if (index == 0) {
        return {};
    }
    prefix.assign(bytes.begin(), bytes.begin() + static_cast<long>(index));
    return prefix;
}

}  // namespace vyn::ip
