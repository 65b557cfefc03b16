#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/SecureString.h"
#include "vyn/http/ProxyAuthenticationCallback.h"

namespace vyn::http {

/// The process-wide broker between the transfers that a proxy answered with 407 and the host that holds the proxy
/// credentials.
///
/// A transfer that met a 407 leaves a retry function and a finish function here and the host's callbacks are told;
/// the host answers with setProxyCredential, from any thread and at any later time. One answer serves every transfer
/// that waits at that moment: with credentials each one's retry function runs, with empty credentials each one's
/// finish function, always later on the core utility library's shared pool and never on the answering thread. The
/// credentials are one record, for the proxy they were given for; the last record replaces the one before.
///
/// Safe on any thread. The host's callbacks run on the thread of the transfer that reports, one report at a time;
/// they may call back into the handler. Nothing here blocks but for those callbacks, and nothing releases a transfer
/// that waits for an answer the host never gives.
class VYN_EXPORT ProxyAuthenticationHandler {
public:
    /// The one instance, built on the first call and never destroyed.
    static std::shared_ptr<ProxyAuthenticationHandler> getInstance();

    virtual ~ProxyAuthenticationHandler();
    ProxyAuthenticationHandler(const ProxyAuthenticationHandler&) = delete;
    ProxyAuthenticationHandler& operator=(const ProxyAuthenticationHandler&) = delete;

    /// Adds a host callback; one already registered is not added again. Nothing removes a callback.
    void registerProxyAuthenticationCallback(std::shared_ptr<ProxyAuthenticationCallback> callback);

    /// Called by a transfer after the proxy's 407. Without `waitForCredential` the finish function runs at once, on
    /// the calling thread, and the request completes with its 407 outcome; with it, neither function runs here. The
    /// retry function waits for the host's answer in either case. Then every host callback hears of the proxy,
    /// before this returns.
    void handleProxyAuthRequired(const std::string& proxyAddress, bool waitForCredential,
                                 std::function<void()> retryFunction, std::function<void()> finishFunction);

    /// The host's answer. A user name with a password is stored for `proxyAddress`, keeping the scheme held, and the
    /// waiting transfers are retried; a user name alone stores nothing but still retries them; both empty gives up
    /// and finishes them with their 407 outcome.
    void setProxyCredential(const std::string& proxyAddress, const std::string& username, const SecureString& password);

    /// Stores credentials with their scheme, when both the user name and the password are given, and starts nothing.
    void initProxyCredential(const std::string& proxyAddress, const std::string& username, const SecureString& password,
                             const std::string& authType);

    /// Fills the out-arguments from the record when it was given for the same proxy: the same host, letter case
    /// aside, and the same port when both addresses name one. A scheme in front of either address is not compared.
    /// Otherwise, and for an empty address, they stay as they were.
    void getProxyCredential(const std::string& proxyAddress, std::string& username, SecureString& password,
                            std::string& authType);

    /// Forgets the credentials and what was last reported; the callbacks and the waiting transfers stay.
    void reset();

    /// Called after each transfer of a request that uses the system proxy: whether a proxy applied, and the scheme
    /// that the proxy offered on the request's last 407 (empty when none came). The host callbacks hear of it, with
    /// the scheme upper-cased, only when the pair differs from the one reported last: "NONE" when no proxy applied,
    /// "NOAUTH" for a proxy that asked for nothing.
    void updateProxyInfo(bool useProxy, std::string authType);

private:
    ProxyAuthenticationHandler();

    void notifyOnProxyAuthenticationRequired(const std::string& proxyAddress);
    void executeHttpFunctions(bool retry);

    Mutex callbacksMutex_ VYN_ACQUIRED_BEFORE(functionsMutex_, credentialMutex_);
    std::set<std::shared_ptr<ProxyAuthenticationCallback>> callbacks_ VYN_GUARDED_BY(callbacksMutex_);

    Mutex functionsMutex_;
    std::vector<std::function<void()>> retryFunctions_ VYN_GUARDED_BY(functionsMutex_);
    std::vector<std::function<void()>> finishFunctions_ VYN_GUARDED_BY(functionsMutex_);

    Mutex credentialMutex_;
    std::string proxyUsername_ VYN_GUARDED_BY(credentialMutex_);
    SecureString proxyPassword_ VYN_GUARDED_BY(credentialMutex_);
    std::string proxyAddress_ VYN_GUARDED_BY(credentialMutex_);
    bool useProxy_ VYN_GUARDED_BY(credentialMutex_) = false;
    std::string proxyAuthType_ VYN_GUARDED_BY(credentialMutex_);
};

}  // namespace vyn::http
