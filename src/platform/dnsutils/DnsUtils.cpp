#include "platform/dnsutils/DnsUtils.h"

#include <ares_nameser.h>
#include <arpa/inet.h>

#include "framework/util/NameTable.h"
#include "platform/dnsutils/AresQuery.h"
#include "platform/dnsutils/DnsMessage.h"
#include "platform/dnsutils/LocalNames.h"
#include "platform/logger/Log.h"

namespace vyn::dns {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.dnsutils");

constexpr auto kResultNames = nameTable<DnsQueryResult::Result>({
    {DnsQueryResult::SUCCESS, "SUCCESS"},
    {DnsQueryResult::NO_RECORDS, "NO_RECORDS"},
    {DnsQueryResult::SERVER_FAILURE, "SERVER_FAILURE"},
    {DnsQueryResult::QUERY_REFUSED, "QUERY_REFUSED"},
    {DnsQueryResult::TIMEOUT, "TIMEOUT"},
    {DnsQueryResult::NO_SUCH_DOMAIN, "NO_SUCH_DOMAIN"},
    {DnsQueryResult::INVALID_NAME, "INVALID_NAME"},
    {DnsQueryResult::NO_NETWORK, "NO_NETWORK"},
    {DnsQueryResult::FAILURE, "FAILURE"},
});

template <class Record>
DnsQueryResult::Result fromDns(const std::string& name, int type, const ResolverConfiguration& configuration,
                               std::vector<Record>& records) {
    auto answer = queryDns(name, type, configuration);
    auto result = answer.result;
    const auto before = records.size();
    if (result == DnsQueryResult::SUCCESS) {
        if (!readAnswer(answer.message, records)) {
            result = DnsQueryResult::SERVER_FAILURE;
        } else if (records.size() == before) {
            result = DnsQueryResult::NO_RECORDS;
        }
    }
    VYN_LOG_DEBUG(kLogger) << "Query of type " << type << " for " << log::pii(name) << ": " << result << ", "
                           << records.size() - before << " records";
    return result;
}

template <class Record>
DnsQueryResult::Result addressQuery(const std::string& name, int family, int type, std::vector<Record>& records) {
    const auto configuration = currentResolverConfiguration();
    auto local = localAddresses(name, family, configuration.hostsFile);
    if (local.empty()) {
        return fromDns(name, type, configuration, records);
    }
    std::string owner = name.ends_with('.') ? name.substr(0, name.size() - 1) : name;
    for (auto& address : local) {
        records.emplace_back(owner, std::move(address), 0);
    }
    return DnsQueryResult::SUCCESS;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, DnsQueryResult::Result result) {
    return kResultNames.print(out, result);
}

DnsQueryResult::Result DnsUtils::executeARecordQuery(const std::string& name, std::vector<ARecord>& records) {
    return addressQuery(name, AF_INET, ns_t_a, records);
}

DnsQueryResult::Result DnsUtils::executeAAAARecordQuery(const std::string& name, std::vector<AAAARecord>& records) {
    return addressQuery(name, AF_INET6, ns_t_aaaa, records);
}

DnsQueryResult::Result DnsUtils::executeSRVRecordQuery(const std::string& name,
                                                       std::vector<ServiceResourceRecord>& records) {
    return fromDns(name, ns_t_srv, currentResolverConfiguration(), records);
}

}  // namespace vyn::dns
