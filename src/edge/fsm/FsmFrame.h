#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "edge/fsm/DetectionFsmController.h"
#include "vyn/framework/Timer.h"

namespace vyn::edge {

/// A timer that, when it fires, queues one controller event on the machine's controller and touches nothing of the
/// machine, so that the machine's state stays with the serving thread. The controller drops the event once the
/// machine that armed the timer has been replaced. Destroying the timer kills it, also from its own callback.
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

/// What both machines share: their name, their current state, the start flag, the dispatch frame and the
/// reporting of verdicts to the controller. States are changed only on the serving thread; the state name may be
/// read from any thread.
template <class State>
class FsmFrame {
public:
    std::string getName() const { return name_; }
    std::string getStateName() const {
        const State* state = current_.load();
        return state ? state->getName() : "Null";
    }
    bool isStarted() const { return started_; }
    /// Makes `state` current and runs its entry; there is no exit action.
    void setState(State* state) {
        current_.store(state);
        state->onEntry();
    }
    State* currentState() const { return current_.load(); }

    const std::weak_ptr<DetectionFsmController>& controller() const { return controller_; }
    std::uint64_t generation() const { return generation_; }

    /// The controller while it lives, for stand-in testers; null once it is gone.
    std::shared_ptr<DetectionFsmController> lockController() const { return controller_.lock(); }

protected:
    FsmFrame(std::string name, std::weak_ptr<DetectionFsmController> controller, std::uint64_t generation)
        : name_(std::move(name)), controller_(std::move(controller)), generation_(generation) {}
    ~FsmFrame() = default;

    /// Reports through the controller; `operation` names the report in the warning when the controller is gone.
    void report(const char* operation, const DetectionFsmController::Verdict& verdict,
                const DetectionFsmController::StillWanted& stillWanted = {}) const;

    void markStarted() { started_ = true; }
    void setStateWithoutEntry(State* state) { current_.store(state); }

private:
    const std::string name_;
    const std::weak_ptr<DetectionFsmController> controller_;
    const std::uint64_t generation_;
    std::atomic<State*> current_{nullptr};
    bool started_ = false;
};

/// The state base of both machines: its name, its machine and the log lines every state writes.
template <class Machine, class Event>
class FsmState {
public:
    virtual ~FsmState() = default;
    FsmState(const FsmState&) = delete;
    FsmState& operator=(const FsmState&) = delete;

    virtual void onEntry() = 0;
    const std::string& getName() const { return name_; }
    /// "DetectDirectConnectAvailable.Polling: ".
    std::string getLogPrefix() const { return machine_->getName() + "." + name_ + ": "; }

protected:
    FsmState(std::string name, Machine* machine) : name_(std::move(name)), machine_(machine) {}

    Machine& machine() const { return *machine_; }

private:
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

template <class State>
void FsmFrame<State>::report(const char* operation, const DetectionFsmController::Verdict& verdict,
                             const DetectionFsmController::StillWanted& stillWanted) const {
    if (auto controller = controller_.lock()) {
        // The controller's last owner may let go inside the listeners; the controller then ends here, and with
        // it this machine, so nothing may follow.
        controller->deliverVerdict(generation_, verdict, stillWanted);
        return;
    }
    logUnlockedController(operation);
}

}  // namespace vyn::edge
