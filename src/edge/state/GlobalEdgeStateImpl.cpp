#include "edge/state/GlobalEdgeStateImpl.h"

#include <utility>

#include "edge/state/EdgeSessionChecks.h"
#include "http/tls/SNIUtil.h"
#include "platform/logger/Log.h"
#include "vyn/common/DefaultPoliciesStore.h"
#include "vyn/edge/EdgeServiceRecordData.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using TerminateResult = GlobalEdgeState::TerminateEdgeSessionResult;

}  // namespace

std::shared_ptr<GlobalEdgeStateImpl> GlobalEdgeStateImpl::build(
    std::shared_ptr<EdgeConfigRequest> edgeConfigRequest,
    std::shared_ptr<EdgeDetectionController> edgeDetectionController, const std::string& edgeDomain, bool shortDnsWait,
    bool edgeOnlyMode) {
    auto state =
        std::make_shared<GlobalEdgeStateImpl>(Token{}, std::move(edgeConfigRequest), std::move(edgeDetectionController),
                                              edgeDomain, shortDnsWait, edgeOnlyMode);
    common::DefaultPoliciesStore::registerForDefaultPoliciesChanges(
        std::weak_ptr<common::DefaultPoliciesStoreObserver>(state));
    state->visibility_.setPolicyDriver(std::weak_ptr<common::PolicyDriven>(state));
    return state;
}

GlobalEdgeStateImpl::GlobalEdgeStateImpl(Token, std::shared_ptr<EdgeConfigRequest> edgeConfigRequest,
                                         std::shared_ptr<EdgeDetectionController> edgeDetectionController,
                                         const std::string& edgeDomain, bool shortDnsWait, bool edgeOnlyMode)
    : common::PolicyDriven(true),
      recentlyUsedServers_(std::make_shared<RecentlyUsedServers>()),
      shortDnsWait_(shortDnsWait),
      edgeOnlyMode_(edgeOnlyMode) {
    edgeConfigRequest_.store(std::move(edgeConfigRequest));
    edgeDetectionController_.store(std::move(edgeDetectionController));
    edgeDomain_.store(std::make_shared<const std::string>(edgeDomain));
    netutils::SNIUtil::setEdgeDomain(edgeDomain);
}

GlobalEdgeStateImpl::~GlobalEdgeStateImpl() = default;

class GlobalEdgeStateImpl::ObserversSilenced {
public:
    explicit ObserversSilenced(GlobalEdgeStateImpl& state) : state_(state) { state_.countVisibilityUpdate(1); }
    ~ObserversSilenced() { state_.countVisibilityUpdate(-1); }
    ObserversSilenced(const ObserversSilenced&) = delete;
    ObserversSilenced& operator=(const ObserversSilenced&) = delete;

private:
    GlobalEdgeStateImpl& state_;
};

void GlobalEdgeStateImpl::countVisibilityUpdate(int change) {
    ScopedLock lock(visibilityUpdatesMutex_);
    visibilityUpdates_ += change;
    abortObserverNotification_ = visibilityUpdates_ > 0;
}

std::shared_ptr<EdgeDetectionController> GlobalEdgeStateImpl::detectionController() const {
    auto controller = edgeDetectionController_.load();
    if (!controller) {
        VYN_LOG_ERROR(kLogger) << "No EdgeDetectionController set";
    }
    return controller;
}

// Visibility and observers.

void GlobalEdgeStateImpl::askControllerIfNotReceived() {
    if (const auto controller = detectionController()) {
        visibility_.updateIfNotReceived(
            *controller, [this, &controller] { controller->registerVisibilityChangeObserver(shared_from_this()); });
    }
}

