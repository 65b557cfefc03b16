#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "edge/fsm/FsmFrame.h"
#include "vyn/edge/DetectionParameters.h"
#include "vyn/edge/DirectConnectivityTester.h"
#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/InternalNetworkVisibilityTester.h"
#include "vyn/edge/ServiceRecord.h"
#include "vyn/edge/Timestamp.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {

/// What the machine counts, readable from any thread through getStatistics.
struct DetectDirectConnectAvailableFsmStatistics {
    int countFsmEventsCreated = 0;
    int countFsmEventsProcessed = 0;
    int countIdleStateEntered = 0;
    int countPollingStateEntered = 0;
    int countConfirmingStateEntered = 0;
    int countDirectConnectAvailableNotified = 0;
    int countEdgeConnectAvailableNotified = 0;
    int countEdgeConnectUnavailableNotified = 0;
    int countConfirmingDirectConnectivityNotified = 0;
};

/// The machine's event kinds by number, and their names.
struct DetectDirectConnectAvailableFsmEventKinds {
    enum Type : int {
        StartPolling = 0,
        TimerExpiry = 1,
        NetworkAccessOpportunity = 2,
        IpInterfaceChanged = 3,
        AllIpInterfaceDown = 4,
        ApplicationWakeup = 5,
        HintNetworkInterfaceDropped = 6,
    };
    static constexpr const char* kNames[] = {
        "StartPolling",       "TimerExpiry",       "NetworkAccessOpportunity",   "IpInterfaceChanged",
        "AllIpInterfaceDown", "ApplicationWakeup", "HintNetworkInterfaceDropped"};
};

