#pragma once

// The host's side of proxy authentication: answers every question with the credentials it was told to give, empty
// ones meaning "give up".
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "vyn/framework/SecureString.h"
#include "vyn/http/ProxyAuthenticationCallback.h"
#include "vyn/http/ProxyAuthenticationHandler.h"

namespace vyn::http::test {

/// Answers on the reporting transfer's thread, before the handler's report returns. The handler keeps its callbacks
/// for good, so one host serves a whole test program: it keeps quiet until a test tells it what to answer.
class AnsweringProxyHost : public ProxyAuthenticationCallback {
public:
    /// The one host, registered with the handler on first use.
    static std::shared_ptr<AnsweringProxyHost> registered() {
        static auto* const host = [] {
            auto* shared = new std::shared_ptr<AnsweringProxyHost>(std::make_shared<AnsweringProxyHost>());
            ProxyAuthenticationHandler::getInstance()->registerProxyAuthenticationCallback(*shared);
            return shared;
        }();
        return *host;
    }

    void onProxyAuthenticationRequired(std::string proxyAddress) override {
        std::string user;
        std::string password;
        {
            std::lock_guard lock(mutex_);
            if (!active_) {
                return;
            }
            ++questions_;
            user = user_;
            password = password_;
        }
        ProxyAuthenticationHandler::getInstance()->setProxyCredential(proxyAddress, user, SecureString(password));
    }
    void onProxyInfoUpdated(bool useProxy, std::string authType) override {
        std::lock_guard lock(mutex_);
        lastProxyInfo_ = {useProxy, std::move(authType)};
    }

    void answerWith(const std::string& user, const std::string& password) {
        std::lock_guard lock(mutex_);
        active_ = true;
        user_ = user;
        password_ = password;
        questions_ = 0;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        active_ = false;
        questions_ = 0;
        lastProxyInfo_.reset();
    }
    int questions() const {
        std::lock_guard lock(mutex_);
        return questions_;
    }
    /// What the handler last reported of the system proxy's use.
    std::optional<std::pair<bool, std::string>> lastProxyInfo() const {
        std::lock_guard lock(mutex_);
        return lastProxyInfo_;
    }

private:
    mutable std::mutex mutex_;
    std::string user_;
    std::string password_;
    int questions_ = 0;
    bool active_ = false;
    std::optional<std::pair<bool, std::string>> lastProxyInfo_;
};

}  // namespace vyn::http::test
