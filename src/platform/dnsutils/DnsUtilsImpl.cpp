#include "platform/dnsutils/DnsUtilsImpl.h"

#include "platform/dnsutils/DnsUtils.h"

namespace vyn::dns {

DnsUtilsInterface::~DnsUtilsInterface() = default;

DnsQueryResult::Result DnsUtilsImpl::executeARecordQuery(const std::string& name, std::vector<ARecord>& records) {
    return DnsUtils::executeARecordQuery(name, records);
}

DnsQueryResult::Result DnsUtilsImpl::executeAAAARecordQuery(const std::string& name, std::vector<AAAARecord>& records) {
    return DnsUtils::executeAAAARecordQuery(name, records);
}

DnsQueryResult::Result DnsUtilsImpl::executeSRVRecordQuery(const std::string& name,
                                                           std::vector<ServiceResourceRecord>& records) {
    return DnsUtils::executeSRVRecordQuery(name, records);
}

}  // namespace vyn::dns
