#include "vyn/http/Proxy.h"

#include "platform/logger/Log.h"
#include "vyn/http/CurlHttpUtils.h"

namespace vyn::http {
namespace {

std::string filtered(const std::string& text) {
    return text.empty() ? text : log::pii(text);
}

}  // namespace

Proxy::Proxy(const Proxy& other) {
    *this = other;
}

Proxy& Proxy::operator=(const Proxy& other) {
    if (this == &other) {
        return *this;
    }
    std::scoped_lock lock(mutex_, other.mutex_);
    username_ = other.username_;
    password_ = other.password_;
    serverUrl_ = other.serverUrl_;
    type_ = other.type_;
    authenticationType_ = other.authenticationType_;
    bypassList_ = other.bypassList_;
    return *this;
}

void Proxy::setProxyServer(const std::string& url, ProxyType::Type type) {
    std::lock_guard lock(mutex_);
    serverUrl_ = url;
    type_ = type;
}

void Proxy::setAuthentication(const std::string& username, const vyn::SecureString& password,
                              ProxyAuthentication::Type type) {
    std::lock_guard lock(mutex_);
    username_ = username;
    password_ = password;
    authenticationType_ = type;
}

void Proxy::setBypassList(std::string bypassList) {
    std::lock_guard lock(mutex_);
    bypassList_ = std::move(bypassList);
}

std::string Proxy::getURL() const {
    std::lock_guard lock(mutex_);
    return serverUrl_;
}

std::string Proxy::getBypassList() const {
    std::lock_guard lock(mutex_);
    return bypassList_;
}

std::string Proxy::getUsername() const {
    std::lock_guard lock(mutex_);
    return username_;
}

vyn::SecureString Proxy::getPassword() const {
    std::lock_guard lock(mutex_);
    return password_;
}

ProxyType::Type Proxy::getType() const {
    std::lock_guard lock(mutex_);
    return type_;
}

ProxyAuthentication::Type Proxy::getAuthenticationType() const {
    std::lock_guard lock(mutex_);
    return authenticationType_;
}

std::string Proxy::serialize() const {
    std::lock_guard lock(mutex_);
    std::string text = "[proxy]\n";
    if (!serverUrl_.empty()) {
        text += "Server: " + filtered(CurlHttpUtils::maskUrlPassword(serverUrl_)) + "\n";
    }
    if (!username_.empty()) {
        text += "Username: *****\n";
    }
    if (!password_.isEmpty()) {
        text += "Password: *****\n";
    }
    text += "\t[bypass list]: " + filtered(bypassList_) + "\n";
    return text;
}

}  // namespace vyn::http
