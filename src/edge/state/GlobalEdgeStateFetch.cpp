// The global edge state's ways to the configuration: the checks before a fetch, the fetch itself, the adoption of
// an answer and the refresh of the session.

#include <utility>

#include "edge/model/XAuthCookie.h"
#include "edge/state/AsyncGetEdgeConfigTask.h"
#include "edge/state/EdgeSessionChecks.h"
#include "edge/state/GlobalEdgeStateImpl.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeServiceRecordData.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Result = GlobalEdgeState::GetEdgeConfigurationResult;

/// The only service the first fetch asks for while no configuration is held.
constexpr const char* kDefaultServiceName = "_tarvo-zdv";

constexpr const char* kOnHoldMessage =
    "Current State of GlobalEdgeState is onHold - getEdgeConfiguration will return EDGE_CONNECTIVITY_UNAVAILABLE.";

const std::set<std::string>& noServices() {
    static const auto* none = new std::set<std::string>();
    return *none;
}

const std::shared_ptr<const EdgeConfig>& noConfig() {
    static const auto* none = new std::shared_ptr<const EdgeConfig>(std::make_shared<const EdgeConfig>());
    return *none;
}

SharedEdgeConfiguration failure(Result::Result result) {
    return {noConfig(), result};
}

SharedEdgeConfiguration onHoldResult() {
    VYN_LOG_DEBUG(kLogger) << kOnHoldMessage;
    return failure(Result::EDGE_CONNECTIVITY_UNAVAILABLE);
}

Result copied(const SharedEdgeConfiguration& shared) {
    return {*shared.config, shared.result};
}

std::int32_t nowSeconds() {
    return static_cast<std::int32_t>(QIVCoreUtils::TimeUtils::getCurrentTimeInSeconds());
}

}  // namespace

std::shared_ptr<Credentials> GlobalEdgeStateImpl::currentCredentials() {
    auto credentials = getEdgeCredentials();
    return credentials ? credentials : std::make_shared<Credentials>();
}

Result GlobalEdgeStateImpl::getEdgeConfiguration(const std::set<std::string>& serviceNames) {
    return copied(sharedEdgeConfiguration(serviceNames));
}

SharedEdgeConfiguration GlobalEdgeStateImpl::sharedEdgeConfiguration(const std::set<std::string>& serviceNames) {
    SharedEdgeConfiguration result = failure(Result::INTERNAL_ERROR);
    if (onHold_) {
        return onHoldResult();
    }
    std::vector<EdgeConfigParams> params;
    if (!checkPrecondition(serviceNames, result, params)) {
        return result;
    }
    Result fetched(EdgeConfig(), Result::INTERNAL_ERROR);
    executeEdgeConfigRequest(fetched, params);
    if (cleanUpWhenOnHold()) {
        return onHoldResult();
    }
    return {std::make_shared<const EdgeConfig>(std::move(fetched.edgeConfig)), fetched.result};
}

Result GlobalEdgeStateImpl::getEdgeConfiguration(bool useCached) {
    return copied(getSharedEdgeConfiguration(useCached));
}

SharedEdgeConfiguration GlobalEdgeStateImpl::getSharedEdgeConfiguration(bool useCached) {
    if (!useCached) {
        VYN_LOG_DEBUG(kLogger) << "Don't use cached edge config, get edge config from server";
        return sharedEdgeConfiguration(noServices());
    }
    EdgeConfig cached;
    if (!store()->getCachedEdgeConfig(cached)) {
        VYN_LOG_DEBUG(kLogger) << "No cached edge config, get edge config from server";
        return sharedEdgeConfiguration(noServices());
    }
    const auto credentials = currentCredentials();
    if (isEdgeConfigExpired(cached) && isUsernameSet(credentials) && isPasswordSet(credentials)) {
        VYN_LOG_WARNING(kLogger) << "Cached xAuthCookie has expired, will NOT use cached edge config.";
        return sharedEdgeConfiguration(noServices());
    }
    // The file answers now; the servers are asked in the background, and the observers hear how that went.
    QIVCoreUtils::ThreadUtils::runInThreadPool(makeTask(
        "GetEdgeConfigurationAsync", [self = shared_from_this()] { self->sharedEdgeConfiguration(noServices()); }));
    VYN_LOG_DEBUG(kLogger) << "Use cached edge config, get edge config from cached file";
    return {std::make_shared<const EdgeConfig>(std::move(cached)), Result::SUCCESS};
}

