#pragma once

#include "vyn/platform/DnsUtilsInterface.h"

namespace vyn::dns {

/// The library's own DNS queries, as DnsUtils runs them.
class DnsUtilsImpl final : public DnsUtilsInterface {
public:
    DnsQueryResult::Result executeARecordQuery(const std::string& name, std::vector<ARecord>& records) override;
    DnsQueryResult::Result executeAAAARecordQuery(const std::string& name, std::vector<AAAARecord>& records) override;
    DnsQueryResult::Result executeSRVRecordQuery(const std::string& name,
                                                 std::vector<ServiceResourceRecord>& records) override;
};

}  // namespace vyn::dns
