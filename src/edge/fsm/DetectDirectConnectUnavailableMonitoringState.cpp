/*
 * Decides when to probe for the internal network and reports what it finds to the controller as
 * numbered verdicts. Interface changes probe at once, drop hints probe unless a quiet period is
 * running, and not-ready hints go through a timer whose target later hints push back. Seeing the
 * internal network keeps the machine in this state; not seeing it leads to a search for edge
 * records, a verdict and the idle state.
 */
#include <algorithm>

#include "common/sequence/SequenceNumber.h"
#include "common/task/BackgroundTaskMarker.h"
#include "edge/fsm/DetectDirectConnectUnavailableFsm.h"
#include "edge/sensing/NetworkSensors.h"
#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

unsigned int nextSequenceNumber() {
    return common::SequenceNumber::getSequenceNumber();
}

}  // namespace

using Fsm = DetectDirectConnectUnavailableFsm;

void Fsm::MonitoringState::onEntry() {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "State entered" << std::endl;
    lastSensingTime_ = Timestamp::never();
    // A delayed probe of an earlier stay is void; leaving it pending would refuse every later one.
    endDelayedSensing();
    // Taken and cleared before it is acted on, so a remembered change is replayed at one entry
    // only. A moved-from string has no specified content, hence the explicit clear.
    const std::string pending = std::move(machine().pendingNetworkChangeEventName);
    machine().pendingNetworkChangeEventName.clear();
    interfaceDropHinted_ = false;
    // Either handler may set the idle state, whose entry then runs inside this one. Code added
    // below must therefore not assume that the machine is still monitoring.
    if (pending == "IpInterfaceChanged") {
        onIpInterfaceChangedEvent(IpInterfaceChangedEvent());
    } else if (pending == "AllIpInterfaceDown") {
        onAllIpInterfaceDownEvent(AllIpInterfaceDownEvent());
    }
    machine().count(&Statistics::countMonitoringStateEntered);
}

void Fsm::MonitoringState::onHintNetworkInterfaceDroppedEvent(const HintNetworkInterfaceDroppedEvent& event) {
    logProcessingEvent(event);
    interfaceDropHinted_ = true;
    const std::int64_t elapsed = Timestamp().valueInMicroseconds() - lastSensingTime_.valueInMicroseconds();
    const std::int64_t quietPeriod = machine().parameters.monitoringStateQuietPeriod;
    // Elapsed time is in microseconds, the quiet period in seconds. With a period of 10, a hint at
    // 9,999,999 is held back and one at 10,000,000 probes. A held-back hint keeps its flag, so the
    // next network access opportunity still reports.
    if (elapsed >= quietPeriod * 1000000) {
        doNetworkSensing(event.getName());
        return;
    }
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "not probing network, in a quite period of " << quietPeriod
                          << " seconds, with " << elapsed / 1000000 << " seconds elapsed.";
}

void Fsm::MonitoringState::onHintNetworkStackNotReadyEvent(const HintNetworkStackNotReadyEvent& event) {
    logProcessingEvent(event);
    const Clock::SteadyTime now = Clock::steadyNow();
    // Each hint moves the target, but only the first of a series arms the timer and fixes the
    // ceiling. With a delay of 5 s and a maximum of 30 s, say, hints at 0 and 3 s give a target of
    // 8 s and a ceiling of 30 s, while the timer still fires at 5 s.
    delayedSensingTarget_ = now + delayedSensingDelay_;
    if (!delayedSensingPending_) {
        delayedSensingCeiling_ = now + delayedSensingMaximumDelay_;
        scheduleDelayedSensingTimer();
    }
}

void Fsm::MonitoringState::scheduleDelayedSensingTimer() {
    machine().count(&Statistics::countDelayedSensingTimersScheduled);
    delayedSensingPending_ = true;
    DelayedSensingTimer& timer = machine().delayedSensingTimer.arm(
        std::make_unique<DelayedSensingTimer>(machine().controller(), machine().generation()));
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "AfterHintNetworkStackNotReadyEvent, scheduling delayed sensing in "
                          << std::chrono::duration_cast<std::chrono::seconds>(delayedSensingDelay_).count()
                          << " seconds.";
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(delayedSensingTarget_ - Clock::steadyNow()).count();
    // A target already past gives a negative count; clamping makes it 0 instead of a huge unsigned
    // delay.
    const auto clamped = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, UINT32_MAX));
    const int result = timer.setOneShotTimer(clamped);
    if (result != 0) {
        VYN_LOG_WARNING(kLogger) << getLogPrefix() << "Setting delayed sensing timer failed. It returned: " << result;
        // No expiry will come; a later hint must be free to schedule again.
        endDelayedSensing();
    }
}