Result GlobalEdgeStateImpl::getEdgeConfigurationAsync(const std::set<std::string>& serviceNames,
                                                      std::uint32_t& requestId,
                                                      std::shared_ptr<GetEdgeConfigurationListener> listener) {
    requestId = 0;
    if (!listener) {
        VYN_LOG_ERROR(kLogger) << "Invalid listener passed into the getEdgeConfigurationAsync.";
        return {EdgeConfig(), Result::INVALID_ARGUMENT};
    }
    if (onHold_) {
        return copied(onHoldResult());
    }
    SharedEdgeConfiguration result = failure(Result::INTERNAL_ERROR);
    std::vector<EdgeConfigParams> params;
    if (!checkPrecondition(serviceNames, result, params)) {
        return copied(result);
    }
    auto task = std::make_shared<AsyncGetEdgeConfigTask>(params, std::move(listener),
                                                         std::weak_ptr<AsyncEdgeConfigSource>(shared_from_this()));
    requestId = task->getTaskId();
    VYN_LOG_DEBUG(kLogger) << "Enqueue an AsyncGetEdgeConfigTask to threadPool with ID: " << requestId;
    QIVCoreUtils::ThreadUtils::runInThreadPool(std::move(task));
    if (cleanUpWhenOnHold()) {
        return copied(onHoldResult());
    }
    return {EdgeConfig(), Result::REQUEST_SUBMITTED};
}

Result GlobalEdgeStateImpl::getEdgeConfigurationAsync(std::uint32_t& requestId,
                                                      std::shared_ptr<GetEdgeConfigurationListener> listener) {
    return getEdgeConfigurationAsync(noServices(), requestId, std::move(listener));
}

bool GlobalEdgeStateImpl::checkPrecondition(const std::set<std::string>& serviceNames, SharedEdgeConfiguration& out,
                                            std::vector<EdgeConfigParams>& params) {
    askControllerIfNotReceived();
    VYN_LOG_DEBUG(kLogger) << "Acquired scoped lock (visibilityMutex_)";
    if (!visibility_.isEdgeVisible()) {
        VYN_LOG_WARNING(kLogger) << "Edge Connectivity Unavailable";
        out = failure(Result::EDGE_CONNECTIVITY_UNAVAILABLE);
        return false;
    }
    if (const auto manager = credentialsManager_.load(); manager && !manager->isInitialized()) {
        VYN_LOG_WARNING(kLogger) << "Edge is not fully initialized";
    }
    const auto credentials = currentCredentials();
    const bool tokenSet = !credentials->token.isEmpty();
    if (credentials->userName.empty() && !tokenSet) {
        VYN_LOG_WARNING(kLogger) << "Edge Username not available!";
        out = failure(Result::CREDENTIALS_NOT_SET);
        return false;
    }
    if (credentials->authenticateError) {
        VYN_LOG_WARNING(kLogger) << "Edge Credentials authenticate error";
        out = failure(Result::EDGE_AUTHENTICATION_FAILED);
        return false;
    }
    if (tokenSet && (isOAuthTokenUnverified(credentials) || isOAuthTokenExpired(credentials))) {
        VYN_LOG_WARNING(kLogger) << "Edge SSO token is unverified or expired!";
        out = failure(Result::EDGE_AUTHENTICATION_FAILED);
        if (credentials->tokenVerified) {
            VYN_LOG_INFO(kLogger) << "Set Edge SSO token is as unverified";
            setEdgeCredentials(credentials->userName, credentials->password, false);
        }
        return false;
    }
    const std::string parsedUserName = userPart(credentials->userName);

    ScopedLock lock(session_.mutex());
    VYN_LOG_DEBUG(kLogger) << "Acquired lock (edgeConfigMutex_)";
    if (isValidEdgeConfiguration(serviceNames, parsedUserName)) {
        out = {session_.config(), Result::SUCCESS};
        return false;
    }
    VYN_LOG_INFO(kLogger) << "No valid edge configuration can be returned. A new request have to be executed";
    session_.setRequestedServices(session_.isEdgeConfigAvailable() ? serviceNames
                                                                   : std::set<std::string>{kDefaultServiceName});
    if (session_.refreshTimer().timer()) {
        VYN_LOG_INFO(kLogger) << "Killing the actual EdgeRefreshTimer";
    }
    // Ends the session's refresh timer with it.
    session_.markUnavailable();
    Result::Result checked = Result::INTERNAL_ERROR;
    if (checkEdgeConfigRequestParams(checked, params, session_.requestedServices(), false, false)) {
        return true;
    }
    out = failure(checked);
    VYN_LOG_WARNING(kLogger) << "Failed to configure EdgeConfigRequest parameters.";
    return false;
}

