#include "edge/state/EdgeConfigFetcher.h"

#include <optional>
#include <utility>

#include "edge/state/EdgeSession.h"
#include "edge/state/EdgeSessionChecks.h"
#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"
#include "vyn/edge/RecentlyUsedServers.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using RequestResult = EdgeConfigRequest::Result;
using FetchResult = GlobalEdgeState::GetEdgeConfigurationResult::Result;

FetchResult toFetchResult(RequestResult result) {
    switch (result) {
        case RequestResult::SUCCESS:
            return FetchResult::SUCCESS;
        case RequestResult::FAILED_TO_PARSE_RESPONSE:
            return FetchResult::INVALID_EDGE_CONFIGURATION;
        case RequestResult::CERTIFICATE_VALIDATION_ERROR:
            return FetchResult::EDGE_SERVER_CERTIFICATE_VALIDATION_ERROR;
        case RequestResult::SSL_CONNECTION_ERROR:
            return FetchResult::SSL_CONNECTION_ERROR;
        case RequestResult::AUTHENTICATION_FAILED:
            return FetchResult::EDGE_AUTHENTICATION_FAILED;
        case RequestResult::TOO_MANY_REQUESTS:
            return FetchResult::TOO_MANY_REQUESTS;
        default:
            return FetchResult::INTERNAL_ERROR;
    }
}

/// Failures that say the server itself is unusable for a while.
bool marksServerFailed(RequestResult result) {
    switch (result) {
        case RequestResult::CONNECTION_FAILED:
        case RequestResult::SSL_CONNECTION_ERROR:
        case RequestResult::FAILED_TO_RESOLVE_HOST:
        case RequestResult::UNSUCCESSFUL_RESPONSE:
        case RequestResult::TOO_MANY_REQUESTS:
            return true;
        default:
            return false;
    }
}

bool endsTheLoop(FetchResult result) {
    return result == FetchResult::EDGE_AUTHENTICATION_FAILED || result == FetchResult::TOO_MANY_REQUESTS;
}

}  // namespace

std::vector<EdgeConfigParams> EdgeConfigFetcher::buildEdgeConfigParams(
    const std::vector<EdgeServiceLocation>& locations, const Credentials& credentials,
    const std::set<std::string>& serviceNames, const std::string& domain, const common::Cookie& xAuthCookie,
    bool refresh, bool fromRefresh) {
    std::vector<EdgeConfigParams> params;
    for (const auto& location : locations) {
        if (location.host.empty() || location.tlsPort == 0) {
            VYN_LOG_WARNING(kLogger) << "Invalid EdgeServiceLocation, host: " << log::pii(location.host)
                                     << ", port: " << location.tlsPort;
            continue;
        }
        EdgeConfigParams& set = params.emplace_back();
        set.host = location.host;
        set.port = location.tlsPort;
        set.domain = domain;
        set.userName = credentials.userName;
        set.password = credentials.password;
        set.token = credentials.token;
        set.fromRefresh = fromRefresh;
        set.refresh = refresh;
        if (refresh) {
            set.xAuthCookie = xAuthCookie;
        }
        set.serviceNames.assign(serviceNames.begin(), serviceNames.end());
        VYN_LOG_DEBUG(kLogger) << "get_edge_" << (refresh ? "refresh" : "config")
                               << " request queued with host:" << log::pii(set.host)
                               << " and domain:" << log::pii(set.domain);
    }
    return params;
}

