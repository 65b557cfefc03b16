#pragma once

#include <string>
#include <vector>

#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/ServiceRecord.h"

namespace vyn::edge {

/// Asks DNS for the SRV records that tell on which side of the edge the client is: "_tarvo-zdv._tcp." and
/// "_pexlogin._tcp." under the internal domain, "_movra-edge._tls." under the external one. Each answer is written to
/// the diagnostics (section 10). Holds no state beyond the two domains; each query blocks on DNS, and any number of
/// readers may query at once.
class EdgeDetectionDnsRecordReader {
public:
    EdgeDetectionDnsRecordReader();
    ~EdgeDetectionDnsRecordReader();

    void setInternalDomainName(const std::string& domain);
    void setExternalDomainName(const std::string& domain);

    /// Appends the servers found to `record` and names it; false when DNS failed or found none.
    bool queryTarvoZdvSrvRecord(ServiceRecord& record) const;
    bool queryPexloginSrvRecord(ServiceRecord& record) const;

    /// Appends the edge servers found to `records`; on a DNS failure stores its status in `dnsStatus`.
    bool queryMovraEdgeSrvRecord(std::vector<EdgeServiceRecordData>& records, int& dnsStatus) const;
    bool queryMovraEdgeSrvRecord(std::vector<EdgeServiceRecordData>& records) const;
    bool queryMovraEdgeSrvRecord() const;

private:
    bool queryInternalRecord(const char* label, const char* protocol, ServiceRecord& record) const;

    std::string internalDomain_;
    std::string externalDomain_;
};

}  // namespace vyn::edge