void GlobalEdgeStateImpl::onVisibilityChange(bool isInternalVisible, bool isEdgeVisible,
                                             bool isEdgeSrvRecordsOrderChanged) {
    constexpr const char* kOnHold = "Current State of GlobalEdgeState is onHold - ignoring onVisibilityChange event.";
    if (isEdgeSrvRecordsOrderChanged && shortDnsWait_) {
        VYN_LOG_INFO(kLogger) << "Clear cached edge config as srv record order changed ";
        store()->clearCachedEdgeConfig();
    }
    if (onHold_) {
        VYN_LOG_INFO(kLogger) << kOnHold;
        return;
    }
    if (const auto controller = detectionController()) {
        const ObserversSilenced silenced(*this);
        visibility_.updateVisibilityInfo(*controller, isInternalVisible, isEdgeVisible);
    }
    if (cleanUpWhenOnHold()) {
        VYN_LOG_INFO(kLogger) << kOnHold;
    }
}

bool GlobalEdgeStateImpl::isEdgeConnectivityAvailable() {
    constexpr const char* kOnHold =
        "Current State of GlobalEdgeState is onHold - isEdgeConnectivityAvailable will return false.";
    if (onHold_) {
        VYN_LOG_DEBUG(kLogger) << kOnHold;
        return false;
    }
    askControllerIfNotReceived();
    VYN_LOG_INFO(kLogger) << "Edge Visibility: " << visibility_.isEdgeVisible();
    if (cleanUpWhenOnHold()) {
        VYN_LOG_DEBUG(kLogger) << kOnHold;
        return false;
    }
    if (const bool visible = visibility_.isEdgeVisible(); visible || !edgeOnlyMode_) {
        return visible;
    }
    VYN_LOG_DEBUG(kLogger) << "Working in Edge Only Mode, set edgeVisibility to true";
    return true;
}

bool GlobalEdgeStateImpl::isInternalConnectivityAvailable() {
    constexpr const char* kOnHold =
        "Current State of GlobalEdgeState is onHold - isInternalConnectivityAvailable will return false.";
    if (onHold_) {
        VYN_LOG_DEBUG(kLogger) << kOnHold;
        return false;
    }
    askControllerIfNotReceived();
    VYN_LOG_INFO(kLogger) << "Internal Visibility: " << visibility_.isInternalVisible();
    if (cleanUpWhenOnHold()) {
        VYN_LOG_DEBUG(kLogger) << kOnHold;
        return false;
    }
    return visibility_.isInternalVisible();
}

void GlobalEdgeStateImpl::updateEdgeServiceRecords() {
    if (const auto controller = detectionController()) {
        visibility_.updateEdgeServiceRecords(*controller);
    }
}

void GlobalEdgeStateImpl::setInitialVisibilityInfo() {
    visibility_.setInitialVisibilityInfo();
}

void GlobalEdgeStateImpl::registerObserver(std::shared_ptr<GlobalEdgeStateObserver> observer) {
    observers_.registerObserver(std::move(observer), [this] {
        if (onHold_) {
            return;
        }
        if (const auto controller = detectionController()) {
            controller->registerVisibilityChangeObserver(shared_from_this());
        }
    });
}

void GlobalEdgeStateImpl::unregisterObserver(std::shared_ptr<GlobalEdgeStateObserver> observer) {
    observers_.unregisterObserver(observer);
}

void GlobalEdgeStateImpl::notifyObserversOfConfigAvailable() {
    observers_.notifyObserversOfConfigAvailable({abortObserverNotification_, onHold_});
}

void GlobalEdgeStateImpl::notifyObserversOfConfigFailed(GetEdgeConfigurationResult::Result result) {
    observers_.notifyObserversOfConfigFailed(result, {abortObserverNotification_, onHold_});
}

// The replaceable links and the stores.

std::shared_ptr<Credentials> GlobalEdgeStateImpl::getEdgeCredentials() {
    const auto manager = credentialsManager_.load();
    if (!manager) {
        VYN_LOG_ERROR(kLogger) << "Unable to get Edge Configuration. CredentialsManager is NULL";
        return std::make_shared<Credentials>();
    }
    return manager->getCredentials();
}

