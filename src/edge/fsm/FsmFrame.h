#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "edge/fsm/DetectionFsmController.h"
#include "edge/fsm/StateTimer.h"
#include "platform/logger/Log.h"
#include "vyn/edge/DetectionParameters.h"
#include "vyn/edge/InternalNetworkVisibilityTester.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/Timer.h"

namespace vyn::edge {

/// A timer that, when it fires, queues one controller event on the machine's controller and touches nothing of the
/// machine, so that the machine's state stays with the serving thread. The controller drops the event once the
/// machine that armed the timer has been replaced, and the timer then kills itself. Destroying the timer kills it, also
/// from its own callback; a derived timer kills it in its own destructor, before what its makeEvent reads is gone.
class QueueingTimer : public Timer {
public:
    QueueingTimer(std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation, std::string owner)
        : controller_(std::move(controller)), generation_(generation), owner_(std::move(owner)) {}
    ~QueueingTimer() override { killTimer(); }

    void onTimer() final;

protected:
    virtual EdgeTransitionDetectionController::ControllerEvent* makeEvent(
        const EdgeTransitionDetectionController& controller) const = 0;
    /// "TimerExpiryEvent", for the log line when the controller has gone.
    virtual const char* eventKind() const = 0;

private:
    const std::weak_ptr<DetectionFsmController> controller_;
    const std::uint64_t generation_;
    // "DetectDirectConnectAvailableFsm::TestTimer", for the log line of each tick.
    const std::string owner_;
};

/// The logger of both machines.
VYNLogger* fsmLogger();

/// An event of one machine. `Kinds` holds the machine's enumeration of event kinds and `kNames`, the kinds' names
/// in the same order; deriving from it keeps the two machines' events apart and lets `FsmEvent::StartPolling` name
/// a kind.
template <class Kinds>
class FsmEvent : public Kinds {
public:
    explicit FsmEvent(int type) : type(type) {}
    virtual ~FsmEvent() = default;
    /// "FsmEvent: 4".
    virtual std::string toString() const { return "FsmEvent: " + std::to_string(type); }
    /// The name that verdicts carry, "IpInterfaceChanged".
    virtual std::string getName() const = 0;

    int type;
};

/// The event of one kind, which a state's handler for that kind receives.
template <class Kinds, int TypeId>
class NamedFsmEvent : public FsmEvent<Kinds> {
public:
    static constexpr int kType = TypeId;
    NamedFsmEvent() : FsmEvent<Kinds>(TypeId) {}
    std::string getName() const override { return Kinds::kNames[TypeId]; }
};

/// What both machines share beyond their states: name, start flag, the way to their controller, the detection
/// parameters with the internal tester made from them, and the reporting of verdicts.
class FsmFrameBase {
public:
    std::string getName() const { return name_; }
    bool isStarted() const { return started_; }

    const std::weak_ptr<DetectionFsmController>& controller() const { return controller_; }
    std::uint64_t generation() const { return generation_; }
    /// The controller while it lives, for stand-in testers; null once it is gone.
    std::shared_ptr<DetectionFsmController> lockController() const { return controller_.lock(); }

    /// Keeps the tester, and with it the record it found, when the parameters are those in force.
    void setDetectionParameters(const DetectionParameters& next);

    // Serving-thread state, shared with the states.
    DetectionParameters parameters;
    std::unique_ptr<InternalNetworkVisibilityTester> internalTester;
    /// Written by the controller just before it hands over an interface event.
    bool bothFsmsIdle = false;

    /// Where the states keep their timers, each ended when the state that armed it is left.
    StateTimers& stateTimers() { return stateTimers_; }

protected:
    FsmFrameBase(std::string name, std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation)
        : name_(std::move(name)), controller_(std::move(controller)), generation_(generation) {}
    ~FsmFrameBase() = default;

    /// Reports through the controller; `operation` names the report in the warning when the controller is gone.
    void report(const char* operation, const DetectionFsmController::Verdict& verdict,
                const DetectionFsmController::StillWanted& stillWanted = {}) const;
    void logNotStarted() const;
    void markStarted() { started_ = true; }

private:
    const std::string name_;
    const std::weak_ptr<DetectionFsmController> controller_;
    const std::uint64_t generation_;
    bool started_ = false;
    StateTimers stateTimers_;
};

/// A machine's frame: its current state, the dispatch of its events and its counters. `Statistics` has a
/// `countFsmEventsProcessed`. States are changed only on the serving thread; the state name and the counters may be
/// read from any thread.
template <class State, class Kinds, class Statistics>
class FsmFrame : public FsmFrameBase {
public:
    using FsmEvent = edge::FsmEvent<Kinds>;
    template <int TypeId>
    using NamedEvent = NamedFsmEvent<Kinds, TypeId>;

