#include "edge/fsm/DetectDirectConnectAvailableFsm.h"

#include <utility>

#include "common/sequence/SequenceNumber.h"
#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

static VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Fsm = DetectDirectConnectAvailableFsm;

constexpr unsigned int kHoldMilliseconds = 5000;

template <class Event>
const Event* as(const Fsm::FsmEvent& event) {
    return dynamic_cast<const Event*>(&event);
}

}  // namespace

const char* const Fsm::kScheduleConfirmTest = "ScheduleConfirmTest";
const char* const Fsm::kSchedulePollRetry = "SchedulePollRetry";
const char* const Fsm::kSchedulePollDnsTimeout = "SchedulePollDnsTimeout";

std::string Fsm::FsmEvent::toString() const {
    return "FsmEvent: " + std::to_string(type);
}

template <int TypeId>
std::string Fsm::NamedEvent<TypeId>::getName() const {
    static constexpr const char* kNames[] = {
        "StartPolling",       "TimerExpiry",       "NetworkAccessOpportunity",   "IpInterfaceChanged",
        "AllIpInterfaceDown", "ApplicationWakeup", "HintNetworkInterfaceDropped"};
    return kNames[TypeId];
}
template class Fsm::NamedEvent<0>;
template class Fsm::NamedEvent<1>;
template class Fsm::NamedEvent<2>;
template class Fsm::NamedEvent<3>;
template class Fsm::NamedEvent<4>;
template class Fsm::NamedEvent<5>;
template class Fsm::NamedEvent<6>;

std::string Fsm::StartPollingEvent::toString() const {
    return "DetectDirectConnectAvailableFsm::StartPollingEvent: " + originLabel;
}

Fsm::TestTimer::TestTimer(std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation,
                          std::string timerId)
    : QueueingTimer(std::move(controller), generation, "DetectDirectConnectAvailableFsm::TestTimer"),
      timerId_(std::move(timerId)) {}

void Fsm::TestTimer::startOneShotTimer(unsigned int milliseconds) {
    const int result = setOneShotTimer(milliseconds);
    if (result != 0) {
        VYN_LOG_WARNING(kLogger) << "Setting OneShot timer returned: " << result;
    }
}

void Fsm::TestTimer::startPeriodicTimer(unsigned int milliseconds) {
    const int result = setPeriodicTimer(milliseconds);
    if (result != 0) {
        VYN_LOG_WARNING(kLogger) << "Setting Periodic timer returned: " << result;
    }
}

EdgeTransitionDetectionController::ControllerEvent* Fsm::TestTimer::makeEvent(
    const EdgeTransitionDetectionController& controller) const {
    return controller.createTimerExpiryEvent(timerId_);
}

Fsm::HoldTimer::~HoldTimer() {
    cancel();
}

void Fsm::HoldTimer::cancel() {
    cancelled_ = true;
    killTimer();
}

void Fsm::HoldTimer::startTimer() {
    VYN_LOG_INFO(kLogger) << "HoldTimer start";
    if (setOneShotTimer(kHoldMilliseconds) < 0) {
        VYN_LOG_WARNING(kLogger) << "Failed to schedule hold timer.";
    }
}

void Fsm::HoldTimer::onTimer() {
    const FsmTimerCallbackScope scope;
    VYN_LOG_INFO(kLogger) << "HoldTimer onTimer";
    // Taking the name and leaving "Default" is one step, so that the serving thread sees one or the other.
    const std::string name = machine_->takeTriggeringEventName();
    const unsigned int sequenceNumber = common::SequenceNumber::getSequenceNumber();
    // The listeners may release the controller's last owner, which destroys the machine and this timer: the
    // notification comes last.
    machine_->notifyConfirmingDirectConnectivity(sequenceNumber, name, [this] { return !cancelled_.load(); });
}

Fsm::DetectDirectConnectAvailableFsm(std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation)
    : FsmFrame("DetectDirectConnectAvailable", std::move(controller), generation) {}

Fsm::~DetectDirectConnectAvailableFsm() {
    cancelTestTimer();
    cancelHoldTimer();
    delete idleState;
    delete pollingState;
    delete confirmingState;
}

void Fsm::start() {
    idleState = new IdleState(this);
    pollingState = new PollingState(this);
    confirmingState = new ConfirmingState(this);
    setState(idleState);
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
        VYN_LOG_DEBUG(kLogger) << "DetectDirectConnectAvailableFsm is not started! Ignore FsmEvent.";
        return;
    }
    State& state = *currentState();
    switch (owned->type) {
        case FsmEvent::StartPolling:
            if (auto* e = as<StartPollingEvent>(*owned))
                state.onStartPollingEvent(*e);
            break;
        case FsmEvent::TimerExpiry:
            if (auto* e = as<TimerExpiryEvent>(*owned))
                state.onTimerExpiryEvent(*e);
            break;
        case FsmEvent::NetworkAccessOpportunity:
            if (auto* e = as<NetworkAccessOpportunityEvent>(*owned))
                state.onNetworkAccessOpportunityEvent(*e);
            break;
        case FsmEvent::IpInterfaceChanged:
            if (auto* e = as<IpInterfaceChangedEvent>(*owned))
                state.onIpInterfaceChangedEvent(*e);
            break;
        case FsmEvent::AllIpInterfaceDown:
            if (auto* e = as<AllIpInterfaceDownEvent>(*owned))
                state.onAllIpInterfaceDownEvent(*e);
            break;
        case FsmEvent::ApplicationWakeup:
            if (auto* e = as<ApplicationWakeupEvent>(*owned))
                state.onApplicationWakeupEvent(*e);
            break;
        case FsmEvent::HintNetworkInterfaceDropped:
            if (auto* e = as<HintNetworkInterfaceDroppedEvent>(*owned))
                state.onHintNetworkInterfaceDroppedEvent(*e);
            break;
        default:
            break;
    }
    count(&Statistics::countFsmEventsProcessed);
}