void GlobalEdgeStateImpl::setEdgeCredentials(const std::string& userName, const SecureString& password, bool verified) {
    edge::setEdgeCredentials(credentialsManager_.load(), userName, password, verified);
}

std::shared_ptr<EdgeDetectionController> GlobalEdgeStateImpl::getEdgeDetectionController() {
    return edgeDetectionController_.load();
}

void GlobalEdgeStateImpl::setEdgeConfigRequest(std::shared_ptr<EdgeConfigRequest> request) {
    edgeConfigRequest_.store(std::move(request));
}

void GlobalEdgeStateImpl::setEdgeDetectionController(std::shared_ptr<EdgeDetectionController> controller) {
    edgeDetectionController_.store(std::move(controller));
}

void GlobalEdgeStateImpl::setCredentialsManager(std::shared_ptr<CredentialsManager> manager) {
    credentialsManager_.store(std::move(manager));
}

void GlobalEdgeStateImpl::setLUMOPolicyManager(std::shared_ptr<LUMOPolicyManager> manager) {
    lumoPolicyManager_.store(std::move(manager));
}

std::shared_ptr<LUMOPolicyManager> GlobalEdgeStateImpl::getLUMOPolicyManager() {
    return lumoPolicyManager_.load();
}

void GlobalEdgeStateImpl::setHalvicServerManager(std::shared_ptr<HalvicServerManager> manager) {
    halvicServerManager_.store(std::move(manager));
}

std::shared_ptr<HalvicServerManager> GlobalEdgeStateImpl::getHalvicServerManager() {
    return halvicServerManager_.load();
}

void GlobalEdgeStateImpl::stopIpInterfaceChangeMonitor() {
    if (const auto controller = detectionController()) {
        controller->stopIpInterfaceChangeMonitor();
    }
}

void GlobalEdgeStateImpl::setRecentlyUsedServers(std::shared_ptr<RecentlyUsedServers> recentlyUsedServers) {
    // Every road through the state reads the store without a check: there is always one.
    if (!recentlyUsedServers) {
        VYN_LOG_WARNING(kLogger) << "No store of recently used servers given; keeping the one in use.";
        return;
    }
    recentlyUsedServers_.store(std::move(recentlyUsedServers));
}

bool GlobalEdgeStateImpl::isEdgeConfigAvailable(bool includeCached) {
    return session_.isEdgeConfigAvailable(includeCached, *store());
}

void GlobalEdgeStateImpl::setCachedEdgeConfig(const EdgeConfig& config) {
    store()->setCachedEdgeConfig(config);
}

void GlobalEdgeStateImpl::addRecentlyFailedServer(const std::string& server, int errorCode) {
    const auto controller = detectionController();
    const auto records = controller ? controller->getEdgeServiceRecordData() : std::vector<EdgeServiceRecordData>();
    if (records.empty()) {
        VYN_LOG_ERROR(kLogger) << "unexpected condition, the existing list of edge servers is empty";
        return;
    }
    if (server == records.back().server) {
        VYN_LOG_INFO(kLogger) << "server has failed but is the last server on the list so will not be added to the "
                                 "list of recently failed servers";
        return;
    }
    store()->addFailedServer(server, errorCode);
}

// Domain, removal, stop and the end of the session.

std::string GlobalEdgeStateImpl::getEdgeDomain() {
    const auto domain = edgeDomain_.load();
    return domain ? *domain : std::string();
}

