#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "vyn/common/Reactor.h"
#include "vyn/edge/EdgeInfrastructureEvent.h"
#include "vyn/edge/EdgeInfrastructureEventController.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// The reactor "Edge Infr Ctrl": marks failing edge servers, refetches the edge configuration at most once per
/// minimum period, and refetches when successful failovers come too often. All handling, with every call into the
/// global edge state, runs on the reactor's thread; a refetch blocks it for the length of the fetch.
class EdgeInfrastructureEventControllerImpl : public common::Reactor, public EdgeInfrastructureEventController {
public:
    VYN_EXPORT explicit EdgeInfrastructureEventControllerImpl(std::shared_ptr<GlobalEdgeState> globalEdgeState);
    ~EdgeInfrastructureEventControllerImpl() override;

    VYN_EXPORT void start();
    void stop() override;

    void setOnHold() override;
    void setActive() override;
    void enqueue(const common::Reactor::Event* event) override;

    common::Reactor::Event* createEdgeOauthExpiredEvent(const std::string& server) override;
    common::Reactor::Event* createEdgeAuthenticationRequiredEvent(const std::string& server) override;
    common::Reactor::Event* createEdgeConnectionFailedEvent(const std::string& server, bool clusterFailed) override;
    common::Reactor::Event* createEdgeUnresolvedHostEvent(const std::string& server, bool clusterFailed) override;
    common::Reactor::Event* createEdgeNextHopFailedEvent(const std::string& server) override;
    common::Reactor::Event* createEdgeInternalServerErrorEvent(const std::string& server) override;
    common::Reactor::Event* createEdgeServiceUnavailableEvent(const std::string& server) override;

    VYN_EXPORT void setFailoverMonitoringWindowsInSeconds(std::uint32_t seconds);
    VYN_EXPORT void setMinimumRefetchPeriodInSeconds(std::uint32_t seconds);

protected:
    void processEvent(const common::Reactor::Event* event) override;

private:
    void handle(const EdgeInfrastructureEvent& event);
    void handleOauthExpired();
    void handleEdgeConnectionFailedEvent(const EdgeConnectionFailedEvent* event);
    void handleEdgeUnresolvedHostEvent(const EdgeUnresolvedHostEvent* event);
    /// Marks the server failed, then refetches for a cluster failure or counts a successful failover.
    void handleServerFailure(const std::string& server, bool clusterFailed, int errorCode);
    void refetchEdgeConfigFromAvailableServers();
    void recordSuccessfulFailover();
    bool isSuccessfulFailoverHappeningTooFrequently();
    bool isTooSoonToCheckTheFailoverCount();
    std::uint32_t getNumSuccessfulFailoversInPreviousWindow();
    bool isWithinMinRefetchPeriod();

    // Reactor thread only (and stop, once that thread has ended).
    std::int64_t lastRefetchTime_ = 0;
    std::int64_t lastFailoverCountCheckTime_ = 0;
    std::deque<std::int64_t> successfulFailoverTimes_;

    std::atomic<std::uint32_t> minRefetchPeriod_{60};
    std::atomic<std::uint32_t> failoverMonitoringWindow_{90};
    const std::uint32_t threshold_ = 2;
    const std::shared_ptr<GlobalEdgeState> globalEdgeState_;
    std::atomic<bool> onHold_{false};
};

}  // namespace vyn::edge