EdgeConfigFetcher::Outcome EdgeConfigFetcher::execute(const std::vector<EdgeConfigParams>& params,
                                                      const Context& context) {
    Outcome outcome{Result(EdgeConfig(), FetchResult::INTERNAL_ERROR), false};
    FetchResult& result = outcome.result.result;
    EdgeConfig config;
    std::string body;
    for (std::size_t next = 0; result != FetchResult::SUCCESS; ++next) {
        if (endsTheLoop(result) || next == params.size()) {
            VYN_LOG_WARNING(kLogger) << "Failed to retrieve EdgeConfig with error:" << result;
            outcome.result.edgeConfig = EdgeConfig();
            return outcome;
        }
        if (!context.edgeUsable()) {
            VYN_LOG_WARNING(kLogger) << "Failed to retrieve EdgeConfig as no edge visibility";
            outcome.result.edgeConfig = EdgeConfig();
            outcome.sent = false;
            return outcome;
        }
        EdgeConfigParams current = params[next];
        context.session.initConfigForEdgeConfigRequest(config, current.refresh);
        outcome.sent = false;
        const bool last = next + 1 == params.size();
        std::optional<RequestResult> answer;
        {
            VYN_LOG_DEBUG(kLogger) << "waiting on serverAttemptMutex";
            ScopedLock lock(serverAttemptMutex);
            if (context.store.isRecentlyFailed(current.host)) {
                VYN_LOG_INFO(kLogger) << "skipping recently failed host : " << log::pii(current.host);
                continue;
            }
            answer = handleServer(current, last, config, body, outcome.sent, context);
        }
        if (*answer == RequestResult::SUCCESS) {
            if (outcome.sent) {
                context.setCredentials(current.userName, current.password, true);
            }
            result = context.adopt(current, config);
            continue;
        }
        result = toFetchResult(*answer);
        if (*answer == RequestResult::AUTHENTICATION_FAILED) {
            context.setCredentials(current.userName, current.password, false);
            VYN_LOG_ERROR(kLogger) << "Edge Authentication has failed, will not attempt to failover to other servers";
        } else if (*answer == RequestResult::TOO_MANY_REQUESTS) {
            VYN_LOG_ERROR(kLogger) << "Edge Rate Limit hit, will not attempt to failover to other servers";
        } else {
            VYN_LOG_WARNING(kLogger) << "Warning, request failed with error: [" << result
                                     << "]. Attempting to failover.";
        }
    }
    outcome.result.edgeConfig = std::move(config);
    return outcome;
}

EdgeConfigRequest::Result EdgeConfigFetcher::handleServer(EdgeConfigParams& params, bool last, EdgeConfig& config,
                                                          std::string& body, bool& sent, const Context& context) {
    RequestResult answer;
    if (refusedBefore(params)) {
        VYN_LOG_INFO(kLogger) << "Credentials have failed to authenticate with Edge Server previously. "
                                 "get_edge_config request will not be sent.";
        answer = RequestResult::AUTHENTICATION_FAILED;
    } else if (mayReuseAnswerOf(params.host, params.userName, context.store)) {
        config = context.store.getEdgeConfig(params.host);
        answer = RequestResult::SUCCESS;
    } else {
        answer = attemptServer(params, config, body, context);
        sent = true;
        if (marksServerFailed(answer)) {
            if (last) {
                VYN_LOG_INFO(kLogger) << "server " << log::pii(params.host)
                                      << " failed, but is the last server on the list, so will not be added to the "
                                         "failed list";
            } else {
                context.store.addFailedServer(params.host, static_cast<int>(answer));
            }
        }
    }
    if (answer == RequestResult::AUTHENTICATION_FAILED && !params.refresh) {
        failedCredentials_ = std::make_shared<Credentials>(params.userName, params.password, params.token);
    }
    if (answer == RequestResult::SUCCESS) {
        failedCredentials_.reset();
        if (sent) {
            context.store.addSuccessfulServer(params.host, config, body);
            answerUsers_[params.host] = userPart(params.userName);
        }
    }
    return answer;
}

EdgeConfigRequest::Result EdgeConfigFetcher::attemptServer(EdgeConfigParams& params, EdgeConfig& config,
                                                           std::string& body, const Context& context) {
    VYN_LOG_INFO(kLogger) << "Attempting request with host name:" << log::pii(params.host) << ", port:" << params.port;
    const std::string fullName = params.userName;
    params.userName = userPart(fullName);
    RequestResult answer = context.request.execute(params, config, body);
    if (answer == RequestResult::AUTHENTICATION_FAILED && params.userName != fullName) {
        VYN_LOG_INFO(kLogger) << "Authentication Failed, trying longer form of credentials";
        params.userName = fullName;
        context.session.initConfigForEdgeConfigRequest(config, params.refresh);
        answer = context.request.execute(params, config, body);
    }
    return answer;
}

bool EdgeConfigFetcher::refusedBefore(const EdgeConfigParams& params) const {
    return failedCredentials_ &&
           Credentials(params.userName, params.password, params.token).isSameCredentials(*failedCredentials_);
}

bool EdgeConfigFetcher::mayReuseAnswerOf(const std::string& host, const std::string& userName,
                                         RecentlyUsedServers& store) const {
    if (!store.isRecentlySucceeded(host)) {
        return false;
    }
    // A remembered answer carries the session of whoever obtained it: it serves that user alone.
    const auto obtainedBy = answerUsers_.find(host);
    return obtainedBy == answerUsers_.end() || ascii::iequals(obtainedBy->second, userPart(userName));
}

void EdgeConfigFetcher::forgetFailedCredentials() {
    ScopedLock lock(serverAttemptMutex);
    failedCredentials_.reset();
}

}  // namespace vyn::edge