void Fsm::getStatistics(Statistics& statistics) const {
    std::lock_guard<std::mutex> lock(mutex_);
    statistics = statistics_;
}

Fsm::StartPollingEvent* Fsm::createStartPollingEvent(const std::string& originLabel) {
    return created(new StartPollingEvent(originLabel));
}
Fsm::TimerExpiryEvent* Fsm::createTimerExpiryEvent(const std::string& timerId) {
    return created(new TimerExpiryEvent(timerId));
}
Fsm::NetworkAccessOpportunityEvent* Fsm::createNetworkAccessOpportunityEvent() {
    return created(new NetworkAccessOpportunityEvent);
}
Fsm::IpInterfaceChangedEvent* Fsm::createIpInterfaceChangedEvent() {
    return created(new IpInterfaceChangedEvent);
}
Fsm::AllIpInterfaceDownEvent* Fsm::createAllIpInterfaceDownEvent() {
    return created(new AllIpInterfaceDownEvent);
}
Fsm::ApplicationWakeupEvent* Fsm::createApplicationWakeupEvent() {
    return created(new ApplicationWakeupEvent);
}
Fsm::HintNetworkInterfaceDroppedEvent* Fsm::createHintNetworkInterfaceDroppedEvent() {
    return created(new HintNetworkInterfaceDroppedEvent);
}

void Fsm::cancelTestTimer() {
    if (testTimer) {
        VYN_LOG_DEBUG(kLogger) << "Cancelling existing timer.";
        testTimer.reset();
    }
}

void Fsm::cancelHoldTimer() {
    if (holdTimer) {
        VYN_LOG_DEBUG(kLogger) << "Cancelling existing HoldTimer.";
        holdTimer->cancel();
        holdTimer.reset();
    }
}

void Fsm::cancelTimers() {
    cancelTestTimer();
    cancelHoldTimer();
    if (pollingState) {
        pollingState->clearRetrySchedule();
        pollingState->clearDnsTimeoutRetrySchedule();
    }
}

void Fsm::setTriggeringEventName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (triggeringEventName_ != "IpInterfaceChanged") {
        triggeringEventName_ = name;
    }
}

void Fsm::resetTriggeringEventName() {
    std::lock_guard<std::mutex> lock(mutex_);
    triggeringEventName_ = "Default";
}

std::string Fsm::getTriggeringEventName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return triggeringEventName_;
}

std::string Fsm::takeTriggeringEventName() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(triggeringEventName_, "Default");
}

void Fsm::notifyDirectConnectAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                       const std::string& eventName) {
    count(&Statistics::countDirectConnectAvailableNotified);
    report("notifyDirectConnectAvailable", [&](EdgeTransitionDetectionController& controller) {
        controller.notifyDirectConnectAvailable(sequenceNumber, record, eventName);
    });
}

void Fsm::notifyEdgeConnectAvailable(unsigned int sequenceNumber, const std::vector<EdgeServiceRecordData>& records,
                                     const std::string& eventName) {
    count(&Statistics::countEdgeConnectAvailableNotified);
    report("notifyEdgeConnectAvailable", [&](EdgeTransitionDetectionController& controller) {
        controller.notifyEdgeConnectAvailable(sequenceNumber, records, eventName);
    });
}

void Fsm::notifyEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) {
    count(&Statistics::countEdgeConnectUnavailableNotified);
    report("notifyEdgeConnectUnavailable", [&](EdgeTransitionDetectionController& controller) {
        controller.notifyEdgeConnectUnavailable(sequenceNumber, eventName);
    });
}

void Fsm::notifyConfirmingDirectConnectivity(unsigned int sequenceNumber, const std::string& eventName,
                                             const DetectionFsmController::StillWanted& stillWanted) {
    count(&Statistics::countConfirmingDirectConnectivityNotified);
    report(
        "notifyConfirmingDirectConnectivity",
        [&](EdgeTransitionDetectionController& controller) {
            controller.notifyConfirmingDirectConnectivity(sequenceNumber, eventName);
        },
        stillWanted);
}

std::ostream& operator<<(std::ostream& os, const Fsm::Statistics& s) {
    return os << "CountFsmEventsCreated: " << s.countFsmEventsCreated << std::endl
              << "CountFsmEventsProcessed: " << s.countFsmEventsProcessed << std::endl
              << "CountIdleStateEntered: " << s.countIdleStateEntered << std::endl
              << "CountPollingStateEntered: " << s.countPollingStateEntered << std::endl
              << "CountConfirmingStateEntered: " << s.countConfirmingStateEntered << std::endl
              << "CountDirectConnectAvailableNotified: " << s.countDirectConnectAvailableNotified << std::endl
              << "CountEdgeConnectAvailableNotified: " << s.countEdgeConnectAvailableNotified << std::endl
              << "CountEdgeConnectUnavailableNotified: " << s.countEdgeConnectUnavailableNotified << std::endl
              << "CountConfirmingDirectConnectivityNotified: " << s.countConfirmingDirectConnectivityNotified
              << std::endl;
}

std::ostream& operator<<(std::ostream& os, const Fsm::FsmEvent& event) {
    return os << event.toString();
}

void DetectDirectConnectAvailableFsmState::logIgnoringEvent(const Fsm::FsmEvent& event) const {
    VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "Ignoring event " << event.getName();
}

void DetectDirectConnectAvailableFsmState::logProcessingEvent(const Fsm::FsmEvent& event) const {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Processing event " << event.getName();
}

}  // namespace vyn::edge
