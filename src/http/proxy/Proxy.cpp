#include "vyn/http/Proxy.h"

#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"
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
    // One lock at a time, so that two proxies assigned to each other cannot deadlock.
    ScopedLock otherLock(other.mutex_);
    std::string username = other.username_;
    vyn::SecureString password = other.password_;
    std::string serverUrl = other.serverUrl_;
    const ProxyType::Type type = other.type_;
    const ProxyAuthentication::Type authenticationType = other.authenticationType_;
    std::string bypassList = other.bypassList_;
    otherLock.unlock();

    ScopedLock lock(mutex_);
    username_ = std::move(username);
    password_ = std::move(password);
    serverUrl_ = std::move(serverUrl);
    type_ = type;
    authenticationType_ = authenticationType;
    bypassList_ = std::move(bypassList);
    return *this;
}

void Proxy::setProxyServer(const std::string& url, ProxyType::Type type) {
    ScopedLock lock(mutex_);
    serverUrl_ = url;
    type_ = type;
}

void Proxy::setAuthentication(const std::string& username, const vyn::SecureString& password,
                              ProxyAuthentication::Type type) {
    ScopedLock lock(mutex_);
    username_ = username;
    password_ = password;
    authenticationType_ = type;
}

void Proxy::setBypassList(std::string bypassList) {
    ScopedLock lock(mutex_);
    bypassList_ = std::move(bypassList);
}

std::string Proxy::getURL() const {
    ScopedLock lock(mutex_);
    return serverUrl_;
}

std::string Proxy::getBypassList() const {
    ScopedLock lock(mutex_);
    return bypassList_;
}

std::string Proxy::getUsername() const {
    ScopedLock lock(mutex_);
    return username_;
}

vyn::SecureString Proxy::getPassword() const {
    ScopedLock lock(mutex_);
    return password_;
}

ProxyType::Type Proxy::getType() const {
    ScopedLock lock(mutex_);
    return type_;
}

ProxyAuthentication::Type Proxy::getAuthenticationType() const {
    ScopedLock lock(mutex_);
    return authenticationType_;
}

std::string Proxy::serialize() const {
    ScopedLock lock(mutex_);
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
