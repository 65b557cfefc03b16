#include "edge/fsm/DetectDirectConnectUnavailableFsm.h"

#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

static VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Fsm = DetectDirectConnectUnavailableFsm;

template <class Event>
const Event* as(const Fsm::FsmEvent& event) {
    return dynamic_cast<const Event*>(&event);
}

}  // namespace

std::string Fsm::FsmEvent::toString() const {
    return "FsmEvent: " + std::to_string(type);
}

template <int TypeId>
std::string Fsm::NamedEvent<TypeId>::getName() const {
    static constexpr const char* kNames[] = {
        "StartMonitoring",    "HintNetworkInterfaceDropped", "HintNetworkStackNotReady", "DelayedSensingTimerExpiry",
        "IpInterfaceChanged", "AllIpInterfaceDown",          "NetworkAccessOpportunity"};
    return kNames[TypeId];
}
template class Fsm::NamedEvent<0>;
template class Fsm::NamedEvent<1>;
template class Fsm::NamedEvent<2>;
template class Fsm::NamedEvent<3>;
template class Fsm::NamedEvent<4>;
template class Fsm::NamedEvent<5>;
template class Fsm::NamedEvent<6>;

std::string Fsm::StartMonitoringEvent::toString() const {
    return "DetectDirectConnectUnavailableFsm::StartMonitoringEvent: " + label;
}

Fsm::DelayedSensingTimer::DelayedSensingTimer(std::weak_ptr<DetectionFsmController> controller,
                                              std::uint64_t generation)
    : QueueingTimer(std::move(controller), generation, "DetectDirectConnectUnavailableFsm::DelayedSensingTimer") {}

EdgeTransitionDetectionController::ControllerEvent* Fsm::DelayedSensingTimer::makeEvent(
    const EdgeTransitionDetectionController& controller) const {
    return controller.createDelayedSensingTimerExpiryEvent();
}

Fsm::DetectDirectConnectUnavailableFsm(std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation)
    : FsmFrame("DetectDirectConnectUnavailable", std::move(controller), generation) {}

Fsm::~DetectDirectConnectUnavailableFsm() {
    delayedSensingTimer.reset();
    delete idleState;
    delete monitoringState;
}

void Fsm::start() {
    idleState = new IdleState(this);
    monitoringState = new MonitoringState(this);
    // Idle is made current without its entry: nothing has happened yet that an entry would count.
    setStateWithoutEntry(idleState);
    markStarted();
}

void Fsm::setDetectionParameters(const DetectionParameters& next) {
    if (internalTester && next == parameters) {
        return;  // a repeated start command keeps what the tester found
    }
    parameters = next;
    internalTester = std::make_unique<InternalNetworkVisibilityTester>(
        parameters.internalDomainName, parameters.serverEndpoints, parameters.enterpriseNetworkSensor);
}

void Fsm::processEvent(FsmEvent* event) {
    std::unique_ptr<FsmEvent> owned(event);
    if (!owned) {
        return;
    }
    if (!isStarted()) {
        VYN_LOG_DEBUG(kLogger) << "DetectDirectConnectUnavailableFsm is not started! Ignore FsmEvent.";
        return;
    }
    State& state = *currentState();
    switch (owned->type) {
        case FsmEvent::StartMonitoring:
            if (auto* e = as<StartMonitoringEvent>(*owned))
                state.onStartMonitoringEvent(*e);
            break;
        case FsmEvent::HintNetworkInterfaceDropped:
            if (auto* e = as<HintNetworkInterfaceDroppedEvent>(*owned))
                state.onHintNetworkInterfaceDroppedEvent(*e);
            break;
        case FsmEvent::HintNetworkStackNotReady:
            if (auto* e = as<HintNetworkStackNotReadyEvent>(*owned))
                state.onHintNetworkStackNotReadyEvent(*e);
            break;
        case FsmEvent::DelayedSensingTimerExpiry:
            if (auto* e = as<DelayedSensingTimerExpiryEvent>(*owned))
                state.onDelayedSensingTimerExpiryEvent(*e);
            break;
        case FsmEvent::IpInterfaceChanged:
            if (auto* e = as<IpInterfaceChangedEvent>(*owned))
                state.onIpInterfaceChangedEvent(*e);
            break;
        case FsmEvent::AllIpInterfaceDown:
            if (auto* e = as<AllIpInterfaceDownEvent>(*owned))
                state.onAllIpInterfaceDownEvent(*e);
            break;
        case FsmEvent::NetworkAccessOpportunity:
            if (auto* e = as<NetworkAccessOpportunityEvent>(*owned))
                state.onNetworkAccessOpportunityEvent(*e);
            break;
        default:
            break;
    }
    count(&Statistics::countFsmEventsProcessed);
}