/// The machine that runs while the client is outside: it reports whether the edge is visible and watches for the
/// internal network to come back, which a few TCP tests in a row must confirm before it is reported.
///
/// Driven by the transition-detection controller on its serving thread; only getStateName and getStatistics may be
/// called from other threads. Its timers queue events on the controller, except the hold timer, which reports on
/// its own thread that confirmation is in progress. Each timer belongs to the state that armed it and ends when the
/// machine leaves that state; the hold timer, armed in Polling, goes on into the confirmation it announces.
/// Destroying the machine kills every timer.
class DetectDirectConnectAvailableFsm
    : public FsmFrame<class DetectDirectConnectAvailableFsmState, DetectDirectConnectAvailableFsmEventKinds,
                      DetectDirectConnectAvailableFsmStatistics> {
public:
    using Statistics = DetectDirectConnectAvailableFsmStatistics;

    static const char* const kScheduleConfirmTest;
    static const char* const kSchedulePollRetry;
    static const char* const kSchedulePollDnsTimeout;

    class StartPollingEvent : public NamedEvent<FsmEvent::StartPolling> {
    public:
        explicit StartPollingEvent(std::string originLabel) : originLabel(std::move(originLabel)) {}
        std::string toString() const override;
        std::string originLabel;
    };
    class TimerExpiryEvent : public NamedEvent<FsmEvent::TimerExpiry> {
    public:
        explicit TimerExpiryEvent(std::string timerId) : timerId(std::move(timerId)) {}
        std::string timerId;
    };
    using NetworkAccessOpportunityEvent = NamedEvent<FsmEvent::NetworkAccessOpportunity>;
    using IpInterfaceChangedEvent = NamedEvent<FsmEvent::IpInterfaceChanged>;
    using AllIpInterfaceDownEvent = NamedEvent<FsmEvent::AllIpInterfaceDown>;
    using ApplicationWakeupEvent = NamedEvent<FsmEvent::ApplicationWakeup>;
    using HintNetworkInterfaceDroppedEvent = NamedEvent<FsmEvent::HintNetworkInterfaceDropped>;

    using State = DetectDirectConnectAvailableFsmState;
    class IdleState;
    class PollingState;
    class ConfirmingState;

    /// Queues a TimerExpiry carrying its id on the controller.
    class TestTimer : public QueueingTimer {
    public:
        TestTimer(std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation, std::string timerId);
        // Killed before its id goes, since a tick in progress reads it (the base's kill would come too late).
        ~TestTimer() override { killTimer(); }
        void startOneShotTimer(unsigned int milliseconds);
        void startPeriodicTimer(unsigned int milliseconds);

    private:
        EdgeTransitionDetectionController::ControllerEvent* makeEvent(
            const EdgeTransitionDetectionController& controller) const override;
        const char* eventKind() const override { return "TimerExpiryEvent"; }
        const std::string timerId_;
    };

    /// Five seconds after an interface change that found the internal network, reports that confirmation is in
    /// progress, on the timer's thread.
    class HoldTimer : public Timer {
    public:
        explicit HoldTimer(DetectDirectConnectAvailableFsm* machine) : machine_(machine) {}
        ~HoldTimer() override;
        void onTimer() override;
        void startTimer();
        /// Kills the timer; a callback waiting for the listeners gives up instead of being waited for.
        void cancel();

    private:
        DetectDirectConnectAvailableFsm* const machine_;
        std::atomic<bool> cancelled_{false};
    };

    DetectDirectConnectAvailableFsm(std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation = 0);
    ~DetectDirectConnectAvailableFsm();

    /// Builds the states and enters Idle.
    void start();

    StartPollingEvent* createStartPollingEvent(const std::string& originLabel);
    TimerExpiryEvent* createTimerExpiryEvent(const std::string& timerId);
    NetworkAccessOpportunityEvent* createNetworkAccessOpportunityEvent();
    IpInterfaceChangedEvent* createIpInterfaceChangedEvent();
    AllIpInterfaceDownEvent* createAllIpInterfaceDownEvent();
    ApplicationWakeupEvent* createApplicationWakeupEvent();
    HintNetworkInterfaceDroppedEvent* createHintNetworkInterfaceDroppedEvent();

    void cancelTestTimer();
    void cancelHoldTimer();
    /// Kills every timer of the machine and of its states; the machine stays where it is.
    void cancelTimers();

    /// An interface change stays the recorded cause until the name is reset.
    void setTriggeringEventName(const std::string& name);
    void resetTriggeringEventName();
    std::string getTriggeringEventName() const;
    /// The name now in force, which becomes "Default"; one step, against the hold timer's thread.
    std::string takeTriggeringEventName();

    void notifyDirectConnectAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                      const std::string& eventName);
    void notifyEdgeConnectAvailable(unsigned int sequenceNumber, const std::vector<EdgeServiceRecordData>& edgeRecords,
                                    const std::string& eventName);
    void notifyEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName);
    void notifyConfirmingDirectConnectivity(unsigned int sequenceNumber, const std::string& eventName,
                                            const DetectionFsmController::StillWanted& stillWanted = {});

    // Serving-thread state, shared with the states.
    IdleState* idleState = nullptr;
    PollingState* pollingState = nullptr;
    ConfirmingState* confirmingState = nullptr;
    StateTimer<TestTimer> testTimer;
    StateTimer<HoldTimer> holdTimer;
    std::unique_ptr<DirectConnectivityTester> directTester;

private:
    // Guards the triggering event name, which the hold timer's thread also uses.
    mutable Mutex mutex_;
    std::string triggeringEventName_ VYN_GUARDED_BY(mutex_);
};

std::ostream& operator<<(std::ostream& os, const DetectDirectConnectAvailableFsm::Statistics& statistics);
std::ostream& operator<<(std::ostream& os, const DetectDirectConnectAvailableFsm::FsmEvent& event);

class DetectDirectConnectAvailableFsmState
    : public FsmState<DetectDirectConnectAvailableFsm, DetectDirectConnectAvailableFsm::FsmEvent, VYN_LOG_LEVEL_DEBUG> {
public:
    using Fsm = DetectDirectConnectAvailableFsm;

    void handle(const Fsm::FsmEvent& event);

    virtual void onStartPollingEvent(const Fsm::StartPollingEvent& event) { logIgnoringEvent(event); }
    virtual void onTimerExpiryEvent(const Fsm::TimerExpiryEvent& event) { logIgnoringEvent(event); }
    virtual void onNetworkAccessOpportunityEvent(const Fsm::NetworkAccessOpportunityEvent& event) {
        logIgnoringEvent(event);
    }
    virtual void onIpInterfaceChangedEvent(const Fsm::IpInterfaceChangedEvent& event) { logIgnoringEvent(event); }
    virtual void onAllIpInterfaceDownEvent(const Fsm::AllIpInterfaceDownEvent& event) { logIgnoringEvent(event); }
    virtual void onApplicationWakeupEvent(const Fsm::ApplicationWakeupEvent& event) { logIgnoringEvent(event); }
    virtual void onHintNetworkInterfaceDroppedEvent(const Fsm::HintNetworkInterfaceDroppedEvent& event) {
        logIgnoringEvent(event);
    }

    std::string logPrefix() const { return getLogPrefix(); }

protected:
    using FsmState::FsmState;
};

