#include "vyn/http/ProxyAuthenticationHandler.h"

#include <exception>
#include <utility>

#include "framework/util/Ascii.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/http/CurlHttpUtils.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

const char* const kNoProxy = "NONE";
const char* const kNoAuthentication = "NOAUTH";

/// Whether a credential given for `stored` belongs to the proxy at `asked`. Both are read as libcurl reads a proxy
/// address, scheme and user information aside, so that a host never receives the password of a longer host name
/// that merely ends in its own.
bool isSameProxy(const std::string& stored, const std::string& asked) {
    const std::string storedHost = CurlHttpUtils::urlHost(stored);
    if (storedHost.empty() || !ascii::iequals(storedHost, CurlHttpUtils::urlHost(asked))) {
        return false;
    }
    const unsigned int storedPort = CurlHttpUtils::urlPort(stored);
    const unsigned int askedPort = CurlHttpUtils::urlPort(asked);
    return storedPort == 0 || askedPort == 0 || storedPort == askedPort;
}

/// A host callback's failure stays with the host; the transfer that reported goes on.
template <typename Call>
void callHost(const char* what, Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        VYN_LOG_WARNING(kLogger) << "A proxy authentication callback failed in " << what << ": " << e.what();
    } catch (...) {
        VYN_LOG_WARNING(kLogger) << "A proxy authentication callback failed in " << what;
    }
}

}  // namespace

std::shared_ptr<ProxyAuthenticationHandler> ProxyAuthenticationHandler::getInstance() {
    static auto* const instance = new std::shared_ptr<ProxyAuthenticationHandler>(new ProxyAuthenticationHandler());
    return *instance;
}

ProxyAuthenticationHandler::ProxyAuthenticationHandler() : proxyAuthType_(kNoProxy) {}

ProxyAuthenticationHandler::~ProxyAuthenticationHandler() = default;

void ProxyAuthenticationHandler::registerProxyAuthenticationCallback(
    std::shared_ptr<ProxyAuthenticationCallback> callback) {
    ScopedLock lock(callbacksMutex_);
    callbacks_.insert(std::move(callback));
}

void ProxyAuthenticationHandler::handleProxyAuthRequired(const std::string& proxyAddress, bool waitForCredential,
                                                         std::function<void()> retryFunction,
                                                         std::function<void()> finishFunction) {
    VYN_LOG_DEBUG(kLogger) << "Handle proxy authentication required.";
    if (waitForCredential) {
        ScopedLock lock(functionsMutex_);
        finishFunctions_.push_back(std::move(finishFunction));
    } else if (finishFunction) {
        finishFunction();
    }
    {
        ScopedLock lock(functionsMutex_);
        retryFunctions_.push_back(std::move(retryFunction));
    }
    notifyOnProxyAuthenticationRequired(proxyAddress);
}

void ProxyAuthenticationHandler::notifyOnProxyAuthenticationRequired(const std::string& proxyAddress) {
    ScopedLock lock(callbacksMutex_);
    // A callback may register another while it runs; it hears of the next report.
    const auto callbacks = callbacks_;
    for (const auto& callback : callbacks) {
        callHost("onProxyAuthenticationRequired", [&] { callback->onProxyAuthenticationRequired(proxyAddress); });
    }
}

void ProxyAuthenticationHandler::setProxyCredential(const std::string& proxyAddress, const std::string& username,
                                                    const SecureString& password) {
    VYN_LOG_INFO(kLogger) << "";
    if (proxyAddress.empty()) {
        VYN_LOG_WARNING(kLogger) << "Proxy address is empty!";
    }
    if (!username.empty() && !password.isEmpty()) {
        ScopedLock lock(credentialMutex_);
        proxyUsername_ = username;
        proxyPassword_ = password;
        proxyAddress_ = proxyAddress;
    }
    executeHttpFunctions(!username.empty() || !password.isEmpty());
}

void ProxyAuthenticationHandler::executeHttpFunctions(bool retry) {
    ScopedLock lock(functionsMutex_);
    VYN_LOG_INFO(kLogger) << "Retry: " << (retry ? 1 : 0);
    auto& chosen = retry ? retryFunctions_ : finishFunctions_;
    const char* const taskName = retry ? "retryFunc" : "finishFunc";
    for (auto& function : chosen) {
        if (function) {
            QIVCoreUtils::ThreadUtils::runInThreadPool(std::move(function), taskName);
        }
    }
    retryFunctions_.clear();
    finishFunctions_.clear();
}

void ProxyAuthenticationHandler::initProxyCredential(const std::string& proxyAddress, const std::string& username,
                                                     const SecureString& password, const std::string& authType) {
    VYN_LOG_INFO(kLogger) << "";
    if (proxyAddress.empty()) {
        VYN_LOG_WARNING(kLogger) << "Proxy address is empty!";
    }
    if (username.empty() || password.isEmpty()) {
        return;
    }
    ScopedLock lock(credentialMutex_);
    proxyUsername_ = username;
    proxyPassword_ = password;
    proxyAddress_ = proxyAddress;
    proxyAuthType_ = authType;
}

void ProxyAuthenticationHandler::getProxyCredential(const std::string& proxyAddress, std::string& username,
                                                    SecureString& password, std::string& authType) {
    if (proxyAddress.empty()) {
        return;
    }
    ScopedLock lock(credentialMutex_);
    if (!isSameProxy(proxyAddress_, proxyAddress)) {
        return;
    }
    username = proxyUsername_;
    password = proxyPassword_;
    authType = proxyAuthType_;
}

void ProxyAuthenticationHandler::reset() {
    VYN_LOG_INFO(kLogger) << "";
    ScopedLock lock(credentialMutex_);
    proxyUsername_.clear();
    proxyPassword_ = SecureString();
    proxyAddress_.clear();
    useProxy_ = false;
    proxyAuthType_ = kNoProxy;
}

void ProxyAuthenticationHandler::updateProxyInfo(bool useProxy, std::string authType) {
    if (!useProxy) {
        authType = kNoProxy;
    } else if (authType.empty()) {
        authType = kNoAuthentication;
    }
    // Held across the report, so that the host hears concurrent transfers' changes in the order they were stored.
    ScopedLock callbacksLock(callbacksMutex_);
    {
        ScopedLock lock(credentialMutex_);
        if (useProxy == useProxy_ && QIVCoreUtils::caseInsensitiveStringEquals(authType, proxyAuthType_)) {
            return;
        }
        useProxy_ = useProxy;
        proxyAuthType_ = authType;
    }
    VYN_LOG_INFO(kLogger) << "UseProxy: " << (useProxy ? 1 : 0) << " ProxyAuthType: " << authType;
    const std::string reported = QIVCoreUtils::toUppercase(authType);
    const auto callbacks = callbacks_;
    for (const auto& callback : callbacks) {
        callHost("onProxyInfoUpdated", [&] { callback->onProxyInfoUpdated(useProxy, reported); });
    }
}

}  // namespace vyn::http