void Fsm::getStatistics(Statistics& statistics) const {
    std::lock_guard<std::mutex> lock(statisticsMutex_);
    statistics = statistics_;
}

void Fsm::setDelayedSensingDelay(std::chrono::milliseconds delay, std::chrono::milliseconds maximumDelay,
                                 std::chrono::milliseconds tolerance) {
    if (monitoringState) {
        monitoringState->setDelayedSensingDelay(delay, maximumDelay, tolerance);
    }
}

void Fsm::cancelTimers() {
    delayedSensingTimer.reset();
}

Fsm::StartMonitoringEvent* Fsm::createStartMonitoringEvent(const std::string& label) {
    return created(new StartMonitoringEvent(label));
}
Fsm::HintNetworkInterfaceDroppedEvent* Fsm::createHintNetworkInterfaceDroppedEvent() {
    return created(new HintNetworkInterfaceDroppedEvent);
}
Fsm::HintNetworkStackNotReadyEvent* Fsm::createHintNetworkStackNotReadyEvent() {
    return created(new HintNetworkStackNotReadyEvent);
}
Fsm::DelayedSensingTimerExpiryEvent* Fsm::createDelayedSensingTimerExpiryEvent() {
    return created(new DelayedSensingTimerExpiryEvent);
}
Fsm::IpInterfaceChangedEvent* Fsm::createIpInterfaceChangedEvent() {
    return created(new IpInterfaceChangedEvent);
}
Fsm::AllIpInterfaceDownEvent* Fsm::createAllIpInterfaceDownEvent() {
    return created(new AllIpInterfaceDownEvent);
}
Fsm::NetworkAccessOpportunityEvent* Fsm::createNetworkAccessOpportunityEvent() {
    return created(new NetworkAccessOpportunityEvent);
}

void Fsm::notifyDirectConnectAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                       const std::string& eventName) {
    count(&Statistics::countDirectConnectAvailableNotified);
    report("notifyDirectConnectAvailable", [&](EdgeTransitionDetectionController& controller) {
        controller.notifyDirectConnectAvailable(sequenceNumber, record, eventName);
    });
}

void Fsm::notifyDirectAndEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) {
    count(&Statistics::countDirectAndEdgeConnectUnavailableNotified);
    report("notifyDirectAndEdgeConnectUnavailable", [&](EdgeTransitionDetectionController& controller) {
        controller.notifyDirectAndEdgeConnectUnavailable(sequenceNumber, eventName);
    });
}

void Fsm::notifyDirectConnectUnavailableAndEdgeConnectAvailable(unsigned int sequenceNumber,
                                                                const std::vector<EdgeServiceRecordData>& edgeRecords,
                                                                const std::string& eventName) {
    count(&Statistics::countDirectConnectUnavailableAndEdgeConnectAvailableNotified);
    report("notifyDirectConnectUnavailableAndEdgeConnectAvailable", [&](EdgeTransitionDetectionController& controller) {
        controller.notifyDirectConnectUnavailableAndEdgeConnectAvailable(sequenceNumber, edgeRecords, eventName);
    });
}

std::ostream& operator<<(std::ostream& os, const Fsm::Statistics& s) {
    return os << "CountFsmEventsCreated: " << s.countFsmEventsCreated << std::endl
              << "CountFsmEventsProcessed: " << s.countFsmEventsProcessed << std::endl
              << "CountIdleStateEntered: " << s.countIdleStateEntered << std::endl
              << "CountMonitoringStateEntered: " << s.countMonitoringStateEntered << std::endl
              << "CountDelayedSensingTimersScheduled: " << s.countDelayedSensingTimersScheduled << std::endl
              << "CountDirectConnectUnavailableNotified: " << s.countDirectConnectUnavailableNotified << std::endl
              << "CountDirectConnectAvailableNotified: " << s.countDirectConnectAvailableNotified << std::endl
              << "CountDirectConnectUnavailableAndEdgeConnectAvailableNotified: "
              << s.countDirectConnectUnavailableAndEdgeConnectAvailableNotified << std::endl
              << "CountDirectAndEdgeConnectUnavailableNotified: " << s.countDirectAndEdgeConnectUnavailableNotified
              << std::endl;
}

void DetectDirectConnectUnavailableFsmState::logIgnoringEvent(const Fsm::FsmEvent& event) const {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Ignoring event " << event.getName();
}

void DetectDirectConnectUnavailableFsmState::logProcessingEvent(const Fsm::FsmEvent& event) const {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Processing event " << event.getName();
}

}  // namespace vyn::edge
