#include "vyn/framework/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vyn {

struct Event::State {
    explicit State(bool autoReset) : autoReset(autoReset) {}
    const bool autoReset;
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;  // guarded by mutex
};

Event::Event(bool autoReset) : state_(std::make_unique<State>(autoReset)) {}

Event::~Event() = default;

bool Event::set() {
    std::lock_guard lock(state_->mutex);
    if (state_->signalled) {
        return true;
    }
    state_->signalled = true;
    if (state_->autoReset) {
        state_->changed.notify_one();
    } else {
        state_->changed.notify_all();
    }
    return true;
}

bool Event::reset() {
    std::lock_guard lock(state_->mutex);
    if (state_->autoReset) {
        return false;
    }
    state_->signalled = false;
    return true;
}

bool Event::wait() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->signalled; });
    if (state_->autoReset) {
        state_->signalled = false;
    }
    return true;
}

bool Event::waitFor(int milliseconds) {
    if (milliseconds < 0) {
        return false;
    }
    std::unique_lock lock(state_->mutex);
    // One deadline for the whole wait: a wake-up that finds the signal taken by another waiter waits only for what
    // is left of the time-out.
    if (!state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return state_->signalled; })) {
        return false;
    }
    if (state_->autoReset) {
        state_->signalled = false;
    }
    return true;
}

}  // namespace vyn
