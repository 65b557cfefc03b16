#include "vyn/framework/Event.h"

#include <chrono>

namespace vyn {

Event::Event(bool autoReset) : autoReset_(autoReset) {}

Event::~Event() = default;

bool Event::set() {
    PlainLock lock(mutex_);
    if (signalled_) {
        return true;
    }
    signalled_ = true;
    if (autoReset_) {
        changed_.notifyOne();
    } else {
        changed_.notifyAll();
    }
    return true;
}

bool Event::reset() {
    PlainLock lock(mutex_);
    if (autoReset_) {
        return false;
    }
    signalled_ = false;
    return true;
}

bool Event::wait() {
    PlainLock lock(mutex_);
    changed_.wait(mutex_, [this]() VYN_REQUIRES(mutex_) { return signalled_; });
    if (autoReset_) {
        signalled_ = false;
    }
    return true;
}

bool Event::waitFor(int milliseconds) {
    if (milliseconds < 0) {
        return false;
    }
    PlainLock lock(mutex_);
    // One deadline for the whole wait: a wake-up that finds the signal taken by another waiter waits only for what
    // is left of the time-out.
    if (!changed_.waitFor(mutex_, std::chrono::milliseconds(milliseconds),
                          [this]() VYN_REQUIRES(mutex_) { return signalled_; })) {
        return false;
    }
    if (autoReset_) {
        signalled_ = false;
    }
    return true;
}

}  // namespace vyn
