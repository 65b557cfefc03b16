#pragma once

#include <string>
#include <vector>

#include "vyn/framework/Export.h"
#include "vyn/platform/AAAARecord.h"
#include "vyn/platform/ARecord.h"
#include "vyn/platform/DnsQueryResult.h"
#include "vyn/platform/ServiceResourceRecord.h"

namespace vyn::dns {

/// DNS queries behind an interface, so that a host or a test can answer them itself.
///
/// Each call blocks its thread until an answer comes or the query gives up (about 2 s at most), and may be made on
/// any thread. Records are appended to `records` in the order of the answer; the result is SUCCESS only when at
/// least one record came.
class VYN_EXPORT DnsUtilsInterface {
public:
    virtual ~DnsUtilsInterface();

    virtual DnsQueryResult::Result executeARecordQuery(const std::string& name, std::vector<ARecord>& records) = 0;
    virtual DnsQueryResult::Result executeAAAARecordQuery(const std::string& name,
                                                          std::vector<AAAARecord>& records) = 0;
    virtual DnsQueryResult::Result executeSRVRecordQuery(const std::string& name,
                                                         std::vector<ServiceResourceRecord>& records) = 0;

protected:
    DnsUtilsInterface() = default;
    DnsUtilsInterface(const DnsUtilsInterface&) = default;
    DnsUtilsInterface& operator=(const DnsUtilsInterface&) = default;
};

}  // namespace vyn::dns
