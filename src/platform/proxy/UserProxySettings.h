#pragma once

#include <optional>
#include <string>

namespace vyn::platform::proxy {

/// The current user's proxy settings, in the form the HTTP layer reads them: a script URL, a proxy list of entries
/// "scheme=host:port" (serving that scheme) or "host:port" (serving every scheme) separated by ';', and a bypass list
/// of names separated by ';' in which a '*' is a wildcard. An unset part is empty.
struct UserProxySettings {
    std::optional<std::string> autoConfigUrl{};
    std::optional<std::string> proxy{};
    std::optional<std::string> proxyBypass{};
};

/// Reads the settings from the process environment: auto_proxy (a script's URL), https_proxy, http_proxy, all_proxy
/// and no_proxy, each also in upper case except HTTP_PROXY, which a CGI program's caller can set through a request
/// header. Reads the environment on every call, so a change is seen by the next one; do not call it while another
/// thread changes the environment.
UserProxySettings readUserProxySettings();

/// A no_proxy value as a bypass list: ".corp.example" names the domain and all below it, "10.0.0.0/8" (on an octet
/// boundary) the addresses it covers; a block of another length cannot be written as a name and is left out.
std::string bypassListFromNoProxy(const std::string& noProxy);

/// The URL with the password of its user information, if any, written as "*****"; for the log.
std::string maskUrlPassword(const std::string& url);

}  // namespace vyn::platform::proxy
