#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "edge/model/EdgeCredentialsSetter.h"
#include "edge/state/AsyncEdgeConfigSource.h"
#include "edge/state/EdgeConfigFetcher.h"
#include "edge/state/EdgeRefreshTimer.h"
#include "edge/state/EdgeSession.h"
#include "edge/state/EdgeStateObservers.h"
#include "edge/state/EdgeVisibility.h"
#include "vyn/common/PolicyDriven.h"
#include "vyn/edge/CredentialsManager.h"
#include "vyn/edge/EdgeConfigRequest.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/edge/HalvicServerManager.h"
#include "vyn/edge/LUMOPolicyManager.h"
#include "vyn/edge/RecentlyUsedServers.h"
#include "vyn/framework/GuardedSharedPtr.h"
#include "vyn/framework/Mutex.h"
#include "vyn/platform/SystemMonitor.h"

namespace vyn::edge {

/// A configuration and how reading it went, with the configuration shared rather than copied.
struct SharedEdgeConfiguration {
    /// Never null; an empty configuration where the result is no success.
    std::shared_ptr<const EdgeConfig> config;
    GlobalEdgeState::GetEdgeConfigurationResult::Result result;
};

/// The process-wide global edge state: what is known of internal and edge visibility, the edge session with its
/// configuration and refresh timer, and the fetch of that configuration from the edge servers.
///
/// Always owned by a std::shared_ptr made by build(). Safe on any thread. Observers and asynchronous listeners are
/// called on threads of the shared pool, never with a lock of the state held; a queued task keeps the state
/// alive until it has run, except the asynchronous request and the refresh, which hold it weakly.
///
/// Locks, in the order in which they may be taken: on-hold, configuration (the session), server attempt (the
/// fetcher), visibility, the stores. A fetch blocks its caller for every request it sends, and a refresh holds
/// the configuration lock for its whole request; the getters the HTTP layer asks during a transfer
/// (connectivity, credentials, the edge domain, the host's managers) never wait for either, nor for stop() or
/// setEdgeDomain().
///
/// The state is active or on hold. stop() puts it on hold; setEdgeDomain() with a domain makes it active again.
/// While on hold it sends nothing and tells nobody, and its connectivity getters answer false.
class GlobalEdgeStateImpl : public GlobalEdgeState,
                            public VYNSystemMonitor::AppEventObserver,
                            public VYNSystemMonitor::PowerEventObserver,
                            public common::PolicyDriven,
                            public AsyncEdgeConfigSource,
                            public EdgeRefreshTarget,
                            public EdgeCredentialsSetter,
                            public std::enable_shared_from_this<GlobalEdgeStateImpl> {
    struct Token {};

public:
    /// A new, active state for `edgeDomain`. It loads the cached configuration files and registers for changes of
    /// the default policies; it fetches nothing and arms no timer. `shortDnsWait` makes a change in the order of
    /// the edge SRV records clear the cached configuration; `edgeOnlyMode` reports the edge usable even when it is
    /// not visible.
    static std::shared_ptr<GlobalEdgeStateImpl> build(std::shared_ptr<EdgeConfigRequest> edgeConfigRequest,
                                                      std::shared_ptr<EdgeDetectionController> edgeDetectionController,
                                                      const std::string& edgeDomain, bool shortDnsWait,
                                                      bool edgeOnlyMode);

    GlobalEdgeStateImpl(Token, std::shared_ptr<EdgeConfigRequest> edgeConfigRequest,
                        std::shared_ptr<EdgeDetectionController> edgeDetectionController, const std::string& edgeDomain,
                        bool shortDnsWait, bool edgeOnlyMode);
    /// Kills no timer itself: the session's refresh timer ends with the session.
    ~GlobalEdgeStateImpl() override;

    // Visibility, from the detection controller's delivery thread and from any thread asking.
    void onVisibilityChange(bool isInternalVisible, bool isEdgeVisible, bool isEdgeSrvRecordsOrderChanged) override;
    bool isEdgeConnectivityAvailable() override;
    bool isInternalConnectivityAvailable() override;
    void updateEdgeServiceRecords() override;

    void registerObserver(std::shared_ptr<GlobalEdgeStateObserver> observer) override;
    void unregisterObserver(std::shared_ptr<GlobalEdgeStateObserver> observer) override;

    // The configuration.
    std::shared_ptr<Credentials> getEdgeCredentials() override;
    GetEdgeConfigurationResult getEdgeConfiguration(const std::set<std::string>& serviceNames) override;
    GetEdgeConfigurationResult getEdgeConfiguration(bool useCached) override;
    /// getEdgeConfiguration(useCached), with the same checks, effects and log lines, but the configuration shared
    /// rather than copied: the rewriting of a request for the edge reads it twice.
    SharedEdgeConfiguration getSharedEdgeConfiguration(bool useCached);
    GetEdgeConfigurationResult getEdgeConfigurationAsync(
        const std::set<std::string>& serviceNames, std::uint32_t& requestId,
        std::shared_ptr<GetEdgeConfigurationListener> listener) override;
    GetEdgeConfigurationResult getEdgeConfigurationAsync(
        std::uint32_t& requestId, std::shared_ptr<GetEdgeConfigurationListener> listener) override;
    bool isEdgeConfigAvailable(bool includeCached) override;
    void setCachedEdgeConfig(const EdgeConfig& config) override;
    void addRecentlyFailedServer(const std::string& server, int errorCode) override;

    // Domain, removal and the end of the session. setEdgeDomain, removeEdgeConfig and terminateEdgeSession wait
    // for a running refresh.
    std::string getEdgeDomain() override;
    void setEdgeDomain(const std::string& domain, bool clearCachedConfigOnSrvOrderChange, bool edgeOnlyMode) override;
    void removeEdgeConfig() override;
    TerminateEdgeSessionResult terminateEdgeSession() override;

    // The replaceable links.
    std::shared_ptr<EdgeDetectionController> getEdgeDetectionController() override;
    void setEdgeConfigRequest(std::shared_ptr<EdgeConfigRequest> request) override;
    void setEdgeDetectionController(std::shared_ptr<EdgeDetectionController> controller) override;
    void setCredentialsManager(std::shared_ptr<CredentialsManager> manager) override;
    void setLUMOPolicyManager(std::shared_ptr<LUMOPolicyManager> manager) override;
    std::shared_ptr<LUMOPolicyManager> getLUMOPolicyManager() override;
    void setHalvicServerManager(std::shared_ptr<HalvicServerManager> manager) override;
    std::shared_ptr<HalvicServerManager> getHalvicServerManager() override;
    void stopIpInterfaceChangeMonitor() override;
    /// A null store is refused, with a warning: the state keeps the one it has.
    void setRecentlyUsedServers(std::shared_ptr<RecentlyUsedServers> recentlyUsedServers);

    /// Puts the state on hold: ends the edge session, and its refresh timer with it, without a request, once
    /// visibility has come in; leaves the detection controller, forgets refused credentials, visibility and the
    /// domain.
    void stop();
    /// When the first DNS answers are late: take the edge and the internal network as not visible for now.
    void setInitialVisibilityInfo();

    // The system monitor's events, on the monitor's thread. Each registration is made once.
    void registerForAppEvents();
    void registerForPowerEvents();
    void onAppEvent(VYNSystemMonitor::AppStateEventTypeEnum::AppEventType event) override;
    void onPowerEvent(VYNSystemMonitor::PowerEventTypeEnum::PowerEventType event) override;

    /// Changes what the armed refresh timer reports as its fire time, without re-arming it.
    void setRefreshTimerFireTime(std::int32_t fireTime);
    /// The fraction of the cookie's remaining life after which timers armed from now on fire, for every state.
    static void setTokenRefreshTimeRate(float rate);

    /// Renews the session cookie, or fetches anew once it has expired; on the shared pool, holding the
    /// configuration lock for the whole request.
    void refreshEdgeConfiguration() override;

    void setEdgeCredentials(const std::string& userName, const SecureString& password, bool verified) override;

    // For the tasks of the shared pool.
    bool isOnHold() override;
    void executeEdgeConfigRequest(GetEdgeConfigurationResult& result,
                                  const std::vector<EdgeConfigParams>& params) override;
    bool cleanUpWhenOnHold() override;
    void notifyObserversOfConfigAvailable();
    void notifyObserversOfConfigFailed(GetEdgeConfigurationResult::Result result);

private:
    /// Silences the observers for as long as it lives. Updates that overlap keep them silenced until the last ends,
    /// and one that throws gives them back their voice.
    class ObserversSilenced;

    void countVisibilityUpdate(int change);
    /// getEdgeConfiguration(serviceNames), with the configuration shared.
    SharedEdgeConfiguration sharedEdgeConfiguration(const std::set<std::string>& serviceNames);
    bool checkPrecondition(const std::set<std::string>& serviceNames, SharedEdgeConfiguration& out,
                           std::vector<EdgeConfigParams>& params);
    bool checkEdgeConfigRequestParams(GetEdgeConfigurationResult::Result& out, std::vector<EdgeConfigParams>& params,
                                      const std::set<std::string>& serviceNames, bool refresh, bool fromRefresh);
    bool isValidEdgeConfiguration(const std::set<std::string>& serviceNames, const std::string& parsedUserName);
    GetEdgeConfigurationResult::Result handleSuccessfulEdgeConfigResponse(const EdgeConfigParams& params,
                                                                          const EdgeConfig& config);
    void cleanUpTimer(bool fromRefresh);
    /// Asks the detection controller for visibility, registering with it first, unless visibility came in since
    /// the last stop.
    void askControllerIfNotReceived();
    /// The host's credentials; empty ones when it has none.
    std::shared_ptr<Credentials> currentCredentials();
    void queueNotification(bool available, GetEdgeConfigurationResult::Result result);
    std::shared_ptr<RecentlyUsedServers> store() const { return recentlyUsedServers_.load(); }
    std::shared_ptr<EdgeDetectionController> detectionController() const;
    /// Taken on the first registration for events and kept.
    std::shared_ptr<VYNSystemMonitor::SystemMonitor> systemMonitor();

    EdgeVisibility visibility_;
    EdgeSession session_;
    EdgeConfigFetcher fetcher_;
    EdgeStateObservers observers_;
    // The replaceable links: every read hands out a copy, so a caller keeps the object it read even when it is
    // replaced meanwhile, and no read waits for more than the copy.
    GuardedSharedPtr<EdgeConfigRequest> edgeConfigRequest_;
    GuardedSharedPtr<EdgeDetectionController> edgeDetectionController_;
    GuardedSharedPtr<CredentialsManager> credentialsManager_;
    GuardedSharedPtr<LUMOPolicyManager> lumoPolicyManager_;
    GuardedSharedPtr<HalvicServerManager> halvicServerManager_;
    /// Apart from the session, so that reading it never waits for a refresh.
    GuardedSharedPtr<const std::string> edgeDomain_;
    GuardedSharedPtr<RecentlyUsedServers> recentlyUsedServers_;

    /// Set while visibilityUpdates_ is above zero; read without a lock by the notifications.
    std::atomic<bool> abortObserverNotification_{false};
    Mutex visibilityUpdatesMutex_;
    int visibilityUpdates_ VYN_GUARDED_BY(visibilityUpdatesMutex_) = 0;
    /// Taken by stop() and setEdgeDomain() for their whole run; the on-hold clean-up only tries it, and then calls
    /// stop() with it held. It serialises those runs and guards no member: the flag below is atomic.
    Mutex onHoldMutex_ VYN_ACQUIRED_BEFORE(session_.mutex());
    std::atomic<bool> onHold_{false};
    std::atomic<bool> shortDnsWait_;
    std::atomic<bool> edgeOnlyMode_;
    std::shared_ptr<VYNSystemMonitor::SystemMonitor> systemMonitor_ VYN_GUARDED_BY(systemMonitorMutex_);
    Mutex systemMonitorMutex_;
};

}  // namespace vyn::edge
