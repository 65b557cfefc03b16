#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vyn::edge {

class StateTimerSlot;

/// Which of a machine's states is current, and the timers its states hold. A timer belongs to the state that was
/// current when it was armed: when the machine leaves that state, the timer ends, so that no tick of a state
/// outlives it and a machine at rest arms nothing. Used on the serving thread only, like the states.
class StateTimers {
public:
    StateTimers() = default;
    StateTimers(const StateTimers&) = delete;
    StateTimers& operator=(const StateTimers&) = delete;

    /// Ends the timers of the state now current, then makes `next` current.
    void change(const void* next);
    const void* current() const { return current_; }
    /// Ends every timer, whatever state holds it; the current state stays.
    void endAll();

private:
    friend class StateTimerSlot;
    void end(StateTimerSlot& slot);

    const void* current_ = nullptr;
    std::vector<StateTimerSlot*> slots_;
};

/// One place for a timer, registered with the machine's StateTimers for its whole life.
class StateTimerSlot {
public:
    virtual ~StateTimerSlot() { std::erase(timers_.slots_, this); }
    StateTimerSlot(const StateTimerSlot&) = delete;
    StateTimerSlot& operator=(const StateTimerSlot&) = delete;

    /// Hands the timer to `state`, which then ends it when it is left: for a timer that announces what the next
    /// state does.
    void passTo(const void* state) { owner_ = state; }

protected:
    /// `onEnd` is what the owner does when its state ends the timer, such as clearing the schedule it belongs to;
    /// the timer is destroyed after it in any case.
    StateTimerSlot(StateTimers& timers, std::function<void()> onEnd) : timers_(timers), onEnd_(std::move(onEnd)) {
        timers_.slots_.push_back(this);
    }

    void takenBy(const void* state) { owner_ = state; }
    const void* currentState() const { return timers_.current(); }
    /// Destroys the timer held, which kills it.
    virtual void release() = 0;

private:
    friend class StateTimers;

    StateTimers& timers_;
    const std::function<void()> onEnd_;
    const void* owner_ = nullptr;
};

inline void StateTimers::end(StateTimerSlot& slot) {
    if (slot.onEnd_) {
        slot.onEnd_();
    }
    slot.release();
}

inline void StateTimers::change(const void* next) {
    for (StateTimerSlot* slot : slots_) {
        if (current_ && slot->owner_ == current_) {
            end(*slot);
        }
    }
    current_ = next;
}

inline void StateTimers::endAll() {
    for (StateTimerSlot* slot : slots_) {
        end(*slot);
    }
}

/// Holds at most one timer of type T for the state that armed it. Destroying the slot, or arming another timer in
/// it, destroys the timer held.
template <class T>
class StateTimer final : public StateTimerSlot {
public:
    explicit StateTimer(StateTimers& timers, std::function<void()> onEnd = {})
        : StateTimerSlot(timers, std::move(onEnd)) {}
    ~StateTimer() override = default;

    /// Keeps `timer`, in place of the one held before, for the state now current; answers it, for setting.
    T& arm(std::unique_ptr<T> timer) {
        timer_ = std::move(timer);
        takenBy(currentState());
        return *timer_;
    }
    /// Destroys the timer held, if any.
    void reset() { release(); }

    explicit operator bool() const { return timer_ != nullptr; }
    T* operator->() const { return timer_.get(); }
    T* get() const { return timer_.get(); }

private:
    void release() override {
        timer_.reset();
        takenBy(nullptr);
    }

    std::unique_ptr<T> timer_;
};

}  // namespace vyn::edge
