#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyn/framework/Mutex.h"
#include "vyn/ip/Nat64Prefix.h"

namespace vyn::ip {

/// One AAAA record of the prefix answer, kept until `expiry`.
struct Nat64PrefixEntry {
    /// Reading of the framework's steady clock, in nanoseconds.
    std::int64_t expiry;
    Ipv6Address address;
};

/// Keeps the prefix answer for its time-to-live: the cache serves while every record has more than 10 s left, and
/// the next lookup after that asks DNS again. The DNS query runs outside the lock, so two lookups that find the
/// cache stale both ask, and both add what they got.
class Nat64PrefixImpl : public Nat64Prefix {
public:
    explicit Nat64PrefixImpl(std::shared_ptr<dns::DnsUtilsInterface> dnsUtils);

    std::vector<Ipv6Address> getSynthesisedIpv6Address(const Ipv4Address& address) override;
    bool isNat64Configured() override;
    void clearCache() override;
    void setAlternativeWellKnownIpv4Name(const std::string& name) override;

private:
    bool isCacheValid() const VYN_REQUIRES(mutex_);
    /// The AAAA records of the well-known name, or nothing (after a warning) when the query failed.
    bool queryPrefixRecords(std::vector<dns::AAAARecord>& records);
    std::vector<Nat64PrefixEntry> AAAARecordToNat64PrefixEntry(const std::vector<dns::AAAARecord>& records) const;
    std::string wellKnownIpv4Name() const;
    void PrintInformation(const Ipv4Address& address, const std::vector<Ipv6Address>& synthesised) const;

    std::shared_ptr<dns::DnsUtilsInterface> dnsUtils_;
    mutable Mutex nameMutex_;
    std::string wellKnownIpv4Name_ VYN_GUARDED_BY(nameMutex_);
    mutable Mutex mutex_;  // recursive: a lookup clears the cache while holding it
    std::vector<Nat64PrefixEntry> prefixEntries_ VYN_GUARDED_BY(mutex_);
};

/// The RFC 6052 address of `ipv4` behind the prefix found in `discovered`; empty when there is no prefix or
/// `ipv4` has no four octets.
Ipv6Address synthesiseIpv6Address(const Ipv6Address& discovered, const Ipv4Address& ipv4);

}  // namespace vyn::ip
