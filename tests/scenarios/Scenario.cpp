#include "scenarios/Scenario.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/netutils/GlobalEdgeStateController.h"
#include "vyn/netutils/GlobalInit.h"
#include "vyn/netutils/NetUtilsFactory.h"
#include "vyn/netutils/NetworkEventReporter.h"
#include "vyn/netutils/NetworkEventReporterObserver.h"
#include "vyn/platform/Logger.h"

namespace vyn::scenario {

using netutils::GlobalEdgeStateController;

HostCredentials::HostCredentials(std::string user, std::string password, std::string token)
    : user_(std::move(user)), password_(std::move(password)), token_(std::move(token)) {}

std::shared_ptr<edge::Credentials> HostCredentials::getCredentials() {
    std::lock_guard lock(mutex_);
    auto credentials = std::make_shared<edge::Credentials>(user_, password_, token_);
    if (!token_.empty()) {
        // A token that the sign-on service gave out just now, good for an hour.
        credentials->tokenExpiryTime = static_cast<std::int32_t>(std::time(nullptr) + 3600);
    }
    return credentials;
}

void HostCredentials::setVerifiedCredentials(std::shared_ptr<edge::Credentials>) {
    ++verified;
}

void HostCredentials::setUnverifiedCredentials(std::shared_ptr<edge::Credentials>) {
    ++unverified;
}

void HostCredentials::setPassword(const std::string& password) {
    std::lock_guard lock(mutex_);
    password_ = password;
}

void HostEars::onNetworkEvent(const std::string& eventName) {
    std::lock_guard lock(mutex_);
    names_.push_back(eventName);
}

void HostEars::onNetworkSensingEvent(const edge::NetworkSensingEvent& event) {
    std::lock_guard lock(mutex_);
    sensed_.push_back(event);
}

std::size_t HostEars::count(const std::string& eventName) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(names_.begin(), names_.end(), eventName));
}

std::vector<edge::NetworkSensingEvent> HostEars::sensed() const {
    std::lock_guard lock(mutex_);
    return sensed_;
}

void HostEars::forget() {
    std::lock_guard lock(mutex_);
    names_.clear();
    names_.shrink_to_fit();
    sensed_.clear();
    sensed_.shrink_to_fit();
}

Scenario::Scenario(bool inside) : enterprise(inside) {
    // VYN_SCENARIO_DEBUG=1 shows the library's debug log of a scenario.
    if (std::getenv("VYN_SCENARIO_DEBUG") != nullptr) {
        VYN::vynlogger::LogController::GetInstance().setLevel(VYN_LOG_LEVEL_DEBUG);
    }
    dns::setDnsSettings({{enterprise.nameServerAddress()}, enterprise.nameServerPort()});
    platform::PlatformSettings::setTrustFile(enterprise.trustFile());
    platform::PlatformSettings::setConfigDirectory(configDirectory.path().string());
    netutils::GlobalInit();
}

Scenario::~Scenario() {
    if (state) {
        state->getEdgeDetectionController()->unregisterNetworkSensingObserver(ears);
    }
    GlobalEdgeStateController::resetForTesting();
    GlobalEdgeStateController::clearCache();
}

std::shared_ptr<edge::GlobalEdgeState> Scenario::startEdge(std::shared_ptr<HostCredentials> hostCredentials) {
    credentials = hostCredentials ? std::move(hostCredentials)
                                  : std::make_shared<HostCredentials>(test::LoopbackEnterprise::kUser,
                                                                      test::LoopbackEnterprise::kPassword);
    netutils::NetworkEventReporterObserver::getInstance()->registerForNetworkEvents(ears);
    GlobalEdgeStateController::init(test::LoopbackEnterprise::kDomain, test::LoopbackEnterprise::kDomain, false, false);
    state = GlobalEdgeStateController::getGlobalEdgeState();
    state->setCredentialsManager(credentials);
    state->getEdgeDetectionController()->registerNetworkSensingObserver(ears);
    return state;
}

void Scenario::reportNetworkChange() {
    netutils::NetUtilsFactory().createNetworkEventReporter()->hintHostOsIpInterfaceChanged("scenario.networkChanged");
}

std::string Scenario::edgeOf(const http::Response& response) {
    const std::string via = response.getHeader("Via");
    const auto space = via.find(' ');
    return space == std::string::npos ? "" : via.substr(space + 1);
}

}  // namespace vyn::scenario
