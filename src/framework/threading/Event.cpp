#include "vyn/framework/Event.h"

#include <chrono>

#include "vyn/framework/PlainMutex.h"

namespace vyn {

struct Event::State {
    explicit State(bool autoReset) : autoReset(autoReset) {}
    const bool autoReset;
    PlainMutex mutex;
    PlainCondition changed;
    bool signalled VYN_GUARDED_BY(mutex) = false;
};

Event::Event(bool autoReset) : state_(std::make_unique<State>(autoReset)) {}

Event::~Event() = default;

bool Event::set() {
    PlainLock lock(state_->mutex);
    if (state_->signalled) {
        return true;
    }
    state_->signalled = true;
    if (state_->autoReset) {
        state_->changed.notifyOne();
    } else {
        state_->changed.notifyAll();
    }
    return true;
}

bool Event::reset() {
    PlainLock lock(state_->mutex);
    if (state_->autoReset) {
        return false;
    }
    state_->signalled = false;
    return true;
}

bool Event::wait() {
    State& s = *state_;
    PlainLock lock(s.mutex);
    s.changed.wait(s.mutex, [&s]() VYN_REQUIRES(s.mutex) { return s.signalled; });
    if (s.autoReset) {
        s.signalled = false;
    }
    return true;
}

bool Event::waitFor(int milliseconds) {
    if (milliseconds < 0) {
        return false;
    }
    State& s = *state_;
    PlainLock lock(s.mutex);
    // One deadline for the whole wait: a wake-up that finds the signal taken by another waiter waits only for what
    // is left of the time-out.
    if (!s.changed.waitFor(s.mutex, std::chrono::milliseconds(milliseconds),
                           [&s]() VYN_REQUIRES(s.mutex) { return s.signalled; })) {
        return false;
    }
    if (s.autoReset) {
        s.signalled = false;
    }
    return true;
}

}  // namespace vyn
