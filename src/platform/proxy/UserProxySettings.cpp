/*
 * Turns the proxy variables of the environment into the list syntax of UserProxySettings. A proxy
 * value is trimmed, stripped of scheme and path and tagged with the scheme it serves, while
 * no_proxy is split into names and its address blocks become wildcard patterns. A value that this
 * syntax cannot express is logged and dropped, and the others still take effect. Nothing is cached
 * between calls.
 */
#include "platform/proxy/UserProxySettings.h"

#include <cstdlib>
#include <vector>

#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"

namespace vyn::platform::proxy {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.platform.proxy");

// The lower-case name wins when both are set. A blank value counts as unset, so a blank
// https_proxy lets HTTPS_PROXY decide. A null `upper` means that only the lower-case name is read.
std::optional<std::string> variable(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        if (name == nullptr) {
            continue;
        }
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the library never changes the environment, and reads may overlap.
        if (const char* value = std::getenv(name); value != nullptr) {
            std::string text(ascii::trim(value));
            if (!text.empty()) {
                return text;
            }
        }
    }
    return std::nullopt;
}

/// "http://user:pw@proxy:3128/" -> "user:pw@proxy:3128". The list names plain HTTP proxies only, so a proxy that
/// speaks another protocol cannot be written into it.
std::optional<std::string> proxyAddress(const std::string& name, const std::string& value) {
    std::string address = value;
    if (const auto separator = address.find("://"); separator != std::string::npos) {
        if (!ascii::iequals(std::string_view(address).substr(0, separator), "http")) {
            VYN_LOG_WARNING(kLogger) << "The proxy of " << name
                                     << " speaks a protocol other than HTTP and is left out: "
                                     << log::pii(maskUrlPassword(address));
            return std::nullopt;
        }
        address.erase(0, separator + 3);
    }
    if (const auto slash = address.find('/'); slash != std::string::npos) {
        address.erase(slash);
    }
    // ';' and '=' are syntax in the proxy list, so an address holding one would be read back as
    // something else. The value stays out of the log line, as it may contain a password.
    if (address.empty() || address.find_first_of("; \t\r\n=") != std::string::npos) {
        VYN_LOG_WARNING(kLogger) << "The proxy of " << name << " is not a host and port and is left out";
        return std::nullopt;
    }
    return address;
}

/// "10.0.0.0/8" -> "10.*"; nothing for a block that does not end on an octet boundary.
std::optional<std::string> patternOfBlock(const std::string& block) {
    const auto slash = block.find('/');
    const std::string address = block.substr(0, slash);
    const std::string length = block.substr(slash + 1);
    std::vector<std::string> octets;
    std::size_t start = 0;
    while (start <= address.size()) {
        const auto dot = std::min(address.find('.', start), address.size());
        octets.push_back(address.substr(start, dot - start));
        start = dot + 1;
    }
    // At most two digits keep std::stoi within range. An IPv6 block such as "fe80::/10" has no
    // dots, gives a single octet and is turned down here.
    const bool numeric =
        length.size() <= 2 && !length.empty() && length.find_first_not_of("0123456789") == std::string::npos;
    if (!numeric || octets.size() != 4) {
        return std::nullopt;
    }
    const int bits = std::stoi(length);
    if (bits % 8 != 0 || bits > 32) {
        return std::nullopt;
    }
    std::string pattern;
    for (int i = 0; i < bits / 8; ++i) {
        pattern += octets[static_cast<std::size_t>(i)] + (i < 3 ? "." : "");
    }
    return bits == 32 ? pattern : (bits == 0 ? "*" : pattern + "*");
}

}  // namespace

std::string bypassListFromNoProxy(const std::string& noProxy) {
    std::string list;
    std::size_t start = 0;
    while (start <= noProxy.size()) {
        // Commas and spaces both separate, so "a, b" has an empty name in the middle, which is
        // skipped. Clamping npos to the size lets the last name run to the end, after which
        // `start` is past the size and the loop stops.
        const auto comma = std::min(noProxy.find_first_of(", ", start), noProxy.size());
        std::string name = noProxy.substr(start, comma - start);
        start = comma + 1;
        if (name.empty()) {
            continue;
        }
        if (name.find('/') != std::string::npos) {
            const auto pattern = patternOfBlock(name);
            if (!pattern) {
                VYN_LOG_INFO(kLogger) << "The address block " << log::pii(name) << " of no_proxy is left out";
                continue;
            }
            name = *pattern;
        } else if (name.size() > 1 && name.front() == '.') {
            // The bypass list names a domain without its leading dot, and then matches it and all below it.
            name.erase(0, 1);
        }
        list += (list.empty() ? "" : ";") + name;
    }
    return list;
}

UserProxySettings readUserProxySettings() {
    UserProxySettings settings;
    settings.autoConfigUrl = variable("auto_proxy", "AUTO_PROXY");
    std::string list;
    const auto add = [&list](const char* name, const std::optional<std::string>& value, const char* scheme) {
        if (!value) {
            return;
        }
        if (const auto address = proxyAddress(name, *value)) {
            if (!list.empty()) {
                list += ';';
            }
            list.append(scheme).append(*address);
        }
    };
    add("https_proxy", variable("https_proxy", "HTTPS_PROXY"), "https=");
    add("http_proxy", variable("http_proxy", nullptr), "http=");
    add("all_proxy", variable("all_proxy", "ALL_PROXY"), "");
    if (!list.empty()) {
        settings.proxy = list;
    }
    if (const auto noProxy = variable("no_proxy", "NO_PROXY")) {
        settings.proxyBypass = bypassListFromNoProxy(*noProxy);
    }
    return settings;
}

std::string maskUrlPassword(const std::string& url) {
    const auto schemeEnd = url.find("://");
    const std::size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const auto authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    // Searching backwards from the end of the authority finds its last '@', so a password that
    // itself holds an '@' is masked whole, and an '@' in the path or query is not mistaken for the
    // end of the user information.
    const auto at = url.rfind('@', authorityEnd);
    if (at == std::string::npos || at < authorityStart) {
        return url;
    }
    const auto colon = url.find(':', authorityStart);
    if (colon == std::string::npos || colon > at) {
        return url;
    }
    return url.substr(0, colon + 1) + "*****" + url.substr(at);
}

}  // namespace vyn::platform::proxy