bool GlobalEdgeStateImpl::isValidEdgeConfiguration(const std::set<std::string>& serviceNames,
                                                   const std::string& parsedUserName) {
    EdgeSession::Validity validity;
    validity.hostIsCurrentEdgeServer = visibility_.isEdgeServer(session_.configServerHost());
    validity.tokenSet = [this] { return isOAuthTokenSet(currentCredentials()); };
    validity.refreshTimerExpired = [this] {
        const auto timer = session_.refreshTimer().timer();
        return timer && isRefreshTimerExpired(timer->fireTime());
    };
    return session_.isValidEdgeConfiguration(serviceNames, parsedUserName, validity, *store());
}

bool GlobalEdgeStateImpl::checkEdgeConfigRequestParams(Result::Result& out, std::vector<EdgeConfigParams>& params,
                                                       const std::set<std::string>& serviceNames, bool refresh,
                                                       bool fromRefresh) {
    if (onHold_) {
        VYN_LOG_DEBUG(kLogger)
            << "Current State of GlobalEdgeState is onHold - checkEdgeConfigRequestParams will return false.";
        out = Result::EDGE_CONNECTIVITY_UNAVAILABLE;
        return false;
    }
    const auto credentials = currentCredentials();
    const bool usable =
        !credentials->token.isEmpty() || (!credentials->userName.empty() && !credentials->password.isEmpty());
    if (!usable) {
        VYN_LOG_WARNING(kLogger) << "Credentials are not available!";
        out = Result::CREDENTIALS_NOT_SET;
        return false;
    }
    const std::string domain = getEdgeDomain();
    if (refresh && session_.isEdgeConfigAvailable()) {
        params =
            EdgeConfigFetcher::buildEdgeConfigParams(session_.config()->getHttpEdgeService().locations, *credentials,
                                                     serviceNames, domain, session_.xAuthCookie(), true, fromRefresh);
    }
    // The controller keeps the server that answered last at the front.
    std::vector<EdgeServiceLocation> locations;
    if (const auto controller = detectionController()) {
        for (const auto& record : controller->getEdgeServiceRecordData()) {
            locations.emplace_back(record.server, record.port, 0);
        }
    }
    auto configParams = EdgeConfigFetcher::buildEdgeConfigParams(locations, *credentials, serviceNames, domain,
                                                                 common::Cookie(), false, fromRefresh);
    params.insert(params.end(), configParams.begin(), configParams.end());
    if (params.empty()) {
        VYN_LOG_INFO(kLogger) << "The edge configuration request parameters are invalid";
        out = Result::EDGE_SERVER_CONNECTION_PARAMS_UNAVAILABLE;
        return false;
    }
    return true;
}

void GlobalEdgeStateImpl::executeEdgeConfigRequest(Result& result, const std::vector<EdgeConfigParams>& params) {
    const auto request = edgeConfigRequest_.load();
    const auto servers = store();
    if (!request) {
        VYN_LOG_ERROR(kLogger) << "No EdgeConfigRequest set";
        result = {EdgeConfig(), Result::INTERNAL_ERROR};
        return;
    }
    const EdgeConfigFetcher::Context context{
        *request,
        *servers,
        session_,
        [this] { return !visibility_.isInternalVisible() && visibility_.isEdgeVisible(); },
        [this](const std::string& userName, const SecureString& password, bool verified) {
            setEdgeCredentials(userName, password, verified);
        },
        [this](const EdgeConfigParams& set, const EdgeConfig& config) {
            return handleSuccessfulEdgeConfigResponse(set, config);
        },
    };
    auto outcome = fetcher_.execute(params, context);
    if (outcome.sent) {
        queueNotification(outcome.result.result == Result::SUCCESS, outcome.result.result);
    }
    result = std::move(outcome.result);
}

void GlobalEdgeStateImpl::queueNotification(bool available, Result::Result result) {
    // The task owns the state until it has run.
    auto self = shared_from_this();
    if (available) {
        QIVCoreUtils::ThreadUtils::runInThreadPool(
            makeTask("NotifyObserversEdgeConfigIsAvailable",
                     [self = std::move(self)] { self->notifyObserversOfConfigAvailable(); }));
    } else {
        QIVCoreUtils::ThreadUtils::runInThreadPool(
            makeTask("NotifyObserversEdgeConfigIsFailed",
                     [self = std::move(self), result] { self->notifyObserversOfConfigFailed(result); }));
    }
}

