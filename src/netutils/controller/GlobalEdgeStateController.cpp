#include "vyn/netutils/GlobalEdgeStateController.h"

#include <thread>
#include <utility>

#include "edge/detection/DnsResolutionMonitor.h"
#include "edge/detection/EdgeDetectionControllerImpl.h"
#include "edge/infrastructure/EdgeInfrastructureEventControllerImpl.h"
#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/state/GlobalEdgeStateImpl.h"
#include "edge/transition/EdgeTransitionDetectionControllerImpl.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeTransitionDetectionController.h"
#include "vyn/edge/ReachableEdgeServerManager.h"
#include "vyn/edge/RecentlyUsedServers.h"
#include "vyn/framework/Mutex.h"
#include "vyn/netutils/Nat64PrefixChangeAdapter.h"
#include "vyn/netutils/NetUtilsFactory.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

constexpr int kShortDnsWaitSeconds = 2;
constexpr int kDnsWaitSeconds = 5;

/// The process-wide edge machinery. Never destroyed: the edge state and the detection controller hold each other,
/// so nothing of it stops a thread when the host returns from main.
///
/// Two locks. lifecycleMutex_ serialises init, reset and resetForTesting, which may wait for fetches, reactors and
/// the start-up thread; those in turn read the published state, so no accessor takes this lock. mutex_ guards the
/// members and is held only to read or write them. Whether init was called, and whether a first init is building,
/// the slot keeps: the HTTP layer and edge detection wait on it as the accessor does.
struct Controller {
    Mutex lifecycleMutex_ VYN_ACQUIRED_BEFORE(mutex_);

    Mutex mutex_;
    bool initialized_ VYN_GUARDED_BY(mutex_) = false;
    std::shared_ptr<edge::GlobalEdgeStateImpl> globalEdgeState_ VYN_GUARDED_BY(mutex_);
    std::shared_ptr<edge::EdgeDetectionControllerImpl> edgeDetectionController_ VYN_GUARDED_BY(mutex_);
    std::shared_ptr<edge::DnsResolutionMonitor> dnsResolutionMonitor_ VYN_GUARDED_BY(mutex_);
    std::shared_ptr<edge::EdgeInfrastructureEventControllerImpl> edgeInfrastructureEventController_
        VYN_GUARDED_BY(mutex_);

    std::thread startupThread_ VYN_GUARDED_BY(lifecycleMutex_);  // started and joined under it only
};

Controller& controller() {
    static auto* const instance = new Controller;
    return *instance;
}

/// What init, reset and resetForTesting work on, taken under the member lock.
struct Machinery {
    std::shared_ptr<edge::GlobalEdgeStateImpl> globalEdgeState;
    std::shared_ptr<edge::EdgeDetectionControllerImpl> edgeDetectionController;
    std::shared_ptr<edge::DnsResolutionMonitor> dnsResolutionMonitor;
    std::shared_ptr<edge::EdgeInfrastructureEventControllerImpl> edgeInfrastructureEventController;
};

Machinery machinery(Controller& c) {
    ScopedLock lock(c.mutex_);
    return {c.globalEdgeState_, c.edgeDetectionController_, c.dnsResolutionMonitor_,
            c.edgeInfrastructureEventController_};
}

bool isInitializedNow(Controller& c) {
    ScopedLock lock(c.mutex_);
    return c.initialized_;
}

void joinStartupThread(Controller& c) VYN_REQUIRES(c.lifecycleMutex_) {
    if (c.startupThread_.joinable()) {
        c.startupThread_.join();
    }
}

std::thread startStartupThread(std::shared_ptr<edge::EdgeDetectionControllerImpl> detection) {
    return std::thread([detection = std::move(detection)] {
        try {
            detection->enqueueProperEdgeTransitionEvent();
        } catch (const std::exception& error) {
            VYN_LOG_ERROR(kLogger) << "Queuing the first edge detection event failed: " << error.what();
        } catch (...) {
            VYN_LOG_ERROR(kLogger) << "Queuing the first edge detection event failed";
        }
    });
}