void GlobalEdgeStateImpl::setEdgeDomain(const std::string& domain, bool clearCachedConfigOnSrvOrderChange,
                                        bool edgeOnlyMode) {
    shortDnsWait_ = clearCachedConfigOnSrvOrderChange;
    edgeOnlyMode_ = edgeOnlyMode;
    // Held throughout, so that the on-hold clean-up cannot empty the new domain of a state that becomes active.
    ScopedLock onHoldLock(onHoldMutex_);
    VYN_LOG_DEBUG(kLogger) << "Acquired lock (onHoldMutex_)";
    bool changed = false;
    {
        ScopedLock lock(session_.mutex());
        VYN_LOG_DEBUG(kLogger) << "Acquired lock (edgeConfigMutex_)";
        store()->initiateCachedEdgeConfig();
        const std::string current = getEdgeDomain();
        changed = domain != current;
        if (!changed) {
            VYN_LOG_INFO(kLogger) << "Edge Domain: " << log::pii(domain) << " is not changed.";
        } else {
            VYN_LOG_INFO(kLogger) << "Setting edge domain from: " << log::pii(current) << "to: " << log::pii(domain);
            edgeDomain_.store(std::make_shared<const std::string>(domain));
            netutils::SNIUtil::setEdgeDomain(domain);
            if (session_.isEdgeConfigAvailable()) {
                removeEdgeConfig();
            }
        }
    }
    if (changed) {
        fetcher_.forgetFailedCredentials();
    }
    if (!domain.empty() && onHold_.exchange(false)) {
        VYN_LOG_INFO(kLogger) << "GlobalEdgeState status changed from onHold to active. Updating Connectivity info.";
        askControllerIfNotReceived();
    }
}

void GlobalEdgeStateImpl::removeEdgeConfig() {
    ScopedLock lock(session_.mutex());
    VYN_LOG_DEBUG(kLogger) << "Acquired lock (edgeConfigMutex_)";
    session_.setRequestedServices({});
    store()->clearSuccessfulServers();
    if (session_.refreshTimer().timer()) {
        VYN_LOG_INFO(kLogger) << "Killing the actual EdgeRefreshTimer";
    } else {
        VYN_LOG_INFO(kLogger) << "Abort flag set on timer";
        session_.setAbortRefresh(true);
    }
    // Ends the session's refresh timer with it.
    session_.clear();
}

void GlobalEdgeStateImpl::stop() {
    ScopedLock onHoldLock(onHoldMutex_);
    VYN_LOG_INFO(kLogger) << "Stopping GlobalEdgeState -putting status to onHold.";
    onHold_ = true;
    if (visibility_.isInfoReceived()) {
        terminateEdgeSession();
    }
    if (const auto controller = detectionController()) {
        controller->unregisterVisibilityChangeObserver(shared_from_this());
    }
    fetcher_.forgetFailedCredentials();
    visibility_.clear();
    edgeDomain_.store(std::make_shared<const std::string>());
}

bool GlobalEdgeStateImpl::isOnHold() {
    return onHold_;
}

bool GlobalEdgeStateImpl::cleanUpWhenOnHold() {
    // The flag comes first: an active state's callers never wait here.
    if (!onHold_) {
        return false;
    }
    // A stop or a domain change under way finishes the job itself; waiting for it could wait for this very
    // thread's own fetch.
    if (!onHoldMutex_.tryLock()) {
        return onHold_;
    }
    ScopedLock lock(onHoldMutex_, std::adopt_lock);
    if (!onHold_) {
        return false;
    }
    VYN_LOG_INFO(kLogger) << "Current State of GlobalEdgeState is onHold - cleaning up any changed state.";
    stop();
    return true;
}