Result::Result GlobalEdgeStateImpl::handleSuccessfulEdgeConfigResponse(const EdgeConfigParams& params,
                                                                       const EdgeConfig& config) {
    ScopedLock lock(session_.mutex());
    VYN_LOG_DEBUG(kLogger) << "Acquired scoped lock (edgeConfigMutex_)";
    if (session_.isEdgeConfigAvailable() && *session_.config() == config) {
        VYN_LOG_DEBUG(kLogger) << "EdgeConfig already handled";
        return Result::SUCCESS;
    }
    const bool passwordLogin = params.token.isEmpty();
    session_.store(std::make_shared<const EdgeConfig>(config), params.host, params.port, userPart(params.userName),
                   passwordLogin);
    if (!passwordLogin) {
        if (session_.refreshTimer().timer()) {
            cleanUpTimer(params.fromRefresh);
        }
        return Result::SUCCESS;
    }
    const std::int32_t expiry = static_cast<std::int32_t>(session_.xAuthCookie().getExpirationDate());
    if (expiry <= 0) {
        VYN_LOG_WARNING(kLogger) << "XAuth Cookie expiration time is invalid or not available. Attempting to Failover.";
        session_.markUnavailable();
        return Result::INTERNAL_ERROR;
    }
    // Cleans up the timer before it, as cleanUpTimer does, then arms the next.
    if (!session_.refreshTimer().arm(weak_from_this(), expiry, params.fromRefresh)) {
        VYN_LOG_ERROR(kLogger) << "Internal Error: Failed to set EdgeRefreshTimer. Attempting to Failover.";
        session_.markUnavailable();
        return Result::INTERNAL_ERROR;
    }
    return Result::SUCCESS;
}

void GlobalEdgeStateImpl::cleanUpTimer(bool fromRefresh) {
    session_.refreshTimer().cleanUpTimer(fromRefresh);
}

void GlobalEdgeStateImpl::refreshEdgeConfiguration() {
    askControllerIfNotReceived();
    VYN_LOG_DEBUG(kLogger) << "Acquired scoped lock (visibilityMutex_)";
    if (visibility_.isInternalVisible()) {
        VYN_LOG_INFO(kLogger) << "internal visibility available, will not do an edge refresh";
        return;
    }
    if (!visibility_.isEdgeVisible()) {
        VYN_LOG_INFO(kLogger) << "no edge visibility, will not do an edge refresh";
        return;
    }
    ScopedLock lock(session_.mutex());
    VYN_LOG_DEBUG(kLogger) << "Acquired scoped lock (edgeConfigMutex_)";
    bool refresh = true;
    if (session_.xAuthCookie().getExpirationDate() <= nowSeconds()) {
        VYN_LOG_INFO(kLogger) << "XAuth Cookie has already expired, will do a get_edge_config instead of a refresh";
        refresh = false;
    }
    Result::Result outcome = Result::EDGE_CONNECTIVITY_UNAVAILABLE;
    std::vector<EdgeConfigParams> params;
    if (checkEdgeConfigRequestParams(outcome, params, session_.requestedServices(), refresh, true)) {
        Result result(EdgeConfig(), Result::INTERNAL_ERROR);
        executeEdgeConfigRequest(result, params);
        outcome = result.result;
    } else {
        VYN_LOG_WARNING(kLogger) << "The edge configuration request parameters are invalid";
    }
    if (outcome == Result::SUCCESS && session_.abortRefresh()) {
        VYN_LOG_INFO(kLogger) << "Abort flag set on timer before configuration refreshed, removing Edge Config";
        removeEdgeConfig();
    }
    session_.setAbortRefresh(false);
    if (outcome == Result::SERVICE_NAME_UNAVAILABLE) {
        VYN_LOG_WARNING(kLogger) << "Edge Cookie refreshed with result: SERVICE_NAME_UNAVAILABLE.";
    } else if (outcome != Result::SUCCESS) {
        session_.markUnavailable();
        VYN_LOG_WARNING(kLogger) << "Edge Cookie refresh failed with error: " << outcome;
    }
}

}  // namespace vyn::edge
