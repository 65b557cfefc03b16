#pragma once

#include <memory>
#include <string>

#include "vyn/common/PolicyDriven.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"

namespace vyn::http {

class HttpProxyConfigurationReader;
class Proxy;

/// The system proxy of a request: what the user's settings give for its URL, within the system-proxy usage policy.
///
/// Remembers the answer for the last URL it was asked about for its whole life, so that the retries and failover
/// attempts of a request ask the system once; a change of the settings is seen for another URL or by a new resolver.
/// Safe on any thread: callers that share a resolver wait for one another's look-up.
class VYN_EXPORT SystemProxyResolver : public common::PolicyDriven {
public:
    SystemProxyResolver();
    ~SystemProxyResolver() override;

    /// A resolver that also follows later changes of the default policies store.
    static std::shared_ptr<SystemProxyResolver> create();

    /// The proxy for `url`, or null to go directly; a proxy with an empty server URL also means directly. Blocks
    /// while the settings are read and a proxy script is fetched and run. NEVER_USE_SYSTEM_PROXY gives null, though
    /// the look-up is still made and remembered.
    virtual std::shared_ptr<Proxy> resolveSystemProxy(const std::string& url);

    /// Replaces the reader that later look-ups use; the remembered answer stays.
    void setHttpProxyConfigurationReader(std::shared_ptr<HttpProxyConfigurationReader> reader);

private:
    friend class Request;
    struct Like {};

    /// Starts with the policies that `model` holds and follows later changes of the defaults.
    SystemProxyResolver(Like, const SystemProxyResolver& model);
    /// A resolver that holds what one built by create() at the time `model` was would hold now.
    static std::shared_ptr<SystemProxyResolver> createLike(const SystemProxyResolver& model);
    /// A resolver built by create() and shared until the store drops a default: a request's own resolver, built
    /// later from it, holds the same policies as one built with the request.
    static std::shared_ptr<SystemProxyResolver> requestModel();

    std::shared_ptr<Proxy> lookUp(const std::string& url);

    Mutex mutex_;
    std::shared_ptr<HttpProxyConfigurationReader> proxyConfigurationReader_ VYN_GUARDED_BY(mutex_);
    bool hasLastLookup_ VYN_GUARDED_BY(mutex_) = false;
    std::shared_ptr<Proxy> lastProxy_ VYN_GUARDED_BY(mutex_);
    std::string lastUrl_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn::http
