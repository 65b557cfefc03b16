#pragma once

#include <string>

#include "vyn/framework/Export.h"

namespace vyn::ip {

/// Tells whether a text is a bare host, with no scheme, path or port, before a port is appended to it or a probe
/// connects to it. The check is structural only: characters, lengths and labels are not looked at. Stateless.
class VYN_EXPORT HostnameValidator {
public:
    /// False for an empty text, a text with a scheme or a '/', and a text other than an IPv6 address that holds a
    /// ':' (a port, or a bracketed IPv6 address).
    static bool isValidHostname(const std::string& hostname);
};

}  // namespace vyn::ip
