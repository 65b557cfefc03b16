/*
 * Runs onTimer on the clock's workers, once or periodically, and lets killTimer() wait for a tick
 * in progress. An alarm carries only an id, which callback() looks up in the registry, so a tick
 * that arrives after the kill finds nothing and returns. Setting, killing and starting a tick take
 * the registry's lock and then the timer's; onTimer itself runs with neither held. A timer that
 * was set must be killed before it is destroyed, even if it was a one-shot that has already fired.
 */
#include "vyn/framework/Timer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "vyn/framework/Clock.h"
#include "vyn/framework/PlainMutex.h"

namespace vyn {

// What a tick needs of its timer. Shared with callbacks in progress, so that a timer may be destroyed by its own
// onTimer: the callback still finishes its bookkeeping here.
struct Timer::State {
    explicit State(Timer* owner) : owner(owner) {}
    // Not owned. It stays valid during a tick because killTimer() waits for the tick, except when
    // called from within it.
    Timer* const owner;
    PlainMutex lock;
    PlainCondition callbackDone;
    std::optional<Clock::AlarmId> alarm VYN_GUARDED_BY(lock);
    int id VYN_GUARDED_BY(lock) = -1;
    int runningCallbacks VYN_GUARDED_BY(lock) = 0;
    std::thread::id callbackThread VYN_GUARDED_BY(lock);  // the thread inside onTimer
    bool killed VYN_GUARDED_BY(lock) = false;
};

namespace {

struct Registry {
    /// Taken before a timer's lock, in every path.
    PlainMutex lock VYN_ACQUIRED_BEFORE(Timer::State::lock);
    unsigned nextTimerId VYN_GUARDED_BY(lock) = 1;
    std::map<int, std::shared_ptr<Timer::State>> timers VYN_GUARDED_BY(lock);
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

}  // namespace

Timer::Timer() : state_(std::make_shared<State>(this)) {}

Timer::~Timer() {
    bool set;
    {
        PlainLock lock(state_->lock);
        set = state_->id != -1;
    }
    if (set) {
        std::printf("Timer::~Timer: Timer %p: missing killTimer() call\n", static_cast<void*>(this));
        std::fflush(stdout);
        std::abort();
    }
}

int Timer::setTimer(std::uint32_t ms, bool periodic) {
    if (ms == 0) {
        std::fprintf(stderr, "Timer::setTimer: %p: invalid period 0 ms\n", static_cast<void*>(this));
        return -1;
    }
    Registry& r = registry();
    PlainLock registryLock(r.lock);
    // The mask keeps ids from being negative, so none equals -1, the mark for "not set". After
    // 0x7FFFFFFF comes 0, and later ids may meet a timer still registered, hence the check below.
    const int id = static_cast<int>(r.nextTimerId++ & 0x7FFFFFFF);
    PlainLock timerLock(state_->lock);
    // Nothing clears killed, so a timer that was killed once, even before being set, cannot be set
    // again.
    if (state_->id != -1 || state_->killed) {
        return -1;
    }
    if (r.timers.contains(id)) {
        std::fprintf(stderr, "Timer::setTimer: Timer %p not set (already set?)\n", static_cast<void*>(this));
        return -1;
    }
    const std::chrono::milliseconds period(ms);
    try {
        // Armed with the registry locked: a tick that comes at once waits in callback() until the
        // timer is registered below.
        state_->alarm = Clock::arm(period, periodic ? period : std::chrono::milliseconds(0), [id] { callback(id); });
    } catch (const std::system_error&) {
        std::fprintf(stderr, "Timer::setTimer: Timer %p: scheduleTimer failed (return value %d)\n",
                     static_cast<void*>(this), -1);
        return -1;
    }
    r.timers.emplace(id, state_);
    state_->id = id;
    return 0;
}

void Timer::killTimer() {
    Registry& r = registry();
    {
        PlainLock registryLock(r.lock);
        PlainLock timerLock(state_->lock);
        if (state_->id != -1) {
            r.timers.erase(state_->id);
        }
        if (state_->alarm) {
            // Does not recall a tick already handed to a worker; the erased registry entry stops
            // that one.
            Clock::disarm(*state_->alarm);
            state_->alarm.reset();
        }
        state_->killed = true;
        state_->id = -1;
    }
    // Waits without the registry's lock, so that other timers keep ticking; and not at all from the timer's own
    // callback, which would wait for itself.
    State& state = *state_;
    PlainLock timerLock(state.lock);
    if (state.callbackThread != std::this_thread::get_id()) {
        state.callbackDone.wait(state.lock,
                                [&state]() VYN_REQUIRES(state.lock) { return state.runningCallbacks == 0; });
    }
}

void Timer::callback(int id) {
    std::shared_ptr<State> state;
    bool mayRun = false;
    {
        Registry& r = registry();
        PlainLock registryLock(r.lock);
        auto it = r.timers.find(id);
        if (it == r.timers.end()) {
            return;  // killed
        }
        state = it->second;
        PlainLock timerLock(state->lock);
        // A tick that comes while the previous one is still running is skipped, not queued.
        // Marking it under both locks means killTimer() either removes the entry first or sees the
        // running tick and waits.
        if (!state->killed && state->runningCallbacks < 1) {
            state->runningCallbacks = 1;
            state->callbackThread = std::this_thread::get_id();
            mayRun = true;
        }
    }
    if (!mayRun) {
        std::fprintf(stderr, "Timer::callback: Timer %p skipped (failed to acquire reference)\n",
                     static_cast<void*>(state->owner));
        return;
    }
    // Exceptions stop here so that the bookkeeping below is reached; otherwise killTimer() would
    // wait forever and later ticks would be skipped.
    try {
        state->owner->onTimer();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Timer::callback: Timer %p: onTimer ended by exception: %s\n",
                     static_cast<void*>(state->owner), e.what());
    } catch (...) {
        std::fprintf(stderr, "Timer::callback: Timer %p: onTimer ended by exception\n",
                     static_cast<void*>(state->owner));
    }
    // From here on only the state is used, since onTimer may have destroyed its timer.
    PlainLock timerLock(state->lock);
    state->runningCallbacks = 0;
    state->callbackThread = std::thread::id();
    state->callbackDone.notifyAll();
}

}  // namespace vyn
