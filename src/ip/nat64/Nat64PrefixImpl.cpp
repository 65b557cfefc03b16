#include "ip/nat64/Nat64PrefixImpl.h"

#include <chrono>
#include <cstdio>

#include "ip/nat64/Nat64PrefixParser.h"
#include "platform/dnsutils/DnsUtilsImpl.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Clock.h"

namespace vyn::ip {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.ip");

// RFC 7050's well-known IPv4-only name, fully qualified so that no search domain is tried.
constexpr const char* kWellKnownIpv4Name = "ipv4only.arpa.";
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kMinimumTimeLeft = 10 * kNanosecondsPerSecond;
constexpr std::size_t kAddressSize = 16;
constexpr std::size_t kZeroByte = 8;  // bits 64 to 71, which RFC 6052 keeps zero

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::steadyNow().time_since_epoch()).count();
}

/// Eight groups of four lower-case hexadecimal digits, nothing compressed.
std::string fullIpv6Text(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char group[5];
    for (std::size_t i = 0; i < kAddressSize; i += 2) {
        std::snprintf(group, sizeof group, "%02x%02x", bytes[i], bytes[i + 1]);
        text += i == 0 ? "" : ":";
        text += group;
    }
    return text;
}

/// The information line about one synthesis, written only when its level is on.
struct SynthesisReport {
    const Ipv4Address& ipv4;
    const std::vector<Ipv6Address>& synthesised;
    std::string name;
};

std::ostream& operator<<(std::ostream& out, const SynthesisReport& report) {
    out << "Synthesised IPv6 Address information:\nOriginal IPv4 address: " << log::pii(report.ipv4.getAddress())
        << "\n";
    for (const auto& ipv6 : report.synthesised) {
        out << "IPv6 Address: " << log::pii(ipv6.getAddress()) << "\n";
    }
    return out << "IPv4 only name used to lookup: " << log::pii(report.name);
}

}  // namespace

Nat64Prefix::~Nat64Prefix() = default;

std::shared_ptr<Nat64Prefix> Nat64Prefix::buildNat64Prefix() {
    return buildNat64Prefix(std::make_shared<dns::DnsUtilsImpl>(), false);
}

std::shared_ptr<Nat64Prefix> Nat64Prefix::buildNat64Prefix(std::shared_ptr<dns::DnsUtilsInterface> dnsUtils,
                                                           bool newInstance) {
    if (newInstance) {
        return std::make_shared<Nat64PrefixImpl>(std::move(dnsUtils));
    }
    // Made once, safely against concurrent callers, and never destroyed: threads may still use it during exit.
    static auto* const instance = new std::shared_ptr<Nat64Prefix>(std::make_shared<Nat64PrefixImpl>(dnsUtils));
    return *instance;
}

Ipv6Address synthesiseIpv6Address(const Ipv6Address& discovered, const Ipv4Address& ipv4) {
    const auto prefix = Nat64PrefixParser(discovered).getPrefix();
    const auto octets = ipv4.getBytes();
    if (prefix.empty() || octets.size() != 4) {
        return {};
    }
    std::vector<std::uint8_t> bytes(kAddressSize, 0);
    std::copy(prefix.begin(), prefix.end(), bytes.begin());
    std::size_t at = prefix.size();
    for (const auto octet : octets) {
        if (at == kZeroByte) {
            ++at;
        }
        if (at >= kAddressSize) {
            return {};
        }
        bytes[at++] = octet;
    }
    return Ipv6Address::createIpv6Address(fullIpv6Text(bytes));
}

Nat64PrefixImpl::Nat64PrefixImpl(std::shared_ptr<dns::DnsUtilsInterface> dnsUtils)
    : dnsUtils_(std::move(dnsUtils)), wellKnownIpv4Name_(kWellKnownIpv4Name) {}

