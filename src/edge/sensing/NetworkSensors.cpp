#include "edge/sensing/NetworkSensors.h"

#include <algorithm>

#include "edge/sensing/EdgeDetectionDnsRecordReader.h"
#include "framework/util/NameTable.h"
#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Strategy = EnterpriseNetworkSensorStrategy::Strategy;

constexpr auto kStrategyNames = nameTable<Strategy>({
    {EnterpriseNetworkSensorStrategy::FindTarvoZdvRecord, "FindTarvoZdvRecord"},
    {EnterpriseNetworkSensorStrategy::FindPexloginRecord, "FindPexloginRecord"},
    {EnterpriseNetworkSensorStrategy::FindAnyInternalRecord, "FindAnyInternalRecord"},
    {EnterpriseNetworkSensorStrategy::FindAnyInternalRecordWithLatching, "FindAnyInternalRecordWithLatching"},
});

void logSensorEvaluation(const std::string& name, bool result) {
    VYN_LOG_INFO(kLogger) << "EnterpriseNetworkSensor strategy " << name << " evaluated to "
                          << (result ? "true" : "false");
}

}  // namespace

EnterpriseNetworkSensor::EnterpriseNetworkSensor(Strategy strategy, const std::string& internalDomain)
    : strategy_(strategy), internalDomain_(internalDomain) {}

EnterpriseNetworkSensor::~EnterpriseNetworkSensor() = default;

bool EnterpriseNetworkSensor::evaluate(ServiceRecord& record) {
    const auto strategy = static_cast<Strategy>(strategy_.load());
    const char* name = kStrategyNames.find(strategy);
    if (!name) {
        return strategy != EnterpriseNetworkSensorStrategy::AssumeNotVisible;
    }
    EdgeDetectionDnsRecordReader reader;
    reader.setInternalDomainName(internalDomain_);
    const bool visible = strategy == EnterpriseNetworkSensorStrategy::FindPexloginRecord
                             ? reader.queryPexloginSrvRecord(record)
                             : reader.queryTarvoZdvSrvRecord(record);
    if (visible && strategy == EnterpriseNetworkSensorStrategy::FindAnyInternalRecordWithLatching) {
        strategy_.store(EnterpriseNetworkSensorStrategy::FindTarvoZdvRecord);
    }
    logSensorEvaluation(name, visible);
    return visible;
}

MovraEdgeServiceSensor::MovraEdgeServiceSensor(MovraEdgeServiceSensorStrategy::Strategy strategy,
                                               const std::string& externalDomain)
    : strategy_(strategy), externalDomain_(externalDomain) {}

MovraEdgeServiceSensor::~MovraEdgeServiceSensor() = default;

bool MovraEdgeServiceSensor::evaluate(Inserter records, int& dnsStatus) const {
    switch (strategy_) {
        case MovraEdgeServiceSensorStrategy::AssumeNotVisible:
            return false;
        case MovraEdgeServiceSensorStrategy::FindEdgeServiceRecord:
            break;
        default:
            return true;
    }
    EdgeDetectionDnsRecordReader reader;
    reader.setExternalDomainName(externalDomain_);
    std::vector<EdgeServiceRecordData> found;
    const bool visible = reader.queryMovraEdgeSrvRecord(found, dnsStatus);
    if (visible) {
        std::copy(found.begin(), found.end(), records);
    }
    return visible;
}

bool MovraEdgeServiceSensor::evaluate(Inserter records) const {
    int ignoredStatus = 0;
    return evaluate(records, ignoredStatus);
}

}  // namespace vyn::edge
