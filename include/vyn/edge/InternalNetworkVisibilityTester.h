#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/edge/NetworkTester.h"
#include "vyn/edge/ServiceRecord.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

class EnterpriseNetworkSensor;

/// Whether an internal SRV record is visible, as its sensor's strategy decides, and which record that was. test
/// blocks on DNS. Used by one thread at a time.
class VYN_EXPORT InternalNetworkVisibilityTester : public NetworkTester {
public:
    /// Without a sensor it builds one that finds any internal record and then latches onto the first kind found.
    InternalNetworkVisibilityTester(const std::string& domain, const std::vector<TcpEndpoint>& endpoints,
                                    std::shared_ptr<EnterpriseNetworkSensor> sensor);

    /// Keeps what the sensor found, also when it found nothing.
    bool test() override;
    /// The record of the last test; before the first, the configured endpoints without a name.
    virtual ServiceRecord getInternalServiceRecord();

protected:
    /// For stand-ins that replace test and the record.
    InternalNetworkVisibilityTester() = default;

private:
    ServiceRecord record_;
    std::string domain_;
    std::shared_ptr<EnterpriseNetworkSensor> sensor_;
};

}  // namespace vyn::edge
