#pragma once

#include <memory>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn::http {

class Proxy;

/// Reads the current user's proxy settings and turns them into the proxy for one URL.
///
/// The settings are the environment's auto_proxy (a proxy auto-configuration script's URL), https_proxy, http_proxy,
/// all_proxy and no_proxy. A script wins over the proxies named beside it; it is fetched and run for the URL, which
/// blocks the calling thread for a few seconds at most. Keeps nothing between calls and is safe on any thread. A
/// subclass may stand in for it (SystemProxyResolver::setHttpProxyConfigurationReader).
class VYN_EXPORT HttpProxyConfigurationReader {
public:
    HttpProxyConfigurationReader() = default;
    HttpProxyConfigurationReader(const HttpProxyConfigurationReader&) = default;
    HttpProxyConfigurationReader& operator=(const HttpProxyConfigurationReader&) = default;
    virtual ~HttpProxyConfigurationReader() = default;

    /// Null when the settings name neither a script nor a proxy. With a script: a Proxy whose server URL is empty
    /// when the script says to go directly or cannot be fetched or run, else the script's proxy. Without one: the
    /// settings' proxy for the URL's scheme (possibly empty) with their bypass list.
    virtual std::shared_ptr<Proxy> getHttpProxyForUrl(const std::string& url) const;
};

}  // namespace vyn::http
