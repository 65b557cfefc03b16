#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/framework/Export.h"
#include "vyn/ip/Ipv4Address.h"
#include "vyn/ip/Ipv6Address.h"
#include "vyn/platform/DnsUtilsInterface.h"

namespace vyn::ip {

/// The NAT64 prefixes of the network (RFC 7050), found by asking DNS for the AAAA records of the well-known
/// IPv4-only name, and the IPv6 addresses (RFC 6052) through which an IPv4 address is reached behind them.
///
/// Safe on any thread. Lookups block on DNS when the prefixes are not known or about to expire; the answers are
/// kept for their time-to-live.
class VYN_EXPORT Nat64Prefix {
public:
    virtual ~Nat64Prefix();

    /// One address per discovered prefix, in the order of the DNS answer; empty when there is no NAT64 or the query
    /// failed. A prefix that cannot be read gives an empty address in its place.
    virtual std::vector<Ipv6Address> getSynthesisedIpv6Address(const Ipv4Address& address) = 0;
    /// True when DNS answers the prefix query successfully, even without records.
    virtual bool isNat64Configured() = 0;
    /// Forgets the prefixes, so that the next lookup asks DNS; for a change of network.
    virtual void clearCache() = 0;
    /// Asks for `name` in place of the well-known name from the next query on. Prefixes already known keep serving
    /// until they expire or the cache is cleared.
    virtual void setAlternativeWellKnownIpv4Name(const std::string& name) = 0;

    /// The process-wide instance, over the library's own DNS queries.
    static std::shared_ptr<Nat64Prefix> buildNat64Prefix();
    /// A new instance over `dnsUtils` when `newInstance` is true; otherwise the process-wide instance, which the
    /// first such call makes over its `dnsUtils` and which every later call returns, whatever it passes.
    static std::shared_ptr<Nat64Prefix> buildNat64Prefix(std::shared_ptr<dns::DnsUtilsInterface> dnsUtils,
                                                         bool newInstance);

protected:
    Nat64Prefix() = default;
};

}  // namespace vyn::ip
