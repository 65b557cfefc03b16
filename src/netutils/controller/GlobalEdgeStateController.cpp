#include "vyn/netutils/GlobalEdgeStateController.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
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
#include "vyn/framework/Event.h"
#include "vyn/netutils/Nat64PrefixChangeAdapter.h"
#include "vyn/netutils/NetUtilsFactory.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

constexpr int kShortDnsWaitSeconds = 2;
constexpr int kDnsWaitSeconds = 5;
constexpr int kInitCalledWaitMs = 1000;

/// The process-wide edge machinery. Never destroyed: the edge state and the detection controller hold each other,
/// so nothing of it stops a thread when the host returns from main.
///
/// Two locks. lifecycleMutex serialises init, reset and resetForTesting, which may wait for fetches, reactors and
/// the start-up thread; those in turn read the published state, so no accessor takes this lock. mutex guards the
/// members and is held only to read or write them.
struct Controller {
    std::mutex lifecycleMutex;

    std::mutex mutex;
    std::condition_variable firstInitFinished;
    bool initialized = false;   // guarded by mutex
    bool initializing = false;  // guarded by mutex; a first init is building the machinery
    std::shared_ptr<edge::GlobalEdgeStateImpl> globalEdgeState;                                      // guarded by mutex
    std::shared_ptr<edge::EdgeDetectionControllerImpl> edgeDetectionController;                      // guarded by mutex
    std::shared_ptr<edge::DnsResolutionMonitor> dnsResolutionMonitor;                                // guarded by mutex
    std::shared_ptr<edge::EdgeInfrastructureEventControllerImpl> edgeInfrastructureEventController;  // guarded by mutex

    // Started and joined under lifecycleMutex only.
    std::thread startupThread;

    // Set by every init; never reset.
    Event initCalled{false};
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
    std::lock_guard lock(c.mutex);
    return {c.globalEdgeState, c.edgeDetectionController, c.dnsResolutionMonitor, c.edgeInfrastructureEventController};
}

bool isInitializedNow(Controller& c) {
    std::lock_guard lock(c.mutex);
    return c.initialized;
}

void joinStartupThread(Controller& c) {
    if (c.startupThread.joinable()) {
        c.startupThread.join();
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
                         bool shortDnsWait, bool edgeOnlyMode) {
    VYN_LOG_DEBUG(kLogger) << "Initializing GlobalEdgeStateController. Domains: Internal- " << log::pii(internalDomains)
                           << ", External- " << log::pii(externalDomains);
    auto detection = edge::EdgeDetectionControllerImpl::build(internalDomains, externalDomains, edgeOnlyMode);
    {
        std::lock_guard lock(c.mutex);
        c.edgeDetectionController = detection;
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
        std::lock_guard lock(c.mutex);
        c.dnsResolutionMonitor = monitor;
    }
    detection->setDnsResolutionMonitor(monitor);
    joinStartupThread(c);  // left by a first init that failed half-way
    c.startupThread = startStartupThread(detection);
    waitForFirstDnsResolution(*monitor, *state, shortDnsWait);

    state->registerForAppEvents();
    state->registerForPowerEvents();

    auto infrastructure = std::make_shared<edge::EdgeInfrastructureEventControllerImpl>(state);
    edge::EdgeInfrastructureEventController::setInstance(infrastructure);
    infrastructure->start();
    detection->registerNetworkSensingObserver(adapters::Nat64PrefixChangeAdapter::buildNat64PrefixChangeAdapter());

    {
        std::lock_guard lock(c.mutex);
        c.globalEdgeState = state;
        c.edgeInfrastructureEventController = infrastructure;
        c.initialized = true;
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

/// Builds the machinery; whoever asks for the state meanwhile waits for it, and hears when it failed.
void runFirstInit(Controller& c, const std::string& internalDomains, const std::string& externalDomains,
                  bool shortDnsWait, bool edgeOnlyMode) {
    {
        std::lock_guard lock(c.mutex);
        c.initializing = true;
    }
    struct Finish {
        Controller& c;
        ~Finish() {
            {
                std::lock_guard lock(c.mutex);
                c.initializing = false;
            }
            c.firstInitFinished.notify_all();
        }
    } finish{c};
    initGlobalEdgeState(c, internalDomains, externalDomains, shortDnsWait, edgeOnlyMode);
}

/// Waits while a first init builds the machinery.
void awaitFirstInit(Controller& c) {
    std::unique_lock lock(c.mutex);
    c.firstInitFinished.wait(lock, [&] { return !c.initializing; });
}

}  // namespace

void GlobalEdgeStateController::init(const std::string& internalDomains, const std::string& externalDomains,
                                     bool shortDnsWait, bool edgeOnlyMode) {
    Controller& c = controller();
    std::lock_guard lifecycle(c.lifecycleMutex);
    c.initCalled.set();
    if (isInitializedNow(c)) {
        VYN_LOG_DEBUG(kLogger) << "GlobalEdgeStateController already initialized, updating";
        updateGlobalEdgeState(c, internalDomains, externalDomains, shortDnsWait, edgeOnlyMode);
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "GlobalEdgeStateController not previously initialized, initializing";
    runFirstInit(c, internalDomains, externalDomains, shortDnsWait, edgeOnlyMode);
}

std::shared_ptr<edge::GlobalEdgeState> GlobalEdgeStateController::getGlobalEdgeState() {
    if (auto state = edge::GlobalEdgeStateSlot::peek()) {
        return state;
    }
    Controller& c = controller();
    c.initCalled.waitFor(kInitCalledWaitMs);
    awaitFirstInit(c);
    if (auto state = edge::GlobalEdgeStateSlot::peek()) {
        return state;
    }
    VYN_LOG_ERROR(kLogger) << "GlobalEdgeStateController not initialized";
    VYNLog_flush();
    throw std::logic_error(
        "Unable to access GlobalEdgeState instance. GlobalEdgeStateController not initialized. Call init method "
        "before");
}

bool GlobalEdgeStateController::isInitialized() {
    if (edge::GlobalEdgeStateSlot::peek()) {
        return true;
    }
    Controller& c = controller();
    awaitFirstInit(c);
    return isInitializedNow(c);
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
    Controller& c = controller();
    std::lock_guard lifecycle(c.lifecycleMutex);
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

void GlobalEdgeStateController::resetForTesting() {
    Controller& c = controller();
    std::lock_guard lifecycle(c.lifecycleMutex);
    if (!isInitializedNow(c)) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Resetting GlobalEdgeStateController";
    {
        std::lock_guard lock(c.mutex);
        c.initialized = false;
    }
    edge::GlobalEdgeStateSlot::publish(nullptr);
    const Machinery m = machinery(c);
    m.globalEdgeState->removeEdgeConfig();
    m.edgeInfrastructureEventController->stop();
    edge::EdgeInfrastructureEventController::setInstance(nullptr);
    if (const auto transition = m.edgeDetectionController->getEdgeTransitionDetectionController()) {
        transition->stop();
    }
    m.edgeDetectionController->unregisterVisibilityChangeObserver(m.globalEdgeState);
    {
        std::lock_guard lock(c.mutex);
        c.edgeInfrastructureEventController.reset();
        c.edgeDetectionController.reset();
        c.globalEdgeState.reset();
    }
    joinStartupThread(c);
}

void GlobalEdgeStateController::clearCache() {
    edge::RecentlyUsedServers().clearCache();
    edge::ReachableEdgeServerManager().clearCache();
}

}  // namespace vyn::netutils
