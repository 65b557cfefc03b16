#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "edge/fsm/FsmFrame.h"
#include "vyn/edge/DetectionParameters.h"
#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/InternalNetworkVisibilityTester.h"
#include "vyn/edge/ServiceRecord.h"
#include "vyn/edge/Timestamp.h"
#include "vyn/framework/Clock.h"

namespace vyn::edge {

/// What the machine counts, readable from any thread through getStatistics.
struct DetectDirectConnectUnavailableFsmStatistics {
    int countFsmEventsCreated = 0;
    int countFsmEventsProcessed = 0;
    int countIdleStateEntered = 0;
    int countMonitoringStateEntered = 0;
    unsigned int countDelayedSensingTimersScheduled = 0;
    int countDirectConnectAvailableNotified = 0;
    /// Nothing in this machine reports direct connectivity unavailable without the edge verdict.
    int countDirectConnectUnavailableNotified = 0;
    int countDirectAndEdgeConnectUnavailableNotified = 0;
    int countDirectConnectUnavailableAndEdgeConnectAvailableNotified = 0;
};

/// The machine's event kinds by number, and their names.
struct DetectDirectConnectUnavailableFsmEventKinds {
    enum Type : int {
        StartMonitoring = 0,
        HintNetworkInterfaceDropped = 1,
        HintNetworkStackNotReady = 2,
        DelayedSensingTimerExpiry = 3,
        IpInterfaceChanged = 4,
        AllIpInterfaceDown = 5,
        NetworkAccessOpportunity = 6,
    };
    static constexpr const char* kNames[] = {
        "StartMonitoring",    "HintNetworkInterfaceDropped", "HintNetworkStackNotReady", "DelayedSensingTimerExpiry",
        "IpInterfaceChanged", "AllIpInterfaceDown",          "NetworkAccessOpportunity"};
};

/// The machine that runs while the client is inside: it probes the internal network when a hint or an interface
/// change suggests that it may have gone, re-announces it while it stays, and on losing it reports what it sees of
/// the edge and returns to Idle.
///
/// Driven by the transition-detection controller on its serving thread; only getStateName and getStatistics may be
/// called from other threads. The delayed-sensing timer only queues an event on the controller; it belongs to
/// Monitoring, and ends when the machine leaves it.
class DetectDirectConnectUnavailableFsm
    : public FsmFrame<class DetectDirectConnectUnavailableFsmState, DetectDirectConnectUnavailableFsmEventKinds,
                      DetectDirectConnectUnavailableFsmStatistics> {
public:
    using Statistics = DetectDirectConnectUnavailableFsmStatistics;

    class StartMonitoringEvent : public NamedEvent<FsmEvent::StartMonitoring> {
    public:
        explicit StartMonitoringEvent(std::string label) : label(std::move(label)) {}
        std::string toString() const override;
        std::string label;
    };
    using HintNetworkInterfaceDroppedEvent = NamedEvent<FsmEvent::HintNetworkInterfaceDropped>;
    using HintNetworkStackNotReadyEvent = NamedEvent<FsmEvent::HintNetworkStackNotReady>;
    using DelayedSensingTimerExpiryEvent = NamedEvent<FsmEvent::DelayedSensingTimerExpiry>;
    using IpInterfaceChangedEvent = NamedEvent<FsmEvent::IpInterfaceChanged>;
    using AllIpInterfaceDownEvent = NamedEvent<FsmEvent::AllIpInterfaceDown>;
    using NetworkAccessOpportunityEvent = NamedEvent<FsmEvent::NetworkAccessOpportunity>;

    using State = DetectDirectConnectUnavailableFsmState;
    class IdleState;
    class MonitoringState;

    /// Queues a DelayedSensingTimerExpiry on the controller.
    class DelayedSensingTimer : public QueueingTimer {
    public:
        DelayedSensingTimer(std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation);
        // Killed while a tick in progress can still call this class's makeEvent.
        ~DelayedSensingTimer() override { killTimer(); }

    private:
        EdgeTransitionDetectionController::ControllerEvent* makeEvent(
            const EdgeTransitionDetectionController& controller) const override;
        const char* eventKind() const override { return "DelayedSensingTimerExpiryEvent"; }
    };

    DetectDirectConnectUnavailableFsm(std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation = 0);
    ~DetectDirectConnectUnavailableFsm();

    /// Builds the states and makes Idle current without entering it.
    void start();
    void setDelayedSensingDelay(std::chrono::milliseconds delay, std::chrono::milliseconds maximumDelay,
                                std::chrono::milliseconds tolerance);
    /// Kills the delayed-sensing timer; the machine stays where it is.
    void cancelTimers();

    StartMonitoringEvent* createStartMonitoringEvent(const std::string& label);
    HintNetworkInterfaceDroppedEvent* createHintNetworkInterfaceDroppedEvent();
    HintNetworkStackNotReadyEvent* createHintNetworkStackNotReadyEvent();
    DelayedSensingTimerExpiryEvent* createDelayedSensingTimerExpiryEvent();
    IpInterfaceChangedEvent* createIpInterfaceChangedEvent();
    AllIpInterfaceDownEvent* createAllIpInterfaceDownEvent();
    NetworkAccessOpportunityEvent* createNetworkAccessOpportunityEvent();

    void notifyDirectConnectAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                      const std::string& eventName);
    void notifyDirectAndEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName);
    void notifyDirectConnectUnavailableAndEdgeConnectAvailable(unsigned int sequenceNumber,
                                                               const std::vector<EdgeServiceRecordData>& edgeRecords,
                                                               const std::string& eventName);

    // Serving-thread state, shared with the states.
    IdleState* idleState = nullptr;
    MonitoringState* monitoringState = nullptr;
    StateTimer<DelayedSensingTimer> delayedSensingTimer;
    /// An interface event seen while both machines were idle, replayed when monitoring starts.
    std::string pendingNetworkChangeEventName;
};

