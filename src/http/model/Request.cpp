#include "vyn/http/Request.h"

#include <array>
#include <string_view>

#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureString.h"
#include "vyn/http/CurlHttpUtils.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/MultiformRequest.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/ProxyAuthenticationHandler.h"
#include "vyn/http/SystemProxyResolver.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

// Request headers whose values carry nothing personal or secret.
constexpr std::array<std::string_view, 7> kLoggableRequestHeaders = {
    "ACCEPT", "CONNECTION", "CONTENT-LENGTH", "CONTENT-TYPE", "HOST", "PROXY-CONNECTION", "USER-AGENT",
};

bool isLoggableRequestHeader(const std::string& name) {
    const std::string upper = ascii::toUpper(name);
    for (const auto allowed : kLoggableRequestHeaders) {
        if (upper == allowed) {
            return true;
        }
    }
    return false;
}

std::size_t plainLength(const vyn::SecureString& text) {
    vyn::SecureBuffer buffer;
    text.decryptInto(buffer);
    return static_cast<std::size_t>(buffer.length());
}

ProxyAuthentication::Type authenticationTypeNamed(const std::string& name) {
    constexpr std::pair<std::string_view, ProxyAuthentication::Type> kTypes[] = {
        {"BASIC", ProxyAuthentication::BASIC},
        {"DIGEST", ProxyAuthentication::DIGEST},
        {"NTLM", ProxyAuthentication::NTLM},
        {"NEGOTIATE", ProxyAuthentication::NEGOTIATE},
    };
    for (const auto& [typeName, type] : kTypes) {
        if (ascii::iequals(name, typeName)) {
            return type;
        }
    }
    return ProxyAuthentication::ANY;
}

/// Writes into the proxy the credentials that the host gave for it, when there are a user name and a password.
void attachRememberedCredentials(Proxy& proxy) {
    std::string username;
    vyn::SecureString password;
    std::string authType;
    ProxyAuthenticationHandler::getInstance()->getProxyCredential(proxy.getURL(), username, password, authType);
    if (!username.empty() && !password.isEmpty()) {
        proxy.setAuthentication(username, password, authenticationTypeNamed(authType));
    }
}

}  // namespace

HttpRequestOptions::HttpRequestOptions(const std::string& requestUrl) : url(requestUrl) {}

std::string HttpRequestOptions::methodToString() const {
    switch (method) {
        case HttpMethod::GET:
            return "GET";
        case HttpMethod::POST:
            return "POST";
        case HttpMethod::PUT:
            return "PUT";
        case HttpMethod::DELETE:
            return "DELETE";
        case HttpMethod::OPTIONS:
            return "OPTIONS";
    }
    return "unknown";
}

std::string HttpRequestOptions::acceptableProtocolsToString() const {
    std::string text = "[acceptable cryptographic protocols] ";
    if ((acceptableProtocols & TLS_1_0) != 0) {
        text += " TLS_1_0";
    }
    if ((acceptableProtocols & TLS_1_1) != 0) {
        text += " TLS_1_1";
    }
    if ((acceptableProtocols & TLS_1_2) != 0) {
        text += " TLS_1_2";
    }
    return text;
}

Request::Request(const std::string& url) : options_(std::make_shared<HttpRequestOptions>(url)) {
    prepareResolver();
}

Request::Request(std::shared_ptr<HttpRequestOptions> options) : options_(std::move(options)) {
    prepareResolver();
}

Request::~Request() = default;

// Every request has a resolver of its own, and most never ask it anything: building one, with its copy of the
// policies and its registration with the store, costs a small request a hundredth of its instructions. So a request
// keeps the shared model instead, and builds its own resolver from it when it first asks for the system proxy; the
// resolver then holds the policies that one built with the request would hold by then. With debug logging on, the
// resolver is built with the request, so that its lines come where they always came.
void Request::prepareResolver() {
    if (log::isEnabled(VYN_LOG_LEVEL_DEBUG)) {
        systemProxyResolver_ = SystemProxyResolver::create();
    } else {
        resolverModel_ = SystemProxyResolver::requestModel();
    }
}

const std::shared_ptr<SystemProxyResolver>& Request::systemProxyResolver() const {
    // Engines on different threads may ask one request for its proxy.
    std::call_once(resolverBuilt_, [this] {
        if (!systemProxyResolver_ && resolverModel_) {
            systemProxyResolver_ = SystemProxyResolver::createLike(*resolverModel_);
        }
    });
    return systemProxyResolver_;
}

std::shared_ptr<Proxy> Request::getProxy() const {
    if (proxy_) {
        VYN_LOG_DEBUG(kLogger) << "Using the Proxy defined for this request";
        attachRememberedCredentials(*proxy_);
        return proxy_;
    }
    if (!useSystemProxy_ || !options_) {
        return nullptr;
    }
    const auto& resolver = systemProxyResolver();
    if (!resolver) {
        return nullptr;
    }
    std::shared_ptr<Proxy> found = resolver->resolveSystemProxy(options_->url);
    if (found && !found->getURL().empty()) {
        attachRememberedCredentials(*found);
        VYN_LOG_DEBUG(kLogger) << "A System Proxy will be used for this request";
    }
    return found;
}

std::string Request::serialize() const {
    if (!options_) {
        return "";
    }
    const HttpRequestOptions& o = *options_;
    std::string text;
    text += "[url] " + CurlHttpUtils::maskUrlPassword(o.url) + "\n";
    text += "[method] " + std::to_string(o.method) + "\n";
    text += "[followRedirects] " + std::to_string(o.followRedirects ? 1 : 0) + "\n";
    text += "[transferTimeout] " + std::to_string(o.transferTimeout) + "\n";
    text += "[connectionTimeout] " + std::to_string(o.connectionTimeout) + "\n";
    text += "[numRetries] " + std::to_string(o.numRetries) + "\n";
    text += "[authType] " + std::to_string(o.authType) + "\n";
    text += o.acceptableProtocolsToString() + "\n";
    text += "[useSystemProxy] " + std::to_string(useSystemProxy_ ? 1 : 0) + "\n";
    for (const auto& part : o.multiformParts) {
        if (part) {
            text += "[multiform part] " + part->name + ":" + std::to_string(part->type) + "\n";
        }
    }
    if (o.headers) {
        for (const auto& [name, value] : *o.headers) {
            text += "[header] " + name + ": " + (isLoggableRequestHeader(name) ? value : "Redacted") + "\n";
        }
    }
    for (const auto& cookie : o.cookies) {
        text += "[cookie] " + cookie.getName() + "\n";
    }
    if (proxy_) {
        text += proxy_->serialize();
    }
    text += "[size of body] " + std::to_string(plainLength(o.body));
    return text;
}

}  // namespace vyn::http
