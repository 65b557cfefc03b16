/*
 * Decides whether a request's host is worth contacting by consulting a map of recent failures
 * before asking the resolver, and records each look-up that fails. File URLs and IP literals are
 * let through first; the remaining questions end in hostNeedingLookUpCanBeResolved, which takes
 * the lock for the map check, drops it for the look-up and takes it again to record a failure.
 * Expiry is lazy: an outdated entry stays until its host is next asked about or clear() runs.
 */
#include "http/transfer/UnresolvedHostCache.h"

#include <chrono>

#include "platform/logger/Log.h"
#include "vyn/dns/DnsHostResolver.h"
#include "vyn/framework/Clock.h"
#include "vyn/http/CurlHttpUtils.h"
#include "vyn/http/HttpUtils.h"
#include "vyn/ip/IpUtils.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.http");

std::int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::wallNow().time_since_epoch()).count();
}

}  // namespace

// Host names and URLs are logged as they are here: the cache's log is how an unreachable name is diagnosed.

UnresolvedHostCache::UnresolvedHostCache(std::shared_ptr<dns::DnsHostResolver> resolver)
    : resolver_(std::move(resolver)) {}

UnresolvedHostCache::~UnresolvedHostCache() = default;

bool UnresolvedHostCache::hostCanBeResolved(const std::string& url) {
    // Tested before the host is parsed, because a file URL may have no host and would otherwise be
    // refused as one whose host cannot be extracted.
    if (HttpUtils::extractProtocolFromHttpUrl(url) == "file") {
        return true;
    }
    // The host libcurl will look up, which for "https://a:x@b/" is b.
    return hostOfUrlCanBeResolved(url, CurlHttpUtils::urlHost(url));
}

bool UnresolvedHostCache::hostCanBeResolved(const std::string& url, const std::string& host) {
    return needsNoLookUp(url, host) || hostNeedingLookUpCanBeResolved(url, host);
}

bool UnresolvedHostCache::needsNoLookUp(const std::string& url, const std::string& host) {
    return HttpUtils::extractProtocolFromHttpUrl(url) == "file" ||
           (!host.empty() && (ip::IpUtils::isIpAddress(host) || HttpUtils::checkUrlForIpV6(url)));
}

bool UnresolvedHostCache::hostOfUrlCanBeResolved(const std::string& url, const std::string& host) {
    if (!host.empty() && (ip::IpUtils::isIpAddress(host) || HttpUtils::checkUrlForIpV6(url))) {
        return true;
    }
    return hostNeedingLookUpCanBeResolved(url, host);
}

bool UnresolvedHostCache::hostNeedingLookUpCanBeResolved(const std::string& url, const std::string& host) {
    if (host.empty()) {
        VYN_LOG_WARNING(kLogger) << "Unable to extract the host from URL '" << url
                                 << "'. Method hostCanBeResolved failed";
        return false;
    }
    if (isRecentlyUnresolved(host)) {
        VYN_LOG_DEBUG(kLogger) << "Host '" << host << "' from URL '" << url << "' is marked as unresolvable";
        return false;
    }
    VYN_LOG_DEBUG(kLogger) << "Checking if host '" << host << "' from URL '" << url << "' is resolvable";
    // Runs without the lock, so two threads may look up the same host at once; if both fail, the
    // later one to record merely overwrites the time. A null resolver counts as a failed look-up,
    // and the host is remembered as such.
    if (resolver_ && resolver_->isResolvable(host)) {
        return true;
    }
    addToList(host);
    return false;
}

bool UnresolvedHostCache::isRecentlyUnresolved(const std::string& host) {
    if (host.empty()) {
        VYN_LOG_WARNING(kLogger) << "Host is empty. Method isRecentlyUnresolved failed";
        return false;
    }
    // Held from the find to the erase, so that no clear() on another thread can invalidate `entry`
    // in between.
    ScopedLock lock(mutex_);
    const auto entry = failedAt_.find(host);
    if (entry == failedAt_.end()) {
        return false;
    }
    // Unsigned, so that a failure recorded in the future (the clock was set back) counts as expired.
    const auto elapsed = static_cast<std::uint32_t>(wallSeconds() - entry->second);
    // Read once, since setTimeoutInSec stores it without the lock: the test and the subtraction
    // below must see the same value, or the logged difference could wrap.
    const std::uint32_t timeout = timeoutSeconds_.load();
    // With a time-out of 120, a host that failed at second 1000 is refused up to second 1119; at
    // 1120 elapsed equals the time-out and the entry is dropped.
    if (elapsed < timeout) {
        VYN_LOG_INFO(kLogger) << "Host [" << host << "] recently unresolved at timestamp [" << entry->second << "] ( "
                              << elapsed << " seconds ago ) ";
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << "Previous unresolved result for [" << host << "] expired " << (elapsed - timeout)
                           << " seconds ago, removing from list";
    failedAt_.erase(entry);
    return false;
}

void UnresolvedHostCache::clear() {
    ScopedLock lock(mutex_);
    failedAt_.clear();
}

// Entries past their time-out still count until isRecentlyUnresolved removes them, so false does
// not mean that a host is being refused.
bool UnresolvedHostCache::isEmpty() {
    ScopedLock lock(mutex_);
    const bool result = failedAt_.empty();
    VYN_LOG_DEBUG(kLogger) << "result : " << result;
    return result;
}

void UnresolvedHostCache::setTimeoutInSec(unsigned int seconds) {
    // A zero time-out would let every entry expire at once, as no unsigned elapsed time is below
    // 0, and each request to a dead host would look it up again.
    if (seconds == 0) {
        VYN_LOG_WARNING(kLogger) << "cannot set timeout to zero";
        return;
    }
    VYN_LOG_INFO(kLogger) << "setting unresolved host timeout to " << seconds << " seconds";
    timeoutSeconds_.store(seconds);
}

void UnresolvedHostCache::addToList(const std::string& host) {
    VYN_LOG_DEBUG(kLogger) << "Adding host '" << host << "' to the list of unresolvable hosts";
    ScopedLock lock(mutex_);
    // Overwrites an earlier time for the same host, so the time-out restarts from the latest
    // failure.
    failedAt_[host] = wallSeconds();
}

}  // namespace vyn::http
