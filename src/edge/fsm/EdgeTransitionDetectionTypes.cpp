/*
 * Supplies the default detection parameters with their comparison and printout, and the two
 * testers that probe for a connection. The comparison decides whether a machine keeps its internal
 * tester, and with it the record found, when parameters are set again. The direct tester tries its
 * endpoint at each test, while the internal one asks a sensor and stores the record for later
 * reading.
 */
#include <ostream>

#include "edge/sensing/NetworkSensors.h"
#include "platform/logger/Log.h"
#include "vyn/edge/DetectionParameters.h"
#include "vyn/edge/DirectConnectivityTester.h"
#include "vyn/edge/EdgeTransitionDetectionController.h"
#include "vyn/edge/InternalConnectivityObserver.h"
#include "vyn/edge/InternalNetworkVisibilityTester.h"
#include "vyn/http/ConnectionInformation.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

// Order counts: the same two endpoints listed in reverse compare as different, so a mere
// reordering makes setDetectionParameters build a new tester and drop the stored record.
bool sameEndpoints(const std::vector<TcpEndpoint>& a, const std::vector<TcpEndpoint>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].host != b[i].host || a[i].port != b[i].port) {
            return false;
        }
    }
    return true;
}

ip::ConnectionInformationResult probeDirectly(const std::string& host, unsigned short port, int timeoutSeconds) {
    // The probe would take a time-out of zero as none at all, and a negative one as enormous: a tester given no time
    // tries nothing.
    if (timeoutSeconds <= 0) {
        return {ip::ConnectionInformationResult::ErrorInvalidParameter, ip::IpAddress::createIpAddress(""),
                ip::IpAddress::createIpAddress("")};
    }
    return ip::ConnectionInformation::buildConnectionInformationWithStaticPolicy(
               ip::IpFamilyPreferencePolicy::DUAL_STACK_POLICY)
        ->getConnectionInformationForHost(host, port, static_cast<unsigned long>(timeoutSeconds), true,
                                          ip::IpFamilyPreferencePolicy::PolicyValue::DUAL_STACK);
}

}  // namespace

// RFC 2606 keeps this name for examples: it never resolves to anything of anyone's.
const char* const DetectionParameters::kPlaceholderDomain = "placeholder.example.invalid";

// Quiet periods are in seconds but the delay between tests is in milliseconds, so 60 is a minute
// and 1000 a second.
DetectionParameters::DetectionParameters()
    : internalDomainName(kPlaceholderDomain),
      externalDomainName(kPlaceholderDomain),
      pollingStateQuietPeriod(60),
      confirmingStateRequiredTestCount(2),
      confirmingStateDelayBetweenTests(1000),
      monitoringStateQuietPeriod(10) {}

// A field left out here would make a change to it pass for a repeated start command, which
// setDetectionParameters ignores. The sensor is compared by identity, so two separate sensors for
// the same domain differ.
bool operator==(const DetectionParameters& a, const DetectionParameters& b) {
    return a.internalDomainName == b.internalDomainName && a.externalDomainName == b.externalDomainName &&
           sameEndpoints(a.serverEndpoints, b.serverEndpoints) &&
           a.pollingStateQuietPeriod == b.pollingStateQuietPeriod &&
           a.confirmingStateRequiredTestCount == b.confirmingStateRequiredTestCount &&
           a.confirmingStateDelayBetweenTests == b.confirmingStateDelayBetweenTests &&
           a.monitoringStateQuietPeriod == b.monitoringStateQuietPeriod &&
           a.enterpriseNetworkSensor == b.enterpriseNetworkSensor;
}

// The sensor takes part in the comparison but is not printed, so two sets that print alike may
// still be unequal. A comma follows each endpoint, the last one included.
std::ostream& operator<<(std::ostream& os, const DetectionParameters& parameters) {
    os << "InternalDomainName: " << vyn::log::pii(parameters.internalDomainName) << std::endl
       << "ExternalDomainName: " << vyn::log::pii(parameters.externalDomainName) << std::endl
       << "Polling State quiet period (sec): " << parameters.pollingStateQuietPeriod << std::endl
       << "Confirming State required test count: " << parameters.confirmingStateRequiredTestCount << std::endl
       << "Confirming State delay between tests (msec): " << parameters.confirmingStateDelayBetweenTests << std::endl
       << "Monitoring State quiet period (sec): " << parameters.monitoringStateQuietPeriod << std::endl
       << "Server endpoints: { ";
    for (const TcpEndpoint& endpoint : parameters.serverEndpoints) {
        os << endpoint << ", ";
    }
    return os << "}";
}

NetworkTester::~NetworkTester() = default;
EdgeTransitionDetectionController::~EdgeTransitionDetectionController() = default;
InternalConnectivityObserver::~InternalConnectivityObserver() = default;

// A time-out of zero or less is accepted here and takes effect in test(), which then answers false
// without trying to connect.
DirectConnectivityTester::DirectConnectivityTester(const TcpEndpoint& endpoint, int timeoutSeconds)
    : host_(endpoint.host), port_(endpoint.port), timeoutSeconds_(timeoutSeconds) {}

bool DirectConnectivityTester::test() {
    const ip::ConnectionInformationResult result = probeDirectly(host_, port_, timeoutSeconds_);
    VYN_LOG_DEBUG(kLogger) << "ConnectionInformationResult: " << result;
    return result.result == ip::ConnectionInformationResult::Success;
}

InternalNetworkVisibilityTester::InternalNetworkVisibilityTester(const std::string& domain,
                                                                 const std::vector<TcpEndpoint>& endpoints,
                                                                 std::shared_ptr<EnterpriseNetworkSensor> sensor)
    : record_{std::string(), endpoints}, domain_(domain), sensor_(std::move(sensor)) {
    // The member is checked because the parameter has been moved from. The fallback is not written
    // back to the detection parameters, so each tester built without a sensor gets its own.
    if (!sensor_) {
        VYN_LOG_WARNING(kLogger) << "EnterpriseNetworkSensor is NULL! Create a new one with strategy: "
                                    "FIND_ANY_INTERNAL_RECORD_WITH_LATCHING.";
        sensor_ = std::make_shared<EnterpriseNetworkSensor>(
            EnterpriseNetworkSensorStrategy::FindAnyInternalRecordWithLatching, domain_);
    }
}

bool InternalNetworkVisibilityTester::test() {
    if (!sensor_) {
        return false;  // a stand-in that did not replace test
    }
    ServiceRecord found;
    const bool visible = sensor_->evaluate(found);
    // The record is replaced whatever the answer, so the endpoints given to the constructor are
    // served only until the first evaluation. From then on readers get what the last one put into
    // a fresh record.
    record_.recordName = std::move(found.recordName);
    record_.endpoints = std::move(found.endpoints);
    return visible;
}

// Hands out a copy and does not probe, so a later test leaves a record already handed out
// unchanged.
ServiceRecord InternalNetworkVisibilityTester::getInternalServiceRecord() {
    return record_;
}

}  // namespace vyn::edge
