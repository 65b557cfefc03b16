#include "edge/infrastructure/EdgeInfrastructureEventControllerImpl.h"

#include <chrono>
#include <stdexcept>

#include "edge/model/EdgeCredentialsSetter.h"
#include "platform/logger/Log.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/EdgeConfigRequest.h"
#include "vyn/framework/Clock.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::wallNow().time_since_epoch()).count();
}

// Seconds since `since`, cut to 32 bits, within `period`. A time of 0 (never) and a clock set back both come out
// as a large number, so as "not within".
bool within(std::int64_t since, std::uint32_t period, const char* what) {
    const auto elapsed = static_cast<std::uint32_t>(now() - since);
    const bool result = elapsed <= period;
    VYN_LOG_DEBUG(kLogger) << "result: " << result << " num seconds since last " << what << ": " << elapsed;
    return result;
}

}  // namespace

EdgeInfrastructureEventControllerImpl::EdgeInfrastructureEventControllerImpl(
    std::shared_ptr<GlobalEdgeState> globalEdgeState)
    : Reactor("Edge Infr Ctrl"), globalEdgeState_(std::move(globalEdgeState)) {}

EdgeInfrastructureEventControllerImpl::~EdgeInfrastructureEventControllerImpl() {
    stop();
}

void EdgeInfrastructureEventControllerImpl::start() {
    VYN_LOG_DEBUG(kLogger) << "start EdgeInfrastructureEventController";
    startServingThread();
}

void EdgeInfrastructureEventControllerImpl::stop() {
    VYN_LOG_DEBUG(kLogger) << "stop EdgeInfrastructureEventController";
    Reactor::stop();
    lastRefetchTime_ = 0;
    lastFailoverCountCheckTime_ = 0;
}

void EdgeInfrastructureEventControllerImpl::setOnHold() {
    onHold_ = true;
}

void EdgeInfrastructureEventControllerImpl::setActive() {
    onHold_ = false;
}

void EdgeInfrastructureEventControllerImpl::enqueue(const common::Reactor::Event* event) {
    if (event) {
        VYN_LOG_DEBUG(kLogger) << "enqueue event: " << event->toString();
    }
    enqueueBase(event);
}

common::Reactor::Event* EdgeInfrastructureEventControllerImpl::createEdgeOauthExpiredEvent(const std::string& server) {
    return new EdgeOauthExpiredEvent(server);
}

common::Reactor::Event* EdgeInfrastructureEventControllerImpl::createEdgeAuthenticationRequiredEvent(
    const std::string& server) {
    return new EdgeAuthenticationRequiredEvent(server);
}

common::Reactor::Event* EdgeInfrastructureEventControllerImpl::createEdgeConnectionFailedEvent(
    const std::string& server, bool clusterFailed) {
    return new EdgeConnectionFailedEvent(server, clusterFailed);
}

common::Reactor::Event* EdgeInfrastructureEventControllerImpl::createEdgeUnresolvedHostEvent(const std::string& server,
                                                                                             bool clusterFailed) {
    return new EdgeUnresolvedHostEvent(server, clusterFailed);
}

common::Reactor::Event* EdgeInfrastructureEventControllerImpl::createEdgeNextHopFailedEvent(const std::string& server) {
    return new EdgeNextHopFailedEvent(server);
}

common::Reactor::Event* EdgeInfrastructureEventControllerImpl::createEdgeInternalServerErrorEvent(
    const std::string& server) {
    return new EdgeInternalServerErrorEvent(server);
}

common::Reactor::Event* EdgeInfrastructureEventControllerImpl::createEdgeServiceUnavailableEvent(
    const std::string& server) {
    return new EdgeServiceUnavailableEvent(server);
}

void EdgeInfrastructureEventControllerImpl::setFailoverMonitoringWindowsInSeconds(std::uint32_t seconds) {
    VYN_LOG_DEBUG(kLogger) << "setting failoverMonitoringWindow to: " << seconds << " seconds";
    failoverMonitoringWindow_ = seconds;
}

void EdgeInfrastructureEventControllerImpl::setMinimumRefetchPeriodInSeconds(std::uint32_t seconds) {
    VYN_LOG_DEBUG(kLogger) << "setting minRefetchPeriod to: " << seconds << " seconds";
    minRefetchPeriod_ = seconds;
}

void EdgeInfrastructureEventControllerImpl::processEvent(const common::Reactor::Event* event) {
    std::unique_ptr<const common::Reactor::Event> owned(event);
    if (onHold_) {
        VYN_LOG_DEBUG(kLogger) << "Current state of EdgeInfrastructureEventController is onHold - ignoring events.";
        return;
    }
    VYN_LOG_INFO(kLogger) << "EdgeInfrastructureEventController processing Event: " << event->toString();
    const auto* edgeEvent = dynamic_cast<const EdgeInfrastructureEvent*>(event);
    if (!edgeEvent) {
        throw std::logic_error("Reactor::Event object received is not a EdgeInfrastructureEvent.");
    }
    handle(*edgeEvent);
    owned.reset();
    VYN_LOG_DEBUG(kLogger) << "finished processing event";
}

