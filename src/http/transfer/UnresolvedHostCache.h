#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vyn/framework/Mutex.h"

namespace vyn::dns {
class DnsHostResolver;
}

namespace vyn::http {

/// Remembers hosts that failed to resolve, so that a dead host costs one look-up per time-out.
///
/// Only failures are kept; a host that resolves is looked up again next time. Safe on any thread.
/// hostCanBeResolved may block on DNS, never while holding the cache's lock.
class UnresolvedHostCache {
public:
    explicit UnresolvedHostCache(std::shared_ptr<dns::DnsHostResolver> resolver);
    virtual ~UnresolvedHostCache();

    /// Whether a request to the URL may go ahead: file URLs and IP literals always, a host that failed less than the
    /// time-out ago never, any other host when the resolver finds it.
    bool hostCanBeResolved(const std::string& url);
    /// The same for a URL whose host, as CurlHttpUtils::urlHost gives it, the caller has parsed already; an IPv6
    /// literal may come with its brackets or without.
    bool hostCanBeResolved(const std::string& url, const std::string& host);
    /// Whether a request to the URL goes ahead without a look-up: a file URL, or a host that is an IP literal. The
    /// answer depends on the URL and its host alone, so that a caller may keep it for them.
    static bool needsNoLookUp(const std::string& url, const std::string& host);
    /// hostCanBeResolved(url, host) for a URL of which needsNoLookUp answered false.
    bool hostNeedingLookUpCanBeResolved(const std::string& url, const std::string& host);
    /// Whether the host failed less than the time-out ago; forgets it once that is no longer so.
    bool isRecentlyUnresolved(const std::string& host);
    void clear();
    bool isEmpty();
    /// Also applies to the hosts already remembered; 0 is refused.
    void setTimeoutInSec(unsigned int seconds);

private:
    bool hostOfUrlCanBeResolved(const std::string& url, const std::string& host);
    void addToList(const std::string& host);

    std::shared_ptr<dns::DnsHostResolver> resolver_;
    vyn::Mutex mutex_;
    /// Host, as written in the URL, to the wall-clock second of its last failed look-up.
    std::map<std::string, std::int64_t> failedAt_ VYN_GUARDED_BY(mutex_);
    std::atomic<std::uint32_t> timeoutSeconds_{120};
};

}  // namespace vyn::http
