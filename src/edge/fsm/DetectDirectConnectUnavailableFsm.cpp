#include "edge/fsm/DetectDirectConnectUnavailableFsm.h"

namespace vyn::edge {
namespace {

using Fsm = DetectDirectConnectUnavailableFsm;

}  // namespace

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
    : FsmFrame("DetectDirectConnectUnavailable", std::move(controller), generation),
      delayedSensingTimer(stateTimers()) {}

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

void Fsm::setDelayedSensingDelay(std::chrono::milliseconds delay, std::chrono::milliseconds maximumDelay,
                                 std::chrono::milliseconds tolerance) {
    if (monitoringState) {
        monitoringState->setDelayedSensingDelay(delay, maximumDelay, tolerance);
    }
}

void Fsm::cancelTimers() {
    stateTimers().endAll();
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

void DetectDirectConnectUnavailableFsmState::handle(const Fsm::FsmEvent& event) {
    dispatch(*this, event, &Fsm::State::onStartMonitoringEvent, &Fsm::State::onHintNetworkInterfaceDroppedEvent,
             &Fsm::State::onHintNetworkStackNotReadyEvent, &Fsm::State::onDelayedSensingTimerExpiryEvent,
             &Fsm::State::onIpInterfaceChangedEvent, &Fsm::State::onAllIpInterfaceDownEvent,
             &Fsm::State::onNetworkAccessOpportunityEvent);
}

}  // namespace vyn::edge