void Fsm::MonitoringState::onDelayedSensingTimerExpiryEvent(const DelayedSensingTimerExpiryEvent& event) {
    logProcessingEvent(event);
    machine().delayedSensingTimer.reset();
    // A tick early by no more than the tolerance counts as on time. Re-arming leaves the ceiling
    // alone, so a steady stream of hints cannot put off the probe for good.
    if (Clock::steadyNow() < delayedSensingTarget_ - delayedSensingTolerance_ &&
        Clock::steadyNow() < delayedSensingCeiling_) {
        scheduleDelayedSensingTimer();  // the target moved while the timer ran
        return;
    }
    delayedSensingPending_ = false;
    doNetworkSensing(event.getName());
}

void Fsm::MonitoringState::onIpInterfaceChangedEvent(const IpInterfaceChangedEvent& event) {
    logProcessingEvent(event);
    interfaceDropHinted_ = false;
    doNetworkSensing(event.getName());
}

void Fsm::MonitoringState::onAllIpInterfaceDownEvent(const AllIpInterfaceDownEvent& event) {
    logProcessingEvent(event);
    interfaceDropHinted_ = false;
    machine().notifyDirectAndEdgeConnectUnavailable(nextSequenceNumber(), "AllIpInterfaceDown");
    machine().setState(machine().idleState);
}

void Fsm::MonitoringState::onNetworkAccessOpportunityEvent(const NetworkAccessOpportunityEvent& event) {
    logProcessingEvent(event);
    // Later opportunities pass only after a drop hint. Both flags are cleared after the report, so
    // a run of opportunities yields one verdict.
    if (!interfaceDropHinted_ && !firstNetworkAccessOpportunity_) {
        return;
    }
    // Nothing is probed: the record is the one the last probe kept.
    const ServiceRecord record = getInternalServiceRecord();
    machine().notifyDirectConnectAvailable(nextSequenceNumber(), record, "NetworkAccessOpportunity");
    interfaceDropHinted_ = false;
    firstNetworkAccessOpportunity_ = false;
}

void Fsm::MonitoringState::doNetworkSensing(const std::string& eventName) {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Control data: { MonitoringStateQuietPeriodInSeconds "
                          << machine().parameters.monitoringStateQuietPeriod << " }";
    netutils::BackgroundTaskMarker marker("MonitoringState.doNetworkSensing");
    const Timestamp now;
    VYN_LOG_INFO(kLogger) << getLogPrefix()
                          << "Will probe internal network visibility, old timestamp: " << lastSensingTime_
                          << ", now: " << now;
    InternalNetworkVisibilityTester* tester = chooseTester();
    // Without parameters there is nothing to look for, which is not seeing the internal network.
    const bool visible = tester && tester->test();
    // The time was taken before the probe, so a probe of 4 s leaves 6 s of a 10 s quiet period.
    lastSensingTime_ = now;
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Did " << (visible ? "" : "not ") << "see internal network";
    if (visible) {
        const ServiceRecord record = getInternalServiceRecord();
        machine().notifyDirectConnectAvailable(nextSequenceNumber(), record, eventName);
    } else {
        MovraEdgeServiceSensor sensor(MovraEdgeServiceSensorStrategy::FindEdgeServiceRecord,
                                      machine().parameters.externalDomainName);
        std::vector<EdgeServiceRecordData> edgeRecords;
        const bool edgeVisible = sensor.evaluate(std::back_inserter(edgeRecords));
        const unsigned int sequenceNumber = nextSequenceNumber();
        if (edgeVisible) {
            machine().notifyDirectConnectUnavailableAndEdgeConnectAvailable(sequenceNumber, edgeRecords, eventName);
        } else {
            machine().notifyDirectAndEdgeConnectUnavailable(sequenceNumber, eventName);
        }
        // Leaving this state also ends a delayed sensing timer armed in it, through the machine's
        // StateTimers.
        machine().setState(machine().idleState);
    }
    marker.markProgress();
}

ServiceRecord Fsm::MonitoringState::getInternalServiceRecord() {
    InternalNetworkVisibilityTester* tester = chooseTester();
    return tester ? tester->getInternalServiceRecord() : ServiceRecord{};
}

// A timer already armed keeps its time and ceiling; the new delay applies from the next hint, the
// tolerance from the next expiry.
void Fsm::MonitoringState::setDelayedSensingDelay(std::chrono::milliseconds delay,
                                                  std::chrono::milliseconds maximumDelay,
                                                  std::chrono::milliseconds tolerance) {
    delayedSensingDelay_ = delay;
    delayedSensingMaximumDelay_ = maximumDelay;
    delayedSensingTolerance_ = tolerance;
}

InternalNetworkVisibilityTester* Fsm::MonitoringState::chooseTester() const {
    if (auto controller = machine().lockController()) {
        if (InternalNetworkVisibilityTester* stand = controller->mockInternalNetworkVisibilityTester()) {
            return stand;
        }
    }
    return machine().internalTester.get();
}

void Fsm::MonitoringState::endDelayedSensing() {
    machine().delayedSensingTimer.reset();
    delayedSensingPending_ = false;
}

}  // namespace vyn::edge
