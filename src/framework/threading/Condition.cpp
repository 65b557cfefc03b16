#include "vyn/framework/Condition.h"

#include <chrono>
#include <new>

#include "vyn/framework/Mutex.h"
#include "vyn/framework/PlainMutex.h"

namespace vyn {

// Every signal or broadcast that releases someone starts a new generation; a waiter may leave only when a release is
// pending and the generation has moved on since it began to wait. A thread that begins to wait after a signal
// therefore cannot take the release meant for one that was already waiting.
struct Condition::State {
    PlainMutex lock;
    PlainCondition changed;
    std::uint32_t waiters VYN_GUARDED_BY(lock) = 0;
    std::uint32_t toRelease VYN_GUARDED_BY(lock) = 0;
    std::uint32_t generation VYN_GUARDED_BY(lock) = 0;
};

Condition::Condition() : state_(new (std::nothrow) State) {}

Condition::~Condition() = default;

int Condition::wait(Mutex* mutex) {
    return waitUntil(mutex, nullptr);
}

int Condition::waitFor(Mutex* mutex, std::uint32_t milliseconds) {
    return waitUntil(mutex, &milliseconds);
}

int Condition::waitUntil(Mutex* mutex, const std::uint32_t* milliseconds) {
    if (!state_ || !mutex) {
        return -1;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds ? *milliseconds : 0);
    State& s = *state_;
    PlainLock lock(s.lock);
    ++s.waiters;
    const std::uint32_t myGeneration = s.generation;
    // Released while the internal lock is held, so no signal can slip in between.
    mutex->unlock();
    const auto released = [&]() VYN_REQUIRES(s.lock) { return s.toRelease > 0 && s.generation != myGeneration; };
    bool woken = true;
    if (milliseconds) {
        woken = s.changed.waitUntil(s.lock, deadline, released);
    } else {
        s.changed.wait(s.lock, released);
    }
    if (woken) {
        --s.toRelease;
    }
    --s.waiters;
    lock.unlock();
    mutex->lock();
    return woken ? 0 : 1;
}

int Condition::signal() {
    return release(false);
}

int Condition::broadcast() {
    return release(true);
}

int Condition::release(bool everyWaiter) {
    if (!state_) {
        return -1;
    }
    State& s = *state_;
    {
        PlainLock lock(s.lock);
        if (s.waiters <= s.toRelease) {
            return 0;
        }
        s.toRelease = everyWaiter ? s.waiters : s.toRelease + 1;
        ++s.generation;
    }
    // All wake, since only waiters of an earlier generation may take a release.
    s.changed.notifyAll();
    return 0;
}

}  // namespace vyn
