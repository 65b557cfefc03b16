#include "vyn/framework/Timer.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "vyn/framework/Clock.h"

namespace vyn {

// What a tick needs of its timer. Shared with callbacks in progress, so that a timer may be destroyed by its own
// onTimer: the callback still finishes its bookkeeping here.
struct Timer::State {
    explicit State(Timer* owner) : owner(owner) {}
    Timer* const owner;
    std::mutex lock;
    std::condition_variable callbackDone;
    std::optional<Clock::AlarmId> alarm;  // guarded by lock
    int id = -1;                          // guarded by lock
    int runningCallbacks = 0;             // guarded by lock
    std::thread::id callbackThread;       // the thread inside onTimer; guarded by lock
    bool killed = false;                  // guarded by lock
};

namespace {

// Lock order: the registry's lock before a timer's lock, in every path.
struct Registry {
    std::mutex lock;
    unsigned nextTimerId = 1;                             // guarded by lock
    std::map<int, std::shared_ptr<Timer::State>> timers;  // guarded by lock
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
        std::lock_guard lock(state_->lock);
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
    std::lock_guard registryLock(r.lock);
    const int id = static_cast<int>(r.nextTimerId++ & 0x7FFFFFFF);
    std::lock_guard timerLock(state_->lock);
    if (state_->id != -1 || state_->killed) {
        return -1;
    }
    if (r.timers.contains(id)) {
        std::fprintf(stderr, "Timer::setTimer: Timer %p not set (already set?)\n", static_cast<void*>(this));
        return -1;
    }
    const std::chrono::milliseconds period(ms);
    try {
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
        std::lock_guard registryLock(r.lock);
        std::lock_guard timerLock(state_->lock);
        if (state_->id != -1) {
            r.timers.erase(state_->id);
        }
        if (state_->alarm) {
            Clock::disarm(*state_->alarm);
            state_->alarm.reset();
        }
        state_->killed = true;
        state_->id = -1;
    }
    // Waits without the registry's lock, so that other timers keep ticking; and not at all from the timer's own
    // callback, which would wait for itself.
    std::unique_lock timerLock(state_->lock);
    if (state_->callbackThread != std::this_thread::get_id()) {
        state_->callbackDone.wait(timerLock, [this] { return state_->runningCallbacks == 0; });
    }
}

void Timer::callback(int id) {
    std::shared_ptr<State> state;
    bool mayRun = false;
    {
        Registry& r = registry();
        std::lock_guard registryLock(r.lock);
        auto it = r.timers.find(id);
        if (it == r.timers.end()) {
            return;  // killed
        }
        state = it->second;
        std::lock_guard timerLock(state->lock);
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
    try {
        state->owner->onTimer();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Timer::callback: Timer %p: onTimer ended by exception: %s\n",
                     static_cast<void*>(state->owner), e.what());
    } catch (...) {
        std::fprintf(stderr, "Timer::callback: Timer %p: onTimer ended by exception\n",
                     static_cast<void*>(state->owner));
    }
    std::lock_guard timerLock(state->lock);
    state->runningCallbacks = 0;
    state->callbackThread = std::thread::id();
    state->callbackDone.notify_all();
}

}  // namespace vyn