/// One line per counter, the four notification counters as unavailable, available, unavailable-with-edge and
/// both-unavailable.
std::ostream& operator<<(std::ostream& os, const DetectDirectConnectUnavailableFsm::Statistics& statistics);

class DetectDirectConnectUnavailableFsmState
    : public FsmState<DetectDirectConnectUnavailableFsm, DetectDirectConnectUnavailableFsm::FsmEvent,
                      VYN_LOG_LEVEL_INFO> {
public:
    using Fsm = DetectDirectConnectUnavailableFsm;

    void handle(const Fsm::FsmEvent& event);

    virtual void onStartMonitoringEvent(const Fsm::StartMonitoringEvent& event) { logIgnoringEvent(event); }
    virtual void onHintNetworkInterfaceDroppedEvent(const Fsm::HintNetworkInterfaceDroppedEvent& event) {
        logIgnoringEvent(event);
    }
    virtual void onHintNetworkStackNotReadyEvent(const Fsm::HintNetworkStackNotReadyEvent& event) {
        logIgnoringEvent(event);
    }
    virtual void onDelayedSensingTimerExpiryEvent(const Fsm::DelayedSensingTimerExpiryEvent& event) {
        logIgnoringEvent(event);
    }
    virtual void onIpInterfaceChangedEvent(const Fsm::IpInterfaceChangedEvent& event) { logIgnoringEvent(event); }
    virtual void onAllIpInterfaceDownEvent(const Fsm::AllIpInterfaceDownEvent& event) { logIgnoringEvent(event); }
    virtual void onNetworkAccessOpportunityEvent(const Fsm::NetworkAccessOpportunityEvent& event) {
        logIgnoringEvent(event);
    }

protected:
    using FsmState::FsmState;
};

class DetectDirectConnectUnavailableFsm::IdleState : public DetectDirectConnectUnavailableFsmState {
public:
    explicit IdleState(Fsm* machine) : DetectDirectConnectUnavailableFsmState("Idle", machine) {}

    void onEntry() override;
    void onStartMonitoringEvent(const StartMonitoringEvent& event) override;
    void onIpInterfaceChangedEvent(const IpInterfaceChangedEvent& event) override { rememberInterfaceEvent(event); }
    void onAllIpInterfaceDownEvent(const AllIpInterfaceDownEvent& event) override { rememberInterfaceEvent(event); }

private:
    void rememberInterfaceEvent(const FsmEvent& event);
};

class DetectDirectConnectUnavailableFsm::MonitoringState : public DetectDirectConnectUnavailableFsmState {
public:
    explicit MonitoringState(Fsm* machine) : DetectDirectConnectUnavailableFsmState("Monitoring", machine) {}

    void onEntry() override;
    void onHintNetworkInterfaceDroppedEvent(const HintNetworkInterfaceDroppedEvent& event) override;
    void onHintNetworkStackNotReadyEvent(const HintNetworkStackNotReadyEvent& event) override;
    void onDelayedSensingTimerExpiryEvent(const DelayedSensingTimerExpiryEvent& event) override;
    void onIpInterfaceChangedEvent(const IpInterfaceChangedEvent& event) override;
    void onAllIpInterfaceDownEvent(const AllIpInterfaceDownEvent& event) override;
    void onNetworkAccessOpportunityEvent(const NetworkAccessOpportunityEvent& event) override;

    /// Probes the internal network, and the edge when it is gone; `eventName` is the verdict's cause.
    void doNetworkSensing(const std::string& eventName);
    void scheduleDelayedSensingTimer();
    ServiceRecord getInternalServiceRecord();
    void setDelayedSensingDelay(std::chrono::milliseconds delay, std::chrono::milliseconds maximumDelay,
                                std::chrono::milliseconds tolerance);

private:
    /// The stand-in a test installed on the controller, else the machine's own; null without parameters.
    InternalNetworkVisibilityTester* chooseTester() const;
    void endDelayedSensing();

    Timestamp lastSensingTime_ = Timestamp::never();
    Clock::SteadyTime delayedSensingTarget_{};
    Clock::SteadyTime delayedSensingCeiling_{};
    bool delayedSensingPending_ = false;
    std::chrono::milliseconds delayedSensingDelay_{5000};
    std::chrono::milliseconds delayedSensingMaximumDelay_{20000};
    std::chrono::milliseconds delayedSensingTolerance_{100};
    bool interfaceDropHinted_ = false;
    bool firstNetworkAccessOpportunity_ = true;
};

}  // namespace vyn::edge
