#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "vyn/edge/TcpEndpoint.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

class EnterpriseNetworkSensor;

/// The tuning and the domains that one detection run works with: a plain value, with no thread and no blocking call
/// of its own. Copies share the sensor.
struct VYN_EXPORT DetectionParameters {
    /// A reserved example domain that never resolves.
    static const char* const kPlaceholderDomain;

    DetectionParameters();

    std::string internalDomainName;
    std::string externalDomainName;
    /// Internal servers to test; they seed the internal tester's record until its first test.
    std::vector<TcpEndpoint> serverEndpoints;
    /// Seconds during which a further network-activity hint outside probes nothing.
    int pollingStateQuietPeriod;
    int confirmingStateRequiredTestCount;
    /// Milliseconds.
    int confirmingStateDelayBetweenTests;
    /// Seconds during which a further interface-drop hint inside probes nothing.
    int monitoringStateQuietPeriod;
    std::shared_ptr<EnterpriseNetworkSensor> enterpriseNetworkSensor;
};

/// Same domains, endpoints, numbers and sensor object.
VYN_EXPORT bool operator==(const DetectionParameters& a, const DetectionParameters& b);

/// Six lines (domains through the personal-data filter), then "Server endpoints: { a, b, }".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const DetectionParameters& parameters);

}  // namespace vyn::edge