void EdgeInfrastructureEventControllerImpl::handle(const EdgeInfrastructureEvent& event) {
    const std::string label = event.label;
    if (label == "EdgeOauthExpired") {
        handleOauthExpired();
    } else if (label == "EdgeAuthenticationRequired") {
        refetchEdgeConfigFromAvailableServers();
    } else if (label == "EdgeConnectionFailed") {
        handleEdgeConnectionFailedEvent(dynamic_cast<const EdgeConnectionFailedEvent*>(&event));
    } else if (label == "EdgeNextHopFailed" || label == "EdgeInternalServerErrorEvent" ||
               label == "EdgeServiceUnavailableEvent") {
        VYN_LOG_ERROR(kLogger) << "Because of event " << label << " attempting to refresh edge config.";
        globalEdgeState_->addRecentlyFailedServer(event.server, EdgeConfigRequest::UNSUCCESSFUL_RESPONSE);
        refetchEdgeConfigFromAvailableServers();
    } else if (label == "EdgeUnresolvedHost") {
        handleEdgeUnresolvedHostEvent(dynamic_cast<const EdgeUnresolvedHostEvent*>(&event));
    } else {
        VYN_LOG_WARNING(kLogger) << "unknown label: " << label;
    }
}

// The host hears the credentials again, as unverified, so that it asks the user anew.
void EdgeInfrastructureEventControllerImpl::handleOauthExpired() {
    auto* setter = dynamic_cast<EdgeCredentialsSetter*>(globalEdgeState_.get());
    if (!setter) {
        return;
    }
    auto credentials = globalEdgeState_->getEdgeCredentials();
    if (!credentials) {
        return;
    }
    setter->setEdgeCredentials(credentials->userName, credentials->password, false);
}

void EdgeInfrastructureEventControllerImpl::handleEdgeConnectionFailedEvent(const EdgeConnectionFailedEvent* event) {
    if (!event) {
        VYN_LOG_ERROR(kLogger) << "EdgeConnectionFailed event is null";
        return;
    }
    handleServerFailure(event->server, event->clusterFailed, EdgeConfigRequest::CONNECTION_FAILED);
}

void EdgeInfrastructureEventControllerImpl::handleEdgeUnresolvedHostEvent(const EdgeUnresolvedHostEvent* event) {
    if (!event) {
        VYN_LOG_ERROR(kLogger) << "EdgeUnresolvedHostEvent event is null";
        return;
    }
    handleServerFailure(event->server, event->clusterFailed, EdgeConfigRequest::FAILED_TO_RESOLVE_HOST);
}

void EdgeInfrastructureEventControllerImpl::handleServerFailure(const std::string& server, bool clusterFailed,
                                                                int errorCode) {
    VYN_LOG_DEBUG(kLogger) << "clusterFailed: " << clusterFailed;
    globalEdgeState_->addRecentlyFailedServer(server, errorCode);
    if (clusterFailed) {
        refetchEdgeConfigFromAvailableServers();
    } else {
        recordSuccessfulFailover();
    }
}

void EdgeInfrastructureEventControllerImpl::refetchEdgeConfigFromAvailableServers() {
    if (isWithinMinRefetchPeriod()) {
        VYN_LOG_DEBUG(kLogger) << "refetch done within " << minRefetchPeriod_.load() << " sec, ignoring this request";
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "about to re-fetch the edge configuration";
    // The period starts before the fetch, so that a failed fetch waits it out too.
    lastRefetchTime_ = now();
    globalEdgeState_->removeEdgeConfig();
    const auto result = globalEdgeState_->getEdgeConfiguration(true);
    VYN_LOG_INFO(kLogger) << "Edge Configuration Result: " << result.result;
}

void EdgeInfrastructureEventControllerImpl::recordSuccessfulFailover() {
    successfulFailoverTimes_.push_back(now());
    if (isSuccessfulFailoverHappeningTooFrequently()) {
        refetchEdgeConfigFromAvailableServers();
    }
}

bool EdgeInfrastructureEventControllerImpl::isSuccessfulFailoverHappeningTooFrequently() {
    if (isTooSoonToCheckTheFailoverCount()) {
        VYN_LOG_DEBUG(kLogger) << "too soon since last check of failover count, returning false";
        return false;
    }
    lastFailoverCountCheckTime_ = now();
    const std::uint32_t count = getNumSuccessfulFailoversInPreviousWindow();
    VYN_LOG_DEBUG(kLogger) << "threshold : " << threshold_;
    return count > threshold_;
}

bool EdgeInfrastructureEventControllerImpl::isTooSoonToCheckTheFailoverCount() {
    return within(lastFailoverCountCheckTime_, failoverMonitoringWindow_, "check");
}

std::uint32_t EdgeInfrastructureEventControllerImpl::getNumSuccessfulFailoversInPreviousWindow() {
    const std::uint32_t window = failoverMonitoringWindow_;
    const std::int64_t startOfWindow = now() - window;
    VYN_LOG_DEBUG(kLogger) << "startOfWindow: " << startOfWindow;
    std::uint32_t count = 0;
    while (!successfulFailoverTimes_.empty()) {
        const std::int64_t time = successfulFailoverTimes_.front();
        successfulFailoverTimes_.pop_front();
        if (time >= startOfWindow) {
            ++count;
            VYN_LOG_DEBUG(kLogger) << "found timestamp in window: " << time;
        } else {
            VYN_LOG_DEBUG(kLogger) << "timestamp is outside window: " << time;
        }
    }
    VYN_LOG_DEBUG(kLogger) << "number of successful failovers in last " << window << " seconds is : " << count;
    return count;
}

bool EdgeInfrastructureEventControllerImpl::isWithinMinRefetchPeriod() {
    return within(lastRefetchTime_, minRefetchPeriod_, "refetch");
}

}  // namespace vyn::edge
