#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "vyn/edge/EdgeConfig.h"
#include "vyn/edge/VisibilityChangeObserver.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

class CredentialsManager;
class EdgeConfigRequest;
class EdgeDetectionController;
class GetEdgeConfigurationListener;
class GlobalEdgeStateObserver;
class HalvicServerManager;
class LUMOPolicyManager;
struct Credentials;

/// The one process-wide object that knows whether the enterprise services are reachable directly or only
/// through the edge, holds the current edge configuration, and fetches, caches and refreshes it.
///
/// The host reaches it through the edge-state controller once that is initialised. It is used from the host's
/// threads, the shared pool, the detection controller's delivery thread, timer threads and the
/// infrastructure-event thread. Observers and listeners are told on threads of the shared pool, never with a lock
/// of the state held. The setters of the host's managers are meant for start-up; a getter answers the manager last
/// set, or an empty pointer.
///
/// What may block: a synchronous fetch blocks for every request it sends, and terminateEdgeSession for its one
/// request. A refresh of the session holds the configuration for its whole request, so the calls that read or
/// change the configuration (the fetches, isEdgeConfigAvailable, setEdgeDomain, removeEdgeConfig,
/// terminateEdgeSession) wait for it. The first connectivity question may wait for the detection controller's
/// first DNS answers. The connectivity getters, getEdgeCredentials, getEdgeDomain and the managers' getters wait for
/// no fetch or refresh, so the HTTP layer may ask them during a transfer.
class VYN_EXPORT GlobalEdgeState : public VisibilityChangeObserver {
public:
    /// A configuration and how fetching it went.
    struct VYN_EXPORT GetEdgeConfigurationResult {
        enum Result : std::uint32_t {
            SUCCESS = 0,
            EDGE_CONNECTIVITY_UNAVAILABLE = 1,  ///< no edge visibility, or the state is on hold
            SERVICE_NAME_UNAVAILABLE = 2,
            EDGE_SERVER_CONNECTION_PARAMS_UNAVAILABLE = 3,  ///< no usable edge server
            EDGE_AUTHENTICATION_FAILED = 4,
            EDGE_SERVER_CERTIFICATE_VALIDATION_ERROR = 5,
            INVALID_EDGE_CONFIGURATION = 6,  ///< the answer failed to parse
            INTERNAL_ERROR = 7,
            REQUEST_SUBMITTED = 8,  ///< an asynchronous request was queued
            INVALID_ARGUMENT = 9,
            CREDENTIALS_NOT_SET = 10,
            SSL_CONNECTION_ERROR = 11,
            TOO_MANY_REQUESTS = 12,
        };

        GetEdgeConfigurationResult(const EdgeConfig& edgeConfig, Result result)
            : edgeConfig(edgeConfig), result(result) {}

        EdgeConfig edgeConfig;
        Result result;
    };

    /// How ending the edge session went.
    struct VYN_EXPORT TerminateEdgeSessionResult {
        enum Result : std::uint32_t {
            SUCCESS = 0,
            INVALID_CREDENTIALS = 1,
            EDGE_CONNECTIVITY_UNAVAILABLE = 2,
            NO_EDGE_CONFIGURATION = 3,  ///< nothing to end; printed as an unexpected value
            UNKNOWN_ERROR = 4,
        };

        explicit TerminateEdgeSessionResult(Result result = UNKNOWN_ERROR) : result(result) {}

        Result result;
    };

    GlobalEdgeState() = default;
    ~GlobalEdgeState() override;

    /// The edge can be used, after the edge-capability policy; always in edge-only mode; never while on hold.
    virtual bool isEdgeConnectivityAvailable() = 0;
    /// The enterprise network is reachable directly; never while on hold.
    virtual bool isInternalConnectivityAvailable() = 0;
    virtual void registerObserver(std::shared_ptr<GlobalEdgeStateObserver> observer) = 0;
    virtual void unregisterObserver(std::shared_ptr<GlobalEdgeStateObserver> observer) = 0;
    virtual std::shared_ptr<Credentials> getEdgeCredentials() = 0;
    /// Fetches when needed; blocks for the whole fetch.
    virtual GetEdgeConfigurationResult getEdgeConfiguration(const std::set<std::string>& serviceNames) = 0;
    /// With `useCached`, answers from the cached configuration and fetches again in the background.
    virtual GetEdgeConfigurationResult getEdgeConfiguration(bool useCached) = 0;
    /// Queues the fetch; the listener hears on the shared pool, with the id written to `requestId`.
    virtual GetEdgeConfigurationResult getEdgeConfigurationAsync(
        const std::set<std::string>& serviceNames, std::uint32_t& requestId,
        std::shared_ptr<GetEdgeConfigurationListener> listener) = 0;
    virtual GetEdgeConfigurationResult getEdgeConfigurationAsync(
        std::uint32_t& requestId, std::shared_ptr<GetEdgeConfigurationListener> listener) = 0;
    virtual std::string getEdgeDomain() = 0;
    virtual void setEdgeDomain(const std::string& domain, bool clearCachedConfigOnSrvOrderChange,
                               bool edgeOnlyMode) = 0;
    virtual void removeEdgeConfig() = 0;
    virtual TerminateEdgeSessionResult terminateEdgeSession() = 0;
    virtual std::shared_ptr<EdgeDetectionController> getEdgeDetectionController() = 0;
    virtual void setEdgeConfigRequest(std::shared_ptr<EdgeConfigRequest> request) = 0;
    virtual void setEdgeDetectionController(std::shared_ptr<EdgeDetectionController> controller) = 0;
    virtual void setCredentialsManager(std::shared_ptr<CredentialsManager> manager) = 0;
    virtual void setLUMOPolicyManager(std::shared_ptr<LUMOPolicyManager> manager) = 0;
    virtual std::shared_ptr<LUMOPolicyManager> getLUMOPolicyManager() = 0;
    /// Remembers a failed edge server for a while, unless it is the last of the edge SRV records.
    virtual void addRecentlyFailedServer(const std::string& server, int errorCode) = 0;
    virtual bool isEdgeConfigAvailable(bool includeCached) = 0;
    virtual void setCachedEdgeConfig(const EdgeConfig& config) = 0;
    virtual void updateEdgeServiceRecords() = 0;
    virtual void setHalvicServerManager(std::shared_ptr<HalvicServerManager> manager) = 0;
    virtual std::shared_ptr<HalvicServerManager> getHalvicServerManager() = 0;
    virtual void stopIpInterfaceChangeMonitor() = 0;
};

/// Write the enumerator's name, or "Unexpected value (n)".
VYN_EXPORT std::ostream& operator<<(std::ostream& os,
                                    const GlobalEdgeState::GetEdgeConfigurationResult::Result& result);
VYN_EXPORT std::ostream& operator<<(std::ostream& os,
                                    const GlobalEdgeState::TerminateEdgeSessionResult::Result& result);

}  // namespace vyn::edge