void waitForFirstDnsResolution(edge::DnsResolutionMonitor& monitor, edge::GlobalEdgeStateImpl& state,
                               bool shortDnsWait) {
    if (shortDnsWait) {
        if (!monitor.waitDNSQueryResolutionComplete(kShortDnsWaitSeconds)) {
            state.setInitialVisibilityInfo();
        }
        return;
    }
    if (!monitor.waitDNSQueryResolutionComplete(kDnsWaitSeconds)) {
        VYN_LOG_WARNING(kLogger) << "Wait DNS query resolution complete timed out.";
    }
}

void initGlobalEdgeState(Controller& c, const std::string& internalDomains, const std::string& externalDomains,
                         bool shortDnsWait, bool edgeOnlyMode) VYN_REQUIRES(c.lifecycleMutex_) {
    VYN_LOG_DEBUG(kLogger) << "Initializing GlobalEdgeStateController. Domains: Internal- " << log::pii(internalDomains)
                           << ", External- " << log::pii(externalDomains);
    auto detection = edge::EdgeDetectionControllerImpl::build(internalDomains, externalDomains, edgeOnlyMode);
    {
        ScopedLock lock(c.mutex_);
        c.edgeDetectionController_ = detection;
    }
    auto transition = edge::EdgeTransitionDetectionControllerImpl::build();
    transition->start();
    detection->setEdgeTransitionDetectionController(transition);

    auto state = edge::GlobalEdgeStateImpl::build(NetUtilsFactory().createEdgeConfigRequest(), detection,
                                                  externalDomains, shortDnsWait, edgeOnlyMode);
    detection->registerVisibilityChangeObserver(state);

    // The monitor is in place before the first detection event is queued, so that a quick answer is not lost.
    auto monitor = std::make_shared<edge::DnsResolutionMonitor>();
    {
        ScopedLock lock(c.mutex_);
        c.dnsResolutionMonitor_ = monitor;
    }
    detection->setDnsResolutionMonitor(monitor);
    joinStartupThread(c);  // left by a first init that failed half-way
    c.startupThread_ = startStartupThread(detection);
    waitForFirstDnsResolution(*monitor, *state, shortDnsWait);

    state->registerForAppEvents();
    state->registerForPowerEvents();

    auto infrastructure = std::make_shared<edge::EdgeInfrastructureEventControllerImpl>(state);
    edge::EdgeInfrastructureEventController::setInstance(infrastructure);
    infrastructure->start();
    detection->registerNetworkSensingObserver(adapters::Nat64PrefixChangeAdapter::buildNat64PrefixChangeAdapter());

    {
        ScopedLock lock(c.mutex_);
        c.globalEdgeState_ = state;
        c.edgeInfrastructureEventController_ = infrastructure;
        c.initialized_ = true;
    }
    edge::GlobalEdgeStateSlot::publish(state);
    VYN_LOG_DEBUG(kLogger) << "GlobalEdgeStateController initialized.";
}

void updateGlobalEdgeState(Controller& c, const std::string& internalDomains, const std::string& externalDomains,
                           bool shortDnsWait, bool edgeOnlyMode) {
    VYN_LOG_DEBUG(kLogger) << "Updating GlobalEdgeStateController. Domains: Internal- " << log::pii(internalDomains)
                           << ", External- " << log::pii(externalDomains);
    const Machinery m = machinery(c);
    m.edgeInfrastructureEventController->setActive();
    m.edgeDetectionController->setDomains(internalDomains, externalDomains, edgeOnlyMode);
    m.globalEdgeState->setEdgeDomain(externalDomains, shortDnsWait, edgeOnlyMode);
}

/// Builds the machinery; whoever asks for the state meanwhile waits for it, and hears when it failed. The slot marks
/// init as called together with building, so that an early reader never sees the one without the other.
void runFirstInit(Controller& c, const std::string& internalDomains, const std::string& externalDomains,
                  bool shortDnsWait, bool edgeOnlyMode) VYN_REQUIRES(c.lifecycleMutex_) {
    edge::GlobalEdgeStateSlot::beginBuilding();
    struct Finish {
        Finish() = default;
        Finish(const Finish&) = delete;
        Finish& operator=(const Finish&) = delete;
        ~Finish() { edge::GlobalEdgeStateSlot::endBuilding(); }
    } finish;
    initGlobalEdgeState(c, internalDomains, externalDomains, shortDnsWait, edgeOnlyMode);
}

