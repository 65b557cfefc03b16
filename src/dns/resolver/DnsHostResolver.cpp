#include "vyn/dns/DnsHostResolver.h"

#include <vector>

#include "platform/dnsutils/DnsUtils.h"
#include "platform/logger/Log.h"

namespace vyn::dns {

namespace {

// Host names are logged as they are: the resolvability check is where a failing name must be recognisable.
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.dns");

}  // namespace

DnsHostResolver::~DnsHostResolver() = default;

bool DnsHostResolver::isResolvable(const std::string& hostName) {
    VYN_LOG_DEBUG(kLogger) << "About to execute A record query for: " << hostName;
    std::vector<ARecord> aRecords;
    const auto aResult = DnsUtils::executeARecordQuery(hostName, aRecords);
    if (aResult == DnsQueryResult::SUCCESS && !aRecords.empty()) {
        VYN_LOG_DEBUG(kLogger) << "A record query succeeded with record size: " << aRecords.size();
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << "A record query failed with result: " << aResult
                           << " and record size: " << aRecords.size();

    std::vector<AAAARecord> aaaaRecords;
    const auto aaaaResult = DnsUtils::executeAAAARecordQuery(hostName, aaaaRecords);
    if (aaaaResult == DnsQueryResult::SUCCESS && !aaaaRecords.empty()) {
        VYN_LOG_DEBUG(kLogger) << "AAAA record query succeeded with record size: " << aaaaRecords.size();
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << "AAAA record query failed with result: " << aaaaResult
                           << " and record size: " << aaaaRecords.size();
    return false;
}

}  // namespace vyn::dns
