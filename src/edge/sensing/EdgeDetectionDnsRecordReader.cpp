#include "edge/sensing/EdgeDetectionDnsRecordReader.h"

#include "platform/dnsutils/DnsUtils.h"
#include "platform/dnsutils/ServiceResourceRecordSorter.h"
#include "platform/logger/Log.h"
#include "vyn/edge/DetectionParameters.h"
#include "vyn/ip/IpUtils.h"
#include "vyn/platform/Diagnostics.h"

namespace vyn::edge {
namespace {

using dns::DnsQueryResult;
using VYNDiagnostics::DiagnosticsWrapper;

constexpr char kTarvoZdv[] = "_tarvo-zdv";
constexpr char kPexlogin[] = "_pexlogin";
constexpr char kTcp[] = "._tcp.";

std::string queryName(const std::string& labelAndProtocol, const std::string& domain) {
    std::string name = labelAndProtocol + domain;
    if (!domain.empty() && !domain.ends_with('.')) {
        name += '.';
    }
    return name;
}

void recordAnswer(const std::string& name, const std::string& targets) {
    DiagnosticsWrapper::AddRecord(VYNDiagnostics::RecordType(0), VYNDiagnostics::SectionID(10), name,
                                  targets.empty() ? "None" : targets, 1, "", "");
}

// The edge query's failures that leave a trace; others leave none.
void recordFailure(const std::string& name, int status) {
    const char* value = nullptr;
    int type = 2;
    switch (status) {
        case DnsQueryResult::NO_RECORDS:
            type = 1;
            value = "No Records";
            break;
        case DnsQueryResult::TIMEOUT:
            value = "Time Out";
            break;
        case DnsQueryResult::NO_SUCH_DOMAIN:
            value = "Domain does not exist";
            break;
        case DnsQueryResult::NO_NETWORK:
            value = "No Network";
            break;
        default:
            return;
    }
    DiagnosticsWrapper::AddRecord(VYNDiagnostics::RecordType(type), VYNDiagnostics::SectionID(10), name, value, 0, "",
                                  "");
}

// Asks DNS and puts the answers into the order their servers are to be tried.
DnsQueryResult::Result querySorted(const std::string& name, std::vector<dns::ServiceResourceRecord>& answers) {
    const auto status = dns::DnsUtils::executeSRVRecordQuery(name, answers);
    if (status == DnsQueryResult::SUCCESS) {
        dns::ServiceResourceRecordSorter(answers).sortRecords();
    }
    return status;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const TcpEndpoint& endpoint) {
    const std::string text = ip::IpUtils::appendPortToAddress(endpoint.host, endpoint.port);
    if (!text.empty()) {
        os << log::pii(text);
    }
    return os;
}

EdgeDetectionDnsRecordReader::EdgeDetectionDnsRecordReader()
    : internalDomain_(DetectionParameters::kPlaceholderDomain),
      externalDomain_(DetectionParameters::kPlaceholderDomain) {}

EdgeDetectionDnsRecordReader::~EdgeDetectionDnsRecordReader() = default;

void EdgeDetectionDnsRecordReader::setInternalDomainName(const std::string& domain) {
    internalDomain_ = domain;
}

void EdgeDetectionDnsRecordReader::setExternalDomainName(const std::string& domain) {
    externalDomain_ = domain;
}

bool EdgeDetectionDnsRecordReader::queryTarvoZdvSrvRecord(ServiceRecord& record) const {
    return queryInternalRecord(kTarvoZdv, kTcp, record);
}

bool EdgeDetectionDnsRecordReader::queryPexloginSrvRecord(ServiceRecord& record) const {
    return queryInternalRecord(kPexlogin, kTcp, record);
}

bool EdgeDetectionDnsRecordReader::queryInternalRecord(const char* label, const char* protocol,
                                                       ServiceRecord& record) const {
    if (internalDomain_.empty()) {
        return false;
    }
    const std::string name = queryName(std::string(label) + protocol, internalDomain_);
    std::vector<dns::ServiceResourceRecord> answers;
    if (querySorted(name, answers) != DnsQueryResult::SUCCESS) {
        return false;
    }
    record.recordName = label;
    std::string targets;
    for (const auto& answer : answers) {
        record.endpoints.emplace_back(answer.getTarget(), static_cast<unsigned short>(answer.getPort()));
        targets += answer.getTarget() + ";";
    }
    recordAnswer(name, targets);
    return !answers.empty();
}

bool EdgeDetectionDnsRecordReader::queryMovraEdgeSrvRecord(std::vector<EdgeServiceRecordData>& records,
                                                           int& dnsStatus) const {
    if (externalDomain_.empty()) {
        return false;
    }
    const std::string name = queryName("_movra-edge._tls.", externalDomain_);
    std::vector<dns::ServiceResourceRecord> answers;
    const auto status = querySorted(name, answers);
    if (status != DnsQueryResult::SUCCESS) {
        dnsStatus = status;
        recordFailure(name, status);
        return false;
    }
    std::string targets;
    for (const auto& answer : answers) {
        records.emplace_back(answer.getTarget(), answer.getPort(), answer.getPriority(), answer.getWeight());
        targets += answer.getTarget() + ";";
    }
    recordAnswer(name, targets);
    return !answers.empty();
}

bool EdgeDetectionDnsRecordReader::queryMovraEdgeSrvRecord(std::vector<EdgeServiceRecordData>& records) const {
    int ignoredStatus = 0;
    return queryMovraEdgeSrvRecord(records, ignoredStatus);
}

bool EdgeDetectionDnsRecordReader::queryMovraEdgeSrvRecord() const {
    std::vector<EdgeServiceRecordData> ignoredRecords;
    return queryMovraEdgeSrvRecord(ignoredRecords);
}

}  // namespace vyn::edge