std::vector<Ipv6Address> Nat64PrefixImpl::getSynthesisedIpv6Address(const Ipv4Address& address) {
    if (address.isEmpty()) {
        VYN_LOG_WARNING(kLogger) << "IPv4 address to lookup is empty, cannot continue.";
        return {};
    }
    std::vector<Ipv6Address> synthesised;
    {
        ScopedLock lock(mutex_);
        if (isCacheValid()) {
            for (const auto& entry : prefixEntries_) {
                synthesised.push_back(synthesiseIpv6Address(entry.address, address));
            }
            lock.unlock();
            PrintInformation(address, synthesised);
            return synthesised;
        }
        clearCache();
    }
    std::vector<dns::AAAARecord> records;
    if (!queryPrefixRecords(records)) {
        return {};
    }
    const auto entries = AAAARecordToNat64PrefixEntry(records);
    {
        ScopedLock lock(mutex_);
        for (const auto& entry : entries) {
            synthesised.push_back(synthesiseIpv6Address(entry.address, address));
            prefixEntries_.push_back(entry);
        }
    }
    PrintInformation(address, synthesised);
    return synthesised;
}

bool Nat64PrefixImpl::isNat64Configured() {
    {
        ScopedLock lock(mutex_);
        if (isCacheValid()) {
            VYN_LOG_INFO(kLogger) << "NNAT64 network prefix records found in cache";
            return true;
        }
        clearCache();
    }
    std::vector<dns::AAAARecord> records;
    if (!queryPrefixRecords(records)) {
        return false;
    }
    const auto entries = AAAARecordToNat64PrefixEntry(records);
    ScopedLock lock(mutex_);
    prefixEntries_.insert(prefixEntries_.end(), entries.begin(), entries.end());
    return true;
}

void Nat64PrefixImpl::clearCache() {
    ScopedLock lock(mutex_);
    prefixEntries_.clear();
}

void Nat64PrefixImpl::setAlternativeWellKnownIpv4Name(const std::string& name) {
    VYN_LOG_DEBUG(kLogger) << "Setting new well known IPv4 name for prefix discovery: " << log::pii(name);
    ScopedLock lock(nameMutex_);
    wellKnownIpv4Name_ = name;
}

bool Nat64PrefixImpl::isCacheValid() const {
    if (prefixEntries_.empty()) {
        return false;
    }
    const std::int64_t now = steadyNow();
    for (const auto& entry : prefixEntries_) {
        if (entry.expiry - now <= kMinimumTimeLeft) {
            return false;
        }
    }
    return true;
}

bool Nat64PrefixImpl::queryPrefixRecords(std::vector<dns::AAAARecord>& records) {
    const auto result = dnsUtils_->executeAAAARecordQuery(wellKnownIpv4Name(), records);
    if (result != dns::DnsQueryResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "The DNS utils interface returned an error: " << result << ", cannot continue.";
        return false;
    }
    VYN_LOG_DEBUG(kLogger) << "NAT64 network prefix records found: " << records.size();
    return true;
}

std::vector<Nat64PrefixEntry> Nat64PrefixImpl::AAAARecordToNat64PrefixEntry(
    const std::vector<dns::AAAARecord>& records) const {
    const std::int64_t now = steadyNow();
    std::vector<Nat64PrefixEntry> entries;
    for (const auto& record : records) {
        VYN_LOG_DEBUG(kLogger) << "AAAA Record: '" << log::pii(record.getName()) << "'' ("
                               << log::pii(record.getAddress()) << "), TTL: " << record.getTtl();
        entries.push_back({now + std::int64_t{record.getTtl()} * kNanosecondsPerSecond,
                           Ipv6Address::createIpv6Address(record.getAddress())});
    }
    return entries;
}

std::string Nat64PrefixImpl::wellKnownIpv4Name() const {
    ScopedLock lock(nameMutex_);
    return wellKnownIpv4Name_;
}

void Nat64PrefixImpl::PrintInformation(const Ipv4Address& address, const std::vector<Ipv6Address>& synthesised) const {
    VYN_LOG_INFO(kLogger) << SynthesisReport{address, synthesised, wellKnownIpv4Name()};
}

}  // namespace vyn::ip
