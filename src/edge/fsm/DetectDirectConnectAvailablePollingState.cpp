#include <algorithm>
#include <array>

#include "common/sequence/SequenceNumber.h"
#include "edge/fsm/DetectDirectConnectAvailableFsm.h"
#include "edge/sensing/NetworkSensors.h"
#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

/// Pauses between the sensings that follow an interface change whose edge query timed out.
constexpr std::array<unsigned int, 6> kDnsTimeoutBackOff = {10000, 30000, 120000, 300000, 600000, 1200000};

constexpr unsigned int kPollRetryAfterEntryMs = 2000;
constexpr unsigned int kPollRetryPeriodMs = 3000;
constexpr std::int64_t kRetryScheduleLengthUs = 16000000;
constexpr int kDirectTestTimeoutSeconds = 5;
constexpr int kDnsStatusTimedOut = 4;

unsigned int nextSequenceNumber() {
    return common::SequenceNumber::getSequenceNumber();
}

}  // namespace

using Fsm = DetectDirectConnectAvailableFsm;

Fsm::PollingState::PollingState(Fsm* machine)
    : DetectDirectConnectAvailableFsmState("Polling", machine),
      pollRetryTimer_(machine->stateTimers(), [this] { clearRetrySchedule(); }),
      dnsTimeoutTimer_(machine->stateTimers(), [this] { clearDnsTimeoutRetrySchedule(); }) {}

Fsm::PollingState::~PollingState() {
    clearRetrySchedule();
    clearDnsTimeoutRetrySchedule();
}

void Fsm::PollingState::onEntry() {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "State entered";
    lastInternalProbe_ = Timestamp::never();
    clearRetrySchedule();
    clearDnsTimeoutRetrySchedule();
    hintDropped_ = false;
    machine().count(&Statistics::countPollingStateEntered);
    int status = 0;
    if (testMovraEdgeVisibility(status)) {
        return;
    }
    machine().cancelTestTimer();
    TestTimer& retry = machine().testTimer.arm(
        std::make_unique<TestTimer>(machine().controller(), machine().generation(), kSchedulePollRetry));
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "After _movra-edge not found, scheduling poll retry in two seconds.";
    retry.startOneShotTimer(kPollRetryAfterEntryMs);
}

void Fsm::PollingState::doNetworkSensing(bool observeQuietPeriod, int& dnsStatus) {
    VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "Control data: { PollingStateQuietPeriodInSeconds "
                           << machine().parameters.pollingStateQuietPeriod << " }"
                           << ", observeQuietPeriod: " << (observeQuietPeriod ? 1 : 0);
    const Timestamp now;
    std::string text;
    if (observeQuietPeriod && isInQuietPeriod(now, text)) {
        machine().resetTriggeringEventName();
        VYN_LOG_INFO(kLogger) << getLogPrefix() << "not probing network, " << text;
        return;
    }
    VYN_LOG_INFO(kLogger) << getLogPrefix()
                          << "Will probe internal network visibility, old timestamp: " << lastInternalProbe_
                          << ", now: " << now;
    const bool visible = testInternalNetworkVisibility();
    lastInternalProbe_ = now;
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Did " << (visible ? "" : "not ") << "see internal network";
    if (visible) {
        // The hold timer tells of this confirmation, and ends with it.
        machine().holdTimer.passTo(machine().confirmingState);
        machine().setState(machine().confirmingState);
        // The first confirmation test runs before this sensing returns.
        machine().processEvent(machine().createTimerExpiryEvent(kScheduleConfirmTest));
        return;
    }
    testMovraEdgeVisibility(dnsStatus);
}

bool Fsm::PollingState::isInQuietPeriod(const Timestamp& now, std::string& text) const {
    const std::int64_t elapsed = now.valueInMicroseconds() - lastInternalProbe_.valueInMicroseconds();
    const std::int64_t quietPeriod = machine().parameters.pollingStateQuietPeriod;
    if (elapsed >= quietPeriod * 1000000) {
        return false;
    }
    text = "in a quiet period of " + std::to_string(quietPeriod) + " seconds, with " +
           std::to_string(elapsed / 1000000) + " seconds elapsed.";
    return true;
}