class DetectDirectConnectAvailableFsm::IdleState : public DetectDirectConnectAvailableFsmState {
public:
    explicit IdleState(Fsm* machine) : DetectDirectConnectAvailableFsmState("Idle", machine) {}

    void onEntry() override;
    void onStartPollingEvent(const StartPollingEvent& event) override;
    void onIpInterfaceChangedEvent(const IpInterfaceChangedEvent& event) override { recordInterfaceEvent(event); }
    void onAllIpInterfaceDownEvent(const AllIpInterfaceDownEvent& event) override { recordInterfaceEvent(event); }

private:
    void recordInterfaceEvent(const FsmEvent& event);
};

class DetectDirectConnectAvailableFsm::PollingState : public DetectDirectConnectAvailableFsmState {
public:
    explicit PollingState(Fsm* machine);
    ~PollingState() override;

    void onEntry() override;
    void onTimerExpiryEvent(const TimerExpiryEvent& event) override;
    void onNetworkAccessOpportunityEvent(const NetworkAccessOpportunityEvent& event) override;
    void onIpInterfaceChangedEvent(const IpInterfaceChangedEvent& event) override;
    void onAllIpInterfaceDownEvent(const AllIpInterfaceDownEvent& event) override;
    void onApplicationWakeupEvent(const ApplicationWakeupEvent& event) override;
    void onHintNetworkInterfaceDroppedEvent(const HintNetworkInterfaceDroppedEvent& event) override;

    void doNetworkSensing(bool observeQuietPeriod, int& dnsStatus);
    bool testInternalNetworkVisibility();
    bool testMovraEdgeVisibility(int& dnsStatus);
    bool isInQuietPeriod(const Timestamp& now, std::string& text) const;
    void startRetrySchedule();
    void checkRetrySchedule();
    void clearRetrySchedule();
    void startDnsTimeoutRetrySchedule();
    void checkDnsTimeoutRetrySchedule();
    void clearDnsTimeoutRetrySchedule();

private:
    bool inThisState() const { return machine().getStateName() == getName(); }

    Timestamp lastInternalProbe_ = Timestamp::never();
    Timestamp retryScheduleStart_ = Timestamp::never();
    StateTimer<TestTimer> pollRetryTimer_;
    std::size_t backOffIndex_ = 0;
    bool backOffActive_ = false;
    StateTimer<TestTimer> dnsTimeoutTimer_;
    bool hintDropped_ = false;
    bool senseOnNextOpportunity_ = true;
};

class DetectDirectConnectAvailableFsm::ConfirmingState : public DetectDirectConnectAvailableFsmState {
public:
    explicit ConfirmingState(Fsm* machine) : DetectDirectConnectAvailableFsmState("Confirming", machine) {}

    void onEntry() override;
    void onTimerExpiryEvent(const TimerExpiryEvent& event) override;
    void onAllIpInterfaceDownEvent(const AllIpInterfaceDownEvent& event) override;
    void onNetworkAccessOpportunityEvent(const NetworkAccessOpportunityEvent& event) override {
        recordIgnoredEvent(event);
    }
    void onIpInterfaceChangedEvent(const IpInterfaceChangedEvent& event) override { recordIgnoredEvent(event); }

    bool testDirectConnectivity();

private:
    void recordIgnoredEvent(const FsmEvent& event);
    void scheduleNextTest();

    std::uint32_t testsPassed_ = 0;
};

}  // namespace vyn::edge
