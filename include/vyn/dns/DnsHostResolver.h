#pragma once

#include <string>

#include "vyn/framework/Export.h"

namespace vyn::dns {

/// Tells whether a host name resolves to at least one address: it asks for A records, and for AAAA records only
/// when no A record came. Polymorphic, so that a caller can hand in a resolver of its own.
///
/// Holds no state: safe on any thread, also on one shared object. isResolvable blocks for as long as its DNS
/// queries take (about 2 s each at most); it keeps no cache and does not retry.
class VYN_EXPORT DnsHostResolver {
public:
    DnsHostResolver() = default;
    DnsHostResolver(const DnsHostResolver&) = default;
    DnsHostResolver& operator=(const DnsHostResolver&) = default;

    /// True when the A query, or failing that the AAAA query, succeeds with at least one record. The name is not
    /// checked here: an empty one is asked like any other.
    virtual bool isResolvable(const std::string& hostName);

    virtual ~DnsHostResolver();
};

}  // namespace vyn::dns
