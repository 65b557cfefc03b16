#pragma once

#include <atomic>
#include <iterator>
#include <string>
#include <vector>

#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/ServiceRecord.h"

namespace vyn::edge {

struct EnterpriseNetworkSensorStrategy {
    enum Strategy : std::int32_t {
        AssumeVisible = 0,
        AssumeNotVisible = 1,
        FindTarvoZdvRecord = 2,
        FindPexloginRecord = 3,
        FindAnyInternalRecord = 4,
        /// Like FindAnyInternalRecord until the first success, then FindTarvoZdvRecord for good.
        FindAnyInternalRecordWithLatching = 5,
    };
};

struct MovraEdgeServiceSensorStrategy {
    enum Strategy : std::int32_t {
        AssumeVisible = 0,
        AssumeNotVisible = 1,
        FindEdgeServiceRecord = 2,
    };
};

/// Whether the internal network is visible, by one SRV look-up under the internal domain. Shared between the edge
/// detection controller and the internal-network tester, which may evaluate it at once; each evaluation blocks on DNS.
class EnterpriseNetworkSensor {
public:
    EnterpriseNetworkSensor(EnterpriseNetworkSensorStrategy::Strategy strategy, const std::string& internalDomain);
    virtual ~EnterpriseNetworkSensor();

    /// True when the internal network is visible; a querying strategy names `record` and appends its servers.
    virtual bool evaluate(ServiceRecord& record);

private:
    // Changes at most once, from latching to FindTarvoZdvRecord, while others may read it.
    std::atomic<std::int32_t> strategy_;
    const std::string internalDomain_;
};

/// Whether the edge service is visible, by the edge SRV look-up under the external domain. Immutable; safe on any
/// thread; each evaluation blocks on DNS.
class MovraEdgeServiceSensor {
public:
    using Inserter = std::back_insert_iterator<std::vector<EdgeServiceRecordData>>;

    MovraEdgeServiceSensor(MovraEdgeServiceSensorStrategy::Strategy strategy, const std::string& externalDomain);
    virtual ~MovraEdgeServiceSensor();

    /// True when the edge service is visible; its servers go through `records`. A DNS failure's status goes into
    /// `dnsStatus`.
    virtual bool evaluate(Inserter records, int& dnsStatus) const;
    virtual bool evaluate(Inserter records) const;

private:
    const MovraEdgeServiceSensorStrategy::Strategy strategy_;
    const std::string externalDomain_;
};

}  // namespace vyn::edge