    std::string getStateName() const {
        const State* state = current_.load();
        return state ? state->getName() : "Null";
    }
    /// Ends the timers that the state left had armed, makes `state` current and runs its entry.
    void setState(State* state) {
        stateTimers().change(state);
        current_.store(state);
        state->onEntry();
    }
    State* currentState() const { return current_.load(); }

    /// Takes ownership, and hands the event to the current state once the machine has started.
    void processEvent(FsmEvent* event) {
        std::unique_ptr<FsmEvent> owned(event);
        if (!owned) {
            return;
        }
        if (!isStarted()) {
            logNotStarted();
            return;
        }
        currentState()->handle(*owned);
        count(&Statistics::countFsmEventsProcessed);
    }

    void getStatistics(Statistics& statistics) const {
        ScopedLock lock(statisticsMutex_);
        statistics = statistics_;
    }
    /// Adds one to a counter; the counters are read from other threads.
    template <class Counter>
    void count(Counter Statistics::*counter) {
        ScopedLock lock(statisticsMutex_);
        ++(statistics_.*counter);
    }

protected:
    using FsmFrameBase::FsmFrameBase;
    ~FsmFrame() = default;

    /// Counts a new event and hands it on.
    template <class Event>
    Event* created(Event* event) {
        count(&Statistics::countFsmEventsCreated);
        return event;
    }
    void setStateWithoutEntry(State* state) {
        stateTimers().change(state);
        current_.store(state);
    }

private:
    std::atomic<State*> current_{nullptr};
    mutable Mutex statisticsMutex_;
    Statistics statistics_ VYN_GUARDED_BY(statisticsMutex_);
};

/// The state base of both machines: its name, its machine, the dispatch of an event to the handler for its kind,
/// and the log lines every state writes. An event that the state ignores is logged at `IgnoredEventLevel`.
template <class Machine, class Event, VYNLogLevel IgnoredEventLevel>
class FsmState {
public:
    virtual ~FsmState() = default;
    FsmState(const FsmState&) = delete;
    FsmState& operator=(const FsmState&) = delete;

    virtual void onEntry() = 0;
    const std::string& getName() const { return name_; }
    /// "DetectDirectConnectAvailable.Polling: ".
    std::string getLogPrefix() const { return machine_->getName() + "." + name_ + ": "; }

    void logIgnoringEvent(const Event& event) const {
        VYN_LOG_AT(fsmLogger(), IgnoredEventLevel) << getLogPrefix() << "Ignoring event " << event.getName();
    }
    void logProcessingEvent(const Event& event) const {
        VYN_LOG_INFO(fsmLogger()) << getLogPrefix() << "Processing event " << event.getName();
    }

protected:
    FsmState(std::string name, Machine* machine) : name_(std::move(name)), machine_(machine) {}

    Machine& machine() const { return *machine_; }

    /// Hands `event` to the one of `handlers` made for its kind. An event whose class does not match its kind
    /// reaches no handler.
    template <class Self, class... Specific>
    static void dispatch(Self& state, const Event& event, void (Self::*... handlers)(const Specific&)) {
        static_cast<void>((deliver(state, event, handlers) || ...));
    }

private:
    template <class Self, class Specific>
    static bool deliver(Self& state, const Event& event, void (Self::*handler)(const Specific&)) {
        if (event.type != Specific::kType) {
            return false;
        }
        if (const auto* specific = dynamic_cast<const Specific*>(&event)) {
            (state.*handler)(*specific);
        }
        return true;
    }

    const std::string name_;
    Machine* const machine_;
};

void logUnlockedController(const char* operation);

/// Marks the calling thread as running a machine's timer callback for the scope's life. Whoever releases the
/// controller's last reference there must not destroy it on that thread, since destruction kills the very timers
/// whose callbacks it would then wait for.
class FsmTimerCallbackScope {
public:
    FsmTimerCallbackScope();
    ~FsmTimerCallbackScope();
    FsmTimerCallbackScope(const FsmTimerCallbackScope&) = delete;
    FsmTimerCallbackScope& operator=(const FsmTimerCallbackScope&) = delete;

    static bool active();

private:
    bool previous_;
};

}  // namespace vyn::edge
