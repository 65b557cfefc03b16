#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dnsutils/ResolverConfiguration.h"
#include "vyn/platform/DnsQueryResult.h"

namespace vyn::dns {

struct DnsAnswer {
    DnsQueryResult::Result result;
    /// The reply as it came, when it came with SUCCESS.
    std::vector<std::uint8_t> message;
};

/// Asks DNS for the records of `type` (ns_t_a, ns_t_aaaa, ns_t_srv) of `name`, with the search list, and blocks
/// until the reply or the deadline of about 2 s. The resolver state lives for this one call.
DnsAnswer queryDns(const std::string& name, int type, const ResolverConfiguration& configuration);

}  // namespace vyn::dns