GlobalEdgeStateImpl::TerminateEdgeSessionResult GlobalEdgeStateImpl::terminateEdgeSession() {
    if (const auto controller = detectionController()) {
        controller->terminateEdgeSession();
    }
    VYN_LOG_DEBUG(kLogger) << "resetting any previously failed credentials.";
    fetcher_.forgetFailedCredentials();
    store()->clearAll();
    EdgeConfigParams params;
    {
        ScopedLock lock(session_.mutex());
        VYN_LOG_DEBUG(kLogger) << "Acquired lock (edgeConfigMutex_)";
        if (!session_.isEdgeConfigAvailable()) {
            VYN_LOG_INFO(kLogger) << "EdgeConfig Unavailable.";
            return TerminateResult(TerminateResult::NO_EDGE_CONFIGURATION);
        }
        params.xAuthCookie = session_.xAuthCookie();
        params.host = session_.configServerHost();
        params.port = session_.configServerPort();
        params.domain = getEdgeDomain();
    }
    removeEdgeConfig();
    if (!isEdgeConnectivityAvailable()) {
        VYN_LOG_WARNING(kLogger) << "Edge Connectivity Unavailable";
        return TerminateResult(TerminateResult::EDGE_CONNECTIVITY_UNAVAILABLE);
    }
    if (params.xAuthCookie.getExpirationDate() <= 0) {
        return TerminateResult(TerminateResult::EDGE_CONNECTIVITY_UNAVAILABLE);
    }
    params.refresh = true;
    params.ttlZero = true;
    const auto credentials = getEdgeCredentials();
    if (!credentials) {
        VYN_LOG_ERROR(kLogger) << "Credentials Error";
        return TerminateResult(TerminateResult::UNKNOWN_ERROR);
    }
    if (credentials->token.isEmpty() && (credentials->userName.empty() || credentials->password.isEmpty())) {
        VYN_LOG_ERROR(kLogger) << "Empty credentials";
        return TerminateResult(TerminateResult::INVALID_CREDENTIALS);
    }
    params.userName = credentials->userName;
    params.password = credentials->password;
    params.token = credentials->token;
    const auto request = edgeConfigRequest_.load();
    EdgeConfig scratch;
    std::string body;
    const auto result = request ? request->execute(params, scratch, body) : EdgeConfigRequest::INTERNAL_ERROR;
    if (result != EdgeConfigRequest::SUCCESS) {
        VYN_LOG_ERROR(kLogger) << "Error in terminating edge session. Result: " << result;
        return TerminateResult(TerminateResult::UNKNOWN_ERROR);
    }
    return TerminateResult(TerminateResult::SUCCESS);
}

// The system monitor's events and the refresh timer's hooks.

std::shared_ptr<VYNSystemMonitor::SystemMonitor> GlobalEdgeStateImpl::systemMonitor() {
    ScopedLock lock(systemMonitorMutex_);
    if (!systemMonitor_) {
        systemMonitor_ = VYNSystemMonitor::SystemMonitorFactory::getInstance();
    }
    return systemMonitor_;
}

void GlobalEdgeStateImpl::registerForAppEvents() {
    systemMonitor()->registerAppEventObserver(std::weak_ptr<VYNSystemMonitor::AppEventObserver>(shared_from_this()));
}

void GlobalEdgeStateImpl::registerForPowerEvents() {
    systemMonitor()->registerPowerEventObserver(
        std::weak_ptr<VYNSystemMonitor::PowerEventObserver>(shared_from_this()));
}

void GlobalEdgeStateImpl::onAppEvent(VYNSystemMonitor::AppStateEventTypeEnum::AppEventType event) {
    if (event == VYNSystemMonitor::AppStateEventTypeEnum::WakeupInBackground) {
        session_.refreshTimer().onWakeupInBackground(weak_from_this());
    }
}

void GlobalEdgeStateImpl::onPowerEvent(VYNSystemMonitor::PowerEventTypeEnum::PowerEventType event) {
    if (event == VYNSystemMonitor::PowerEventTypeEnum::PowerResumed) {
        session_.refreshTimer().onPowerResumed(weak_from_this());
    }
}

void GlobalEdgeStateImpl::setRefreshTimerFireTime(std::int32_t fireTime) {
    session_.refreshTimer().setRefreshTimerFireTime(fireTime);
}

void GlobalEdgeStateImpl::setTokenRefreshTimeRate(float rate) {
    EdgeRefreshScheduler::setTokenRefreshTimeRate(rate);
}

}  // namespace vyn::edge