bool Fsm::PollingState::testInternalNetworkVisibility() {
    if (auto controller = machine().lockController()) {
        if (InternalNetworkVisibilityTester* stand = controller->mockInternalNetworkVisibilityTester()) {
            return stand->test();
        }
    }
    InternalNetworkVisibilityTester* tester = machine().internalTester.get();
    // Without parameters there is nothing to look for, which is not seeing the internal network.
    if (!tester || !tester->test()) {
        return false;
    }
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Internal DNS query succeed";
    if (hintDropped_ && machine().getTriggeringEventName() == "TimerExpiry") {
        VYN_LOG_INFO(kLogger) << getLogPrefix()
                              << "Send NetworkAccessOpportunity event when internal DNS query succeed and received "
                                 "HintNetworkInterfaceDropped event";
        machine().setTriggeringEventName("NetworkAccessOpportunity");
    }
    hintDropped_ = false;
    machine().directTester.reset();
    const ServiceRecord record = tester->getInternalServiceRecord();
    if (record.endpoints.empty()) {
        VYN_LOG_WARNING(kLogger) << "No available data on Internal Server Endpoints. No DirectConnectivityTester will "
                                    "be created.";
        return true;
    }
    machine().directTester =
        std::make_unique<DirectConnectivityTester>(record.endpoints.front(), kDirectTestTimeoutSeconds);
    return machine().directTester->test();
}

bool Fsm::PollingState::testMovraEdgeVisibility(int& dnsStatus) {
    MovraEdgeServiceSensor sensor(MovraEdgeServiceSensorStrategy::FindEdgeServiceRecord,
                                  machine().parameters.externalDomainName);
    std::vector<EdgeServiceRecordData> records;
    const bool visible = sensor.evaluate(std::back_inserter(records), dnsStatus);
    machine().cancelHoldTimer();
    if (!visible) {
        VYN_LOG_INFO(kLogger) << getLogPrefix() << "The _movra-edge record is not visible";
        machine().notifyEdgeConnectUnavailable(nextSequenceNumber(), machine().getTriggeringEventName());
        machine().resetTriggeringEventName();
        return false;
    }
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "The _movra-edge record is visible";
    if (hintDropped_ && machine().getTriggeringEventName() == "TimerExpiry") {
        VYN_LOG_INFO(kLogger) << getLogPrefix()
                              << "Send NetworkAccessOpportunity event when edge is visible and received "
                                 "HintNetworkInterfaceDropped event";
        machine().setTriggeringEventName("NetworkAccessOpportunity");
    }
    hintDropped_ = false;
    machine().notifyEdgeConnectAvailable(nextSequenceNumber(), records, machine().getTriggeringEventName());
    machine().resetTriggeringEventName();
    return true;
}

void Fsm::PollingState::onAllIpInterfaceDownEvent(const AllIpInterfaceDownEvent& event) {
    logProcessingEvent(event);
    clearRetrySchedule();
    clearDnsTimeoutRetrySchedule();
    machine().cancelHoldTimer();
    hintDropped_ = false;
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "IP Interface Down";
    machine().notifyEdgeConnectUnavailable(nextSequenceNumber(), "AllIpInterfaceDown");
}

void Fsm::PollingState::onApplicationWakeupEvent(const ApplicationWakeupEvent& event) {
    logProcessingEvent(event);
    int status = 0;
    doNetworkSensing(false, status);
}

void Fsm::PollingState::onHintNetworkInterfaceDroppedEvent(const HintNetworkInterfaceDroppedEvent& event) {
    logProcessingEvent(event);
    hintDropped_ = true;
}

void Fsm::PollingState::onIpInterfaceChangedEvent(const IpInterfaceChangedEvent& event) {
    logProcessingEvent(event);
    machine().cancelHoldTimer();
    machine().holdTimer.arm(std::make_unique<HoldTimer>(&machine())).startTimer();
    hintDropped_ = false;
    senseOnNextOpportunity_ = true;
    machine().setTriggeringEventName(event.getName());
    int status = 0;
    doNetworkSensing(false, status);
    if (status == kDnsStatusTimedOut) {
        VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "DNS query timeout";
        startDnsTimeoutRetrySchedule();
    } else {
        clearDnsTimeoutRetrySchedule();
        startRetrySchedule();
    }
}

void Fsm::PollingState::onNetworkAccessOpportunityEvent(const NetworkAccessOpportunityEvent& event) {
    logProcessingEvent(event);
    machine().setTriggeringEventName(event.getName());
    int status = 0;
    if (senseOnNextOpportunity_) {
        doNetworkSensing(false, status);
        senseOnNextOpportunity_ = false;
    } else if (hintDropped_) {
        doNetworkSensing(true, status);
        hintDropped_ = false;
    }
}

