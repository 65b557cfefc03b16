#pragma once

#include <string>
#include <vector>

#include "vyn/platform/AAAARecord.h"
#include "vyn/platform/ARecord.h"
#include "vyn/platform/DnsQueryResult.h"
#include "vyn/platform/ServiceResourceRecord.h"

namespace vyn::dns {

/// Blocking DNS queries over the name servers of DnsSettings, or of the system when none are set.
///
/// Safe on any thread; each call has its own resolver state and reads the system's configuration afresh, so that a
/// change of name servers applies to the next query. A query gives up after about 2 s, TIMEOUT then meaning that no
/// server answered (a refusal or a closed port is REFUSED). Answers cut short over UDP are asked again over TCP.
///
/// Records are appended to `records` in answer order; SUCCESS means at least one came. Address queries answer
/// "localhost" and names under it with the loopback address, then look in the hosts file, and then ask DNS with the
/// system's search list. SRV targets come without a trailing dot, and a target of "." (no service) is dropped.
class DnsUtils {
public:
    static DnsQueryResult::Result executeARecordQuery(const std::string& name, std::vector<ARecord>& records);
    static DnsQueryResult::Result executeAAAARecordQuery(const std::string& name, std::vector<AAAARecord>& records);
    static DnsQueryResult::Result executeSRVRecordQuery(const std::string& name,
                                                        std::vector<ServiceResourceRecord>& records);
};

}  // namespace vyn::dns
