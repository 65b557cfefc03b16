#include "vyn/ip/HostnameValidator.h"

#include "ip/address/UrlText.h"
#include "vyn/ip/IpUtils.h"

namespace vyn::ip {

bool HostnameValidator::isValidHostname(const std::string& hostname) {
    if (hostname.empty()) {
        return false;
    }
    if (!urltext::protocolOf(hostname).empty()) {
        return false;
    }
    // Any '/' would be the start of a path after a scheme.
    if (!urltext::requestOf("http://" + hostname).empty()) {
        return false;
    }
    // A ':' outside a bare IPv6 address is a port, or the bracket form.
    return hostname.find(':') == std::string::npos || IpUtils::isIpv6Address(hostname);
}

}  // namespace vyn::ip