void Fsm::PollingState::onTimerExpiryEvent(const TimerExpiryEvent& event) {
    logProcessingEvent(event);
    machine().setTriggeringEventName(event.getName());
    int status = 0;
    doNetworkSensing(false, status);
    if (event.timerId == kSchedulePollDnsTimeout) {
        checkDnsTimeoutRetrySchedule();
    } else {
        checkRetrySchedule();
    }
}

void Fsm::PollingState::startRetrySchedule() {
    if (!inThisState()) {
        VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "After doNetworkSensing(), now in state "
                               << machine().getStateName();
        clearRetrySchedule();
        return;
    }
    if (retryScheduleStart_.valueInMicroseconds() != 0) {
        VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "After doNetworkSensing(), still in state " << getName()
                               << ", extending DNS retry schedule.";
        retryScheduleStart_ = Timestamp();
        return;
    }
    VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "After doNetworkSensing(), still in state " << getName()
                           << ", starting DNS retry schedule.";
    clearRetrySchedule();
    retryScheduleStart_ = Timestamp();
    pollRetryTimer_.arm(std::make_unique<TestTimer>(machine().controller(), machine().generation(), kSchedulePollRetry))
        .startPeriodicTimer(kPollRetryPeriodMs);
}

void Fsm::PollingState::checkRetrySchedule() {
    if (retryScheduleStart_.valueInMicroseconds() == 0) {
        return;
    }
    // Once the sensing has left Polling, the schedule's ticks would only reach states that drop them.
    if (!inThisState()) {
        VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "After doNetworkSensing(), now in state "
                               << machine().getStateName();
        clearRetrySchedule();
        return;
    }
    if (Timestamp().valueInMicroseconds() - retryScheduleStart_.valueInMicroseconds() >= kRetryScheduleLengthUs) {
        VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "After doNetworkSensing(), still in state " << getName()
                               << ", quitting DNS retry schedule.";
        clearRetrySchedule();
        return;
    }
    VYN_LOG_DEBUG(kLogger) << getLogPrefix() << "After doNetworkSensing(), still in state " << getName()
                           << ", still running DNS retry schedule.";
}

void Fsm::PollingState::clearRetrySchedule() {
    retryScheduleStart_ = Timestamp::never();
    if (pollRetryTimer_) {
        VYN_LOG_DEBUG(kLogger) << "Cancelling existing DNS retry timer.";
        pollRetryTimer_.reset();
    }
}

void Fsm::PollingState::startDnsTimeoutRetrySchedule() {
    if (backOffActive_) {
        return;  // a running back-off goes on from where it is
    }
    clearRetrySchedule();
    clearDnsTimeoutRetrySchedule();
    VYN_LOG_DEBUG(kLogger) << "Start DNS TIMEOUT retry";
    backOffIndex_ = 0;
    backOffActive_ = true;
    dnsTimeoutTimer_
        .arm(std::make_unique<TestTimer>(machine().controller(), machine().generation(), kSchedulePollDnsTimeout))
        .startOneShotTimer(kDnsTimeoutBackOff[backOffIndex_++]);
}

void Fsm::PollingState::checkDnsTimeoutRetrySchedule() {
    if (backOffActive_ && dnsTimeoutTimer_ && backOffIndex_ < kDnsTimeoutBackOff.size() && inThisState()) {
        clearDnsTimeoutRetrySchedule();
        const unsigned int interval = kDnsTimeoutBackOff[backOffIndex_++];
        VYN_LOG_DEBUG(kLogger) << "Schedule next DNS TIMEOUT retry, interval: " << interval;
        backOffActive_ = true;
        dnsTimeoutTimer_
            .arm(std::make_unique<TestTimer>(machine().controller(), machine().generation(), kSchedulePollDnsTimeout))
            .startOneShotTimer(interval);
        return;
    }
    clearDnsTimeoutRetrySchedule();
}

void Fsm::PollingState::clearDnsTimeoutRetrySchedule() {
    backOffActive_ = false;
    if (dnsTimeoutTimer_) {
        VYN_LOG_DEBUG(kLogger) << "Cancelling existing DNS TIMEOUT retry timer.";
        dnsTimeoutTimer_.reset();
    }
}

}  // namespace vyn::edge
