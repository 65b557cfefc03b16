#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "vyn/framework/Export.h"
#include "vyn/http/HttpRequestOptions.h"

namespace vyn::http {

class HttpClientListener;
class Proxy;
class SystemProxyResolver;

/// How to send a request and whom to tell: its options, shared with whoever else holds them, the host's listener,
/// an explicit proxy or the use of the system proxy, and a cancel flag.
///
/// Set up by the host before it hands the request to an engine; afterwards only cancel() may be called, from any
/// thread.
class VYN_EXPORT Request {
public:
    explicit Request(const std::string& url);
    /// Shares the options; several requests may share one options object.
    explicit Request(std::shared_ptr<HttpRequestOptions> options);
    virtual ~Request();

    std::shared_ptr<HttpRequestOptions> getOptions() const { return options_; }

    std::shared_ptr<HttpClientListener> getListener() const { return listener_; }
    void setListener(std::shared_ptr<HttpClientListener> listener) { listener_ = std::move(listener); }

    /// An explicit proxy; it wins over the system proxy.
    void setProxy(std::shared_ptr<Proxy> proxy) { proxy_ = std::move(proxy); }
    /// Ask for the system proxy when no explicit proxy is set.
    void useSystemProxy(bool use) { useSystemProxy_ = use; }
    bool getIsUseSystemProxy() const { return useSystemProxy_; }
    /// Replaces the request's own resolver, so that several requests may share one.
    void setSystemProxyResolver(std::shared_ptr<SystemProxyResolver> resolver) {
        systemProxyResolver_ = std::move(resolver);
        resolverModel_.reset();
    }

    /// The proxy to use: the explicit one, else the system's when asked for, else null. A proxy that applies gets the
    /// credentials that the proxy-authentication handler holds for it. The system's answer may be a proxy with an
    /// empty server URL, which means going directly. May block while the system proxy is looked up.
    std::shared_ptr<Proxy> getProxy() const;

    /// Whether a transfer whose proxy asks for credentials waits, without a time-out, until the host answers.
    void waitUntilProxyCredentialReady(bool wait) { waitUntilProxyCredentialReady_ = wait; }
    bool shouldWaitUntilProxyCredentialReady() const { return waitUntilProxyCredentialReady_; }

    /// Only sets the flag, which the engines and the transfer callbacks read; it is never cleared.
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

    /// A multi-line description for the host's logs. Header values other than a few harmless ones are "Redacted",
    /// and the proxy's credentials are masked; the URL and cookie names appear as they are.
    std::string serialize() const;

private:
    void prepareResolver();
    /// The request's resolver, its own built on the first call; may be null when the host set none.
    const std::shared_ptr<SystemProxyResolver>& systemProxyResolver() const;

    std::shared_ptr<HttpRequestOptions> options_;
    std::shared_ptr<HttpClientListener> listener_;
    std::shared_ptr<Proxy> proxy_;
    bool useSystemProxy_ = false;
    /// Set by the host, or built once from resolverModel_ under resolverBuilt_ when the system proxy is first asked
    /// for.
    mutable std::shared_ptr<SystemProxyResolver> systemProxyResolver_;
    /// What the request's own resolver starts from, until the host sets one.
    std::shared_ptr<SystemProxyResolver> resolverModel_;
    mutable std::once_flag resolverBuilt_;
    bool waitUntilProxyCredentialReady_ = true;
    std::atomic<bool> cancelled_{false};
};

}  // namespace vyn::http
