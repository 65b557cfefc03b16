#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "edge/state/EdgeRefreshTimer.h"
#include "vyn/common/Cookie.h"
#include "vyn/edge/EdgeConfig.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {

class RecentlyUsedServers;

/// The edge session: the configuration a server returned (held as a shared value that is never changed, so that
/// readers copy it only at the public boundary), its session cookie, the server and the user that obtained it, and
/// the service names asked for and received, and the refresh timer that renews its cookie. Safe on any thread.
///
/// The refresh timer belongs to the session: marking the session unavailable or clearing it ends the timer, so
/// that no road out of a session leaves a refresh of it to come.
///
/// Its lock is the state's configuration lock, second in the order on-hold, configuration, server attempt,
/// visibility, stores; the refresh timer's own lock comes after it. It is re-entrant: a fetch or refresh holds it
/// for its whole request (lock()) while the calls below take it again.
class EdgeSession {
public:
    /// What the state knows around the session when its configuration is checked for reuse. The two questions
    /// are asked only when the rules before them have passed, as each logs its answer.
    struct Validity {
        bool hostIsCurrentEdgeServer = false;  ///< the serving host is among the current edge SRV records
        std::function<bool()> tokenSet;
        /// Asked only for a session without token: a refresh timer is held and its fire time has passed.
        std::function<bool()> refreshTimerExpired;
    };

    Mutex& mutex() const VYN_RETURN_CAPABILITY(edgeConfigMutex_) { return edgeConfigMutex_; }

    /// Keeps what `host`:`port` returned for `userName` (the user part of the name that fetched it). A login by
    /// token keeps the session cookie it had (`takeXAuthCookie` false).
    void store(std::shared_ptr<const EdgeConfig> config, const std::string& host, std::uint32_t port,
               const std::string& userName, bool takeXAuthCookie = true);
    /// The next request fetches anew; the configuration itself stays for a refresh to start from. Ends the refresh
    /// timer.
    void markUnavailable();
    /// Forgets the configuration, its cookie, server, user and services, and ends the refresh timer.
    void clear();

    /// The timer that renews this session's cookie; its own calls take no lock of the session.
    EdgeRefreshScheduler& refreshTimer() { return refreshTimer_; }

    /// Never null.
    std::shared_ptr<const EdgeConfig> config() const;
    bool isEdgeConfigAvailable() const;
    /// Also true when only the store holds a cached configuration.
    bool isEdgeConfigAvailable(bool includeCached, RecentlyUsedServers& store) const;
    common::Cookie xAuthCookie() const;
    std::string configServerHost() const;
    std::uint32_t configServerPort() const;

    void setRequestedServices(std::set<std::string> services);
    std::set<std::string> requestedServices() const;
    /// No names requested, or every one received.
    bool availableConfigurationSatisfiesRequest(const std::set<std::string>& requested) const;

    /// A refresh starts from the configuration it refreshes; a full request from nothing.
    void initConfigForEdgeConfigRequest(EdgeConfig& out, bool refresh) const;

    /// Whether the held configuration may be handed out for `requested` to `parsedUserName`. A refusal for a
    /// reason other than no configuration or an unknown host also forgets the store's successful servers, so
    /// that the next fetch asks a server again.
    bool isValidEdgeConfiguration(const std::set<std::string>& requested, const std::string& parsedUserName,
                                  const Validity& validity, RecentlyUsedServers& store) const;

    /// Set by a removal while no refresh timer exists; a refresh that then succeeds removes what it stored.
    bool abortRefresh() const;
    void setAbortRefresh(bool abort);

private:
    mutable Mutex edgeConfigMutex_;
    bool edgeConfigAvailable_ VYN_GUARDED_BY(edgeConfigMutex_) = false;
    std::shared_ptr<const EdgeConfig> edgeConfig_ VYN_GUARDED_BY(edgeConfigMutex_) =
        std::make_shared<const EdgeConfig>();
    common::Cookie xAuthCookie_ VYN_GUARDED_BY(edgeConfigMutex_);
    std::string configServerHost_ VYN_GUARDED_BY(edgeConfigMutex_);
    std::uint32_t configServerPort_ VYN_GUARDED_BY(edgeConfigMutex_) = 0;
    std::set<std::string> requestedServices_ VYN_GUARDED_BY(edgeConfigMutex_);
    std::set<std::string> retrievedServices_ VYN_GUARDED_BY(edgeConfigMutex_);
    std::string configUserName_ VYN_GUARDED_BY(edgeConfigMutex_);
    bool abortRefresh_ VYN_GUARDED_BY(edgeConfigMutex_) = false;
    EdgeRefreshScheduler refreshTimer_;
};

}  // namespace vyn::edge
