#include "common/sequence/SequenceNumber.h"
#include "edge/fsm/DetectDirectConnectAvailableFsm.h"
#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

}  // namespace

using Fsm = DetectDirectConnectAvailableFsm;

void Fsm::ConfirmingState::onEntry() {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "State entered";
    testsPassed_ = 0;
    machine().count(&Statistics::countConfirmingStateEntered);
}

void Fsm::ConfirmingState::onTimerExpiryEvent(const TimerExpiryEvent& event) {
    logProcessingEvent(event);
    if (event.timerId != kScheduleConfirmTest) {
        VYN_LOG_INFO(kLogger) << getLogPrefix() << "Ignoring TimerExpiryEvent with timerid " << event.timerId;
        // The controller drops an expiry equal to the one still waiting, and every expiry is equal: this stray one
        // may have cost the confirmation its own. Arming the test again keeps the sequence alive.
        scheduleNextTest();
        return;
    }
    if (!testDirectConnectivity()) {
        VYN_LOG_INFO(kLogger) << getLogPrefix() << "Direct connectivity is unavailable.  Abandoning test sequence.";
        machine().setState(machine().pollingState);
        return;
    }
    ++testsPassed_;
    if (testsPassed_ != static_cast<std::uint32_t>(machine().parameters.confirmingStateRequiredTestCount)) {
        VYN_LOG_INFO(kLogger) << getLogPrefix() << "Direct connectivity is available.  Scheduling next test.";
        scheduleNextTest();
        return;
    }
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Direct connectivity is available. Test sequence completed.";
    machine().cancelHoldTimer();
    machine().setTriggeringEventName("NetworkAccessOpportunity");
    const std::string name = machine().getTriggeringEventName();
    InternalNetworkVisibilityTester* tester = machine().internalTester.get();
    if (auto controller = machine().lockController()) {
        if (InternalNetworkVisibilityTester* stand = controller->mockInternalNetworkVisibilityTester()) {
            tester = stand;
        }
    }
    const ServiceRecord record = tester ? tester->getInternalServiceRecord() : ServiceRecord{};
    machine().notifyDirectConnectAvailable(common::SequenceNumber::getSequenceNumber(), record, name);
    machine().resetTriggeringEventName();
    machine().setState(machine().idleState);
}

void Fsm::ConfirmingState::scheduleNextTest() {
    machine().cancelTestTimer();
    TestTimer& next = machine().testTimer.arm(
        std::make_unique<TestTimer>(machine().controller(), machine().generation(), kScheduleConfirmTest));
    const int delay = machine().parameters.confirmingStateDelayBetweenTests;
    next.startOneShotTimer(delay > 0 ? static_cast<unsigned int>(delay) : 0);
}

bool Fsm::ConfirmingState::testDirectConnectivity() {
    if (auto controller = machine().lockController()) {
        if (NetworkTester* stand = controller->mockDirectConnectivityTester()) {
            return stand->test();
        }
    }
    if (machine().directTester) {
        return machine().directTester->test();
    }
    VYN_LOG_WARNING(kLogger) << "Skipping Direct Connectivity Test.";
    return true;
}

void Fsm::ConfirmingState::onAllIpInterfaceDownEvent(const AllIpInterfaceDownEvent& event) {
    logProcessingEvent(event);
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "IP Interface Down";
    machine().cancelTestTimer();
    machine().notifyEdgeConnectUnavailable(common::SequenceNumber::getSequenceNumber(), "AllIpInterfaceDown");
    machine().setState(machine().pollingState);
}

void Fsm::ConfirmingState::recordIgnoredEvent(const FsmEvent& event) {
    logIgnoringEvent(event);
    machine().setTriggeringEventName(event.getName());
}

}  // namespace vyn::edge
