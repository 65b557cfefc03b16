#include "edge/fsm/DetectDirectConnectAvailableFsm.h"

#include <utility>

#include "common/sequence/SequenceNumber.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Fsm = DetectDirectConnectAvailableFsm;

constexpr unsigned int kHoldMilliseconds = 5000;

}  // namespace

const char* const Fsm::kScheduleConfirmTest = "ScheduleConfirmTest";
const char* const Fsm::kSchedulePollRetry = "SchedulePollRetry";
const char* const Fsm::kSchedulePollDnsTimeout = "SchedulePollDnsTimeout";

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
    : FsmFrame("DetectDirectConnectAvailable", std::move(controller), generation),
      testTimer(stateTimers(), [this] { cancelTestTimer(); }),
      holdTimer(stateTimers(), [this] { cancelHoldTimer(); }) {}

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
    stateTimers().endAll();
}

void Fsm::setTriggeringEventName(const std::string& name) {
    ScopedLock lock(mutex_);
    if (triggeringEventName_ != "IpInterfaceChanged") {
        triggeringEventName_ = name;
    }
}

void Fsm::resetTriggeringEventName() {
    ScopedLock lock(mutex_);
    triggeringEventName_ = "Default";
}

std::string Fsm::getTriggeringEventName() const {
    ScopedLock lock(mutex_);
    return triggeringEventName_;
}

std::string Fsm::takeTriggeringEventName() {
    ScopedLock lock(mutex_);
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

void DetectDirectConnectAvailableFsmState::handle(const Fsm::FsmEvent& event) {
    dispatch(*this, event, &Fsm::State::onStartPollingEvent, &Fsm::State::onTimerExpiryEvent,
             &Fsm::State::onNetworkAccessOpportunityEvent, &Fsm::State::onIpInterfaceChangedEvent,
             &Fsm::State::onAllIpInterfaceDownEvent, &Fsm::State::onApplicationWakeupEvent,
             &Fsm::State::onHintNetworkInterfaceDroppedEvent);
}

}  // namespace vyn::edge
