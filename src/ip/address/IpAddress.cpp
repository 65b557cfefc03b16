#include "vyn/ip/IpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "ip/address/AddressFamily.h"
#include "platform/logger/Log.h"
#include "vyn/ip/IpUtils.h"
#include "vyn/ip/Ipv4Address.h"
#include "vyn/ip/Ipv6Address.h"

namespace vyn::ip {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.ip");

template <typename Bytes>
void appendBytes(std::vector<unsigned char>& out, const Bytes& bytes) {
    const auto* first = reinterpret_cast<const unsigned char*>(&bytes);
    out.insert(out.end(), first, first + sizeof(bytes));
}

}  // namespace

IpAddress IpAddress::createIpAddress(const std::string& address) {
    const int family = getAddressFamily(address);
    return family == AF_INET || family == AF_INET6 ? IpAddress(address) : IpAddress();
}

Ipv4Address Ipv4Address::createIpv4Address(const std::string& address) {
    return getAddressFamily(address) == AF_INET ? Ipv4Address(address) : Ipv4Address();
}

Ipv6Address Ipv6Address::createIpv6Address(const std::string& address) {
    return getAddressFamily(address) == AF_INET6 ? Ipv6Address(address) : Ipv6Address();
}

IpAddress::IpAddress(const IpAddress& other) = default;

// A moved-from address is empty, as a default-made one.
IpAddress::IpAddress(IpAddress&& other) noexcept : address_(std::move(other.address_)) {
    other.address_.clear();
}

IpAddress& IpAddress::operator=(const IpAddress& other) = default;

IpAddress& IpAddress::operator=(IpAddress&& other) noexcept {
    if (this != &other) {
        address_ = std::move(other.address_);
        other.address_.clear();
    }
    return *this;
}

// A failed conversion is tried again, and told again, by the next call.
std::vector<unsigned char> IpAddress::getBytes() const {
    std::vector<unsigned char> bytes;
    if (address_.empty()) {
        return bytes;
    }
    if (IpUtils::isIpv4Address(address_)) {
        in_addr address{};
        const int result = inet_pton(AF_INET, address_.c_str(), &address);
        if (result == 1) {
            appendBytes(bytes, address.s_addr);
        } else {
            VYN_LOG_ERROR(kLogger) << "inet_pton unable to populate sockAddr.sin_addr, pton_retval: " << result;
        }
    } else if (IpUtils::isIpv6Address(address_)) {
        in6_addr address{};
        const int result = inet_pton(AF_INET6, address_.c_str(), &address);
        if (result == 1) {
            appendBytes(bytes, address.s6_addr);
        } else {
            VYN_LOG_ERROR(kLogger) << "inet_pton unable to populate sockAddr.sin6_addr, pton_retval: " << result;
        }
    }
    return bytes;
}

bool IpAddress::isIpv4Address() const {
    return IpUtils::isIpv4Address(address_);
}

bool IpAddress::isIpv6Address() const {
    return IpUtils::isIpv6Address(address_);
}

std::ostream& operator<<(std::ostream& out, const IpAddress& address) {
    if (address.isEmpty()) {
        return out << "(empty)";
    }
    return out << log::pii(address.getAddress());
}

}  // namespace vyn::ip
