#include "vyn/http/HttpProxyConfigurationReader.h"

#include <vector>

#include "http/proxy/HttpProxyConfigurationReaderImpl.h"
#include "http/proxy/ProxyBypassReader.h"
#include "platform/logger/Log.h"
#include "platform/proxy/ProxyScript.h"
#include "vyn/http/HttpUtils.h"
#include "vyn/http/Proxy.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.http");

using platform::proxy::maskUrlPassword;
using platform::proxy::ProxyScript;

std::string quotedOrNotSet(const std::optional<std::string>& value) {
    return value ? "'" + *value + "'" : std::string("<NotSet>");
}

/// Every entry of a proxy list with its password, if any, written as "*****".
std::string maskListPasswords(const std::string& list) {
    std::string masked;
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = std::min(list.find(';', start), list.size());
        masked += (start == 0 ? "" : ";") + maskUrlPassword(list.substr(start, end - start));
        start = end + 1;
    }
    return masked;
}

/// Fills the proxy with the list's entry for the URL's scheme and the bypass list.
void fillFromList(Proxy& proxy, const std::string& scheme, const std::string& proxyList,
                  const std::optional<std::string>& bypassList) {
    std::vector<std::string> entries;
    tokenize(proxyList, entries, "\t\r\n ;");
    proxy.setProxyServer(HttpUtils::getProxyFromList(scheme, entries), ProxyType::HTTP);
    proxy.setBypassList(bypassList.value_or(""));
}

/// The script's proxies for the URL; empty when it says to go directly or cannot be fetched or run.
std::string autoResolveProxy(const std::string& scriptUrl, const std::string& url) {
    VYN_LOG_DEBUG(kLogger) << "Auto resolving proxy";
    const auto answer = ProxyScript::findProxyForUrl(scriptUrl, url);
    if (!answer) {
        VYN_LOG_ERROR(kLogger) << "The proxy script " << maskUrlPassword(scriptUrl) << " gave no answer";
        return {};
    }
    VYN_LOG_DEBUG(kLogger) << "The proxy script answered.";
    return ProxyScript::proxiesOfAnswer(*answer);
}

}  // namespace

std::string describeProxyConfig(const platform::proxy::UserProxySettings& settings) {
    // Automatic discovery of a script has no setting on this system.
    return "fAutoDetect: FALSE (not supported), proxy: " +
           quotedOrNotSet(settings.proxy ? std::optional(maskListPasswords(*settings.proxy)) : std::nullopt) +
           ", proxyBypass: " + quotedOrNotSet(settings.proxyBypass) + ", autoConfigUrl: " +
           quotedOrNotSet(settings.autoConfigUrl ? std::optional(maskUrlPassword(*settings.autoConfigUrl))
                                                 : std::nullopt);
}

std::shared_ptr<Proxy> proxyFromSettings(const platform::proxy::UserProxySettings& settings, const std::string& url) {
    const std::string scheme = HttpUtils::extractProtocolFromHttpUrl(url);
    VYN_LOG_DEBUG(kLogger) << "scheme : " << scheme;
    VYN_LOG_DEBUG(kLogger) << "User Proxy Config: " << describeProxyConfig(settings);
    if (settings.autoConfigUrl) {
        VYN_LOG_DEBUG(kLogger) << "Using auto configuration for proxy setup.";
        auto proxy = std::make_shared<Proxy>();
        if (const std::string proxies = autoResolveProxy(*settings.autoConfigUrl, url); !proxies.empty()) {
            fillFromList(*proxy, scheme, proxies, std::nullopt);
        }
        return proxy;
    }
    if (settings.proxy) {
        VYN_LOG_DEBUG(kLogger) << "Proxy found with the Windows session, no need to lookup the PAC configuration.";
        auto proxy = std::make_shared<Proxy>();
        fillFromList(*proxy, scheme, *settings.proxy, settings.proxyBypass);
        return proxy;
    }
    VYN_LOG_DEBUG(kLogger) << "Proxy information not available from within the Windows session.";
    return nullptr;
}

std::shared_ptr<Proxy> HttpProxyConfigurationReader::getHttpProxyForUrl(const std::string& url) const {
    return proxyFromSettings(platform::proxy::readUserProxySettings(), url);
}

}  // namespace vyn::http