void initInternal(const std::string& internalDomains, const std::string& externalDomains, bool shortDnsWait,
                  bool edgeOnlyMode) {
    Controller& c = controller();
    ScopedLock lifecycle(c.lifecycleMutex_);
    if (isInitializedNow(c)) {
        edge::GlobalEdgeStateSlot::initCalled();
        VYN_LOG_DEBUG(kLogger) << "GlobalEdgeStateController already initialized, updating";
        updateGlobalEdgeState(c, internalDomains, externalDomains, shortDnsWait, edgeOnlyMode);
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "GlobalEdgeStateController not previously initialized, initializing";
    runFirstInit(c, internalDomains, externalDomains, shortDnsWait, edgeOnlyMode);
}

void resetInternal() {
    Controller& c = controller();
    ScopedLock lifecycle(c.lifecycleMutex_);
    if (!isInitializedNow(c)) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Resetting GlobalEdgeStateController";
    const Machinery m = machinery(c);
    if (const auto transition = m.edgeDetectionController->getEdgeTransitionDetectionController()) {
        transition->reset();
    }
    m.edgeDetectionController->stop();
    m.globalEdgeState->stop();
    m.dnsResolutionMonitor->reset();
    m.edgeInfrastructureEventController->setOnHold();
    joinStartupThread(c);
}

void resetForTestingInternal() {
    Controller& c = controller();
    ScopedLock lifecycle(c.lifecycleMutex_);
    if (!isInitializedNow(c)) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Resetting GlobalEdgeStateController";
    {
        ScopedLock lock(c.mutex_);
        c.initialized_ = false;
    }
    edge::GlobalEdgeStateSlot::publish(nullptr);
    const Machinery m = machinery(c);
    m.globalEdgeState->removeEdgeConfig();
    m.edgeInfrastructureEventController->stop();
    edge::EdgeInfrastructureEventController::setInstance(nullptr);
    {
        ScopedLock lock(c.mutex_);
        c.edgeInfrastructureEventController_.reset();
    }
    if (const auto transition = m.edgeDetectionController->getEdgeTransitionDetectionController()) {
        transition->stop();
    }
    m.edgeDetectionController->unregisterVisibilityChangeObserver(m.globalEdgeState);
    {
        ScopedLock lock(c.mutex_);
        c.edgeDetectionController_.reset();
        c.globalEdgeState_.reset();
    }
    joinStartupThread(c);
}

}  // namespace

void GlobalEdgeStateController::init(const std::string& internalDomains, const std::string& externalDomains,
                                     bool shortDnsWait, bool edgeOnlyMode) {
    initInternal(internalDomains, externalDomains, shortDnsWait, edgeOnlyMode);
}

std::shared_ptr<edge::GlobalEdgeState> GlobalEdgeStateController::getGlobalEdgeState() {
    return edge::GlobalEdgeStateSlot::get();
}

bool GlobalEdgeStateController::isInitialized() {
    // Published exactly while initialised: from the end of the first init until resetForTesting.
    return edge::GlobalEdgeStateSlot::settled() != nullptr;
}

bool GlobalEdgeStateController::isIpAddressChanged() {
    const auto detection = machinery(controller()).edgeDetectionController;
    if (!detection) {
        return true;
    }
    const auto transition = detection->getEdgeTransitionDetectionController();
    return !transition || transition->isIpAddressChanged();
}

void GlobalEdgeStateController::reset() {
    resetInternal();
}

void GlobalEdgeStateController::resetForTesting() {
    resetForTestingInternal();
}

void GlobalEdgeStateController::clearCache() {
    edge::RecentlyUsedServers().clearCache();
    edge::ReachableEdgeServerManager().clearCache();
}

}  // namespace vyn::netutils
