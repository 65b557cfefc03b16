#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyn/common/Cookie.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/EdgeConfigParams.h"
#include "vyn/edge/EdgeConfigRequest.h"
#include "vyn/edge/EdgeService.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {

class EdgeSession;
class RecentlyUsedServers;

/// Asks the edge servers of a list for the configuration, one after the other, until one answers: it skips servers
/// that failed recently, reuses a server's recent answer for the user who obtained it, sends nothing with
/// credentials that a server refused, and remembers which servers failed. Safe on any thread; at most one request
/// is in flight in the process at a time, and `execute` blocks its caller for every request it sends.
///
/// Its lock is the server-attempt lock, third in the order on-hold, configuration, server attempt, visibility,
/// stores: a refresh runs the whole loop with the configuration lock held.
class EdgeConfigFetcher {
public:
    using Result = GlobalEdgeState::GetEdgeConfigurationResult;

    /// What one fetch needs of the state while it runs; nothing of it is kept.
    struct Context {
        EdgeConfigRequest& request;
        RecentlyUsedServers& store;
        /// Gives refresh requests the configuration they refresh.
        const EdgeSession& session;
        /// Whether to go on: false once an internal server is visible or the edge is not.
        std::function<bool()> edgeUsable;
        /// Hands the credentials of a request that a server answered (verified) or refused to the host.
        std::function<void(const std::string& userName, const SecureString& password, bool verified)> setCredentials;
        /// Adopts what a server answered: SUCCESS, or INTERNAL_ERROR to go on with the next server.
        std::function<Result::Result(const EdgeConfigParams& params, const EdgeConfig& config)> adopt;
    };

    struct Outcome {
        Result result;
        /// The last server handled was sent a request: only then are the observers told.
        bool sent = false;
    };

    /// One request for each usable location, in order. Only refresh requests carry the session cookie.
    static std::vector<EdgeConfigParams> buildEdgeConfigParams(const std::vector<EdgeServiceLocation>& locations,
                                                               const Credentials& credentials,
                                                               const std::set<std::string>& serviceNames,
                                                               const std::string& domain,
                                                               const common::Cookie& xAuthCookie, bool refresh,
                                                               bool fromRefresh);

    /// Walks `params` until a server's answer is adopted, the servers refuse the credentials or limit the rate, or
    /// the list or the edge visibility ends.
    Outcome execute(const std::vector<EdgeConfigParams>& params, const Context& context);

    /// Credentials a server refused may be sent again.
    void forgetFailedCredentials();

private:
    EdgeConfigRequest::Result attemptServer(EdgeConfigParams& params, EdgeConfig& config, std::string& body,
                                            const Context& context);
    /// Sends, or answers from what is remembered; fills `sent` when it sent.
    EdgeConfigRequest::Result handleServer(EdgeConfigParams& params, bool last, EdgeConfig& config, std::string& body,
                                           bool& sent, const Context& context) VYN_REQUIRES(serverAttemptMutex);
    bool refusedBefore(const EdgeConfigParams& params) const VYN_REQUIRES(serverAttemptMutex);
    bool mayReuseAnswerOf(const std::string& host, const std::string& userName, RecentlyUsedServers& store) const
        VYN_REQUIRES(serverAttemptMutex);

    mutable Mutex serverAttemptMutex;
    std::shared_ptr<Credentials> failedCredentials_ VYN_GUARDED_BY(serverAttemptMutex);
    /// The user part of the name each remembered answer was obtained for, by server.
    std::map<std::string, std::string> answerUsers_ VYN_GUARDED_BY(serverAttemptMutex);
};

}  // namespace vyn::edge
