#include "vyn/ip/IpUtils.h"

#include <limits>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include "common/net/ScopedWinSockInitialiser.h"
#include "ip/address/AddressFamily.h"
#include "ip/address/CurlAddressText.h"
#include "platform/logger/Log.h"
#include "vyn/ip/HostnameValidator.h"

namespace vyn::ip {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.ip");

// Characters that end the authority of a URL. A host holding one, from DNS or a configuration file, would change
// the meaning of every URL built from it.
bool holdsUrlDelimiter(const std::string& host) {
    return host.find_first_of("@?#") != std::string::npos;
}

}  // namespace

void reportUnreadableCurlAddress(CURLcode code) {
    // Logged under the reading helper's own short name, which is what readers of these logs search for.
    if (log::isEnabled(VYN_LOG_LEVEL_WARNING)) {
        VYNLog(kLogger, VYN_LOG_LEVEL_WARNING, __FILE__, __LINE__, "getIpAddressStringFromCurl",
               "Unable to get IP address information from the Curl handle: " + std::to_string(static_cast<int>(code)));
    }
}

int getAddressFamily(const std::string& address) {
    ScopedWinSockInitialiser sockets;
    in6_addr buffer{};
    if (inet_pton(AF_INET, address.c_str(), &buffer) == 1) {
        return AF_INET;
    }
    if (inet_pton(AF_INET6, address.c_str(), &buffer) == 1) {
        return AF_INET6;
    }
    return 0;
}

bool IpUtils::isIpAddress(const std::string& address) {
    const int family = getAddressFamily(address);
    return family == AF_INET || family == AF_INET6;
}

bool IpUtils::isIpv4Address(const std::string& address) {
    return getAddressFamily(address) == AF_INET;
}

bool IpUtils::isIpv6Address(const std::string& address) {
    return getAddressFamily(address) == AF_INET6;
}

std::string IpUtils::appendPortToAddress(const std::string& address, unsigned short port) {
    if (!HostnameValidator::isValidHostname(address) || holdsUrlDelimiter(address)) {
        VYN_LOG_WARNING(kLogger) << "Unable to append a port to the provided address. It is not a valid hostname: "
                                 << address;
        return "";
    }
    if (port == 0) {
        VYN_LOG_WARNING(kLogger) << "Unable to append the port to the provided hostname. The port must not be 0";
        return "";
    }
    const std::string portText = std::to_string(port);
    if (getAddressFamily(address) == AF_INET6) {
        return "[" + address + "]:" + portText;
    }
    return address + ":" + portText;
}

std::string IpUtils::appendPortToAddress(const std::string& address, unsigned int port) {
    if (port > std::numeric_limits<unsigned short>::max()) {
        VYN_LOG_WARNING(kLogger) << "The provided port number is out of range: " << port;
        return "";
    }
    return appendPortToAddress(address, static_cast<unsigned short>(port));
}

bool IpUtils::getIpAddressesFromCurl(void* curlHandle, std::string& localAddress, std::string& remoteAddress) {
    localAddress = getIpAddressStringFromCurl(curlHandle, CURLINFO_LOCAL_IP);
    remoteAddress = getIpAddressStringFromCurl(curlHandle, CURLINFO_PRIMARY_IP);
    return !localAddress.empty() || !remoteAddress.empty();
}

}  // namespace vyn::ip
