#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "vyn/framework/Export.h"
#include "vyn/framework/ThreadSafety.h"

namespace vyn {

// Inline, with the standard mutex and condition in place, as vyn::Mutex is: these are the locks of the thread pools,
// the timers and the clock, taken many times for each request.

/// A mutex that its holder must not lock again, for the locks that a PlainCondition waits on and those that guard
/// a few instructions. Where a holder may call code that takes the lock again, the lock is a vyn::Mutex.
/// Safe on any thread.
class VYN_CAPABILITY("mutex") VYN_EXPORT PlainMutex {
public:
    PlainMutex() = default;
    ~PlainMutex() = default;
    PlainMutex(const PlainMutex&) = delete;
    PlainMutex& operator=(const PlainMutex&) = delete;

    void lock() VYN_ACQUIRE() { mutex_.lock(); }
    void unlock() VYN_RELEASE() { mutex_.unlock(); }
    /// Takes the lock only when no thread holds it; true once held.
    bool tryLock() VYN_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    friend class PlainCondition;
    friend class PlainLockPair;
    std::mutex mutex_;
};

/// Holds a PlainMutex from construction to destruction; in between, unlock() and lock() give it up and take it back.
class VYN_SCOPED_CAPABILITY VYN_EXPORT PlainLock {
public:
    explicit PlainLock(PlainMutex& mutex) VYN_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    /// Takes over a hold that the caller already has, as from a successful tryLock().
    PlainLock(PlainMutex& mutex, std::adopt_lock_t) VYN_REQUIRES(mutex) : mutex_(mutex) {}
    ~PlainLock() VYN_RELEASE() {
        if (held_) {
            mutex_.unlock();
        }
    }
    PlainLock(const PlainLock&) = delete;
    PlainLock& operator=(const PlainLock&) = delete;

    void unlock() VYN_RELEASE() {
        held_ = false;
        mutex_.unlock();
    }
    void lock() VYN_ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }

private:
    PlainMutex& mutex_;
    bool held_ = true;
};

/// Holds two PlainMutexes from construction to destruction. Taken together, as one step, so that two threads that
/// lock the same two in opposite orders do not deadlock.
class VYN_SCOPED_CAPABILITY VYN_EXPORT PlainLockPair {
public:
    PlainLockPair(PlainMutex& first, PlainMutex& second) VYN_ACQUIRE(first, second) : first_(first), second_(second) {
        std::lock(first_.mutex_, second_.mutex_);
    }
    ~PlainLockPair() VYN_RELEASE() {
        first_.unlock();
        second_.unlock();
    }
    PlainLockPair(const PlainLockPair&) = delete;
    PlainLockPair& operator=(const PlainLockPair&) = delete;

private:
    PlainMutex& first_;
    PlainMutex& second_;
};

/// The standard condition variable, waiting on a PlainMutex that the caller holds. A wait releases the mutex while it
/// sleeps and holds it again when it returns, also when the predicate throws. A predicate that reads what the mutex
/// guards says that it runs with the mutex held: `[this]() VYN_REQUIRES(mutex_) { return done_; }`. Waits may wake
/// spuriously, except those with a predicate, which return only once it holds or the time is up. A time-out runs on
/// the clock of its deadline, a duration's on the system's steady clock: a test that moves vyn::Clock does not move
/// it. Safe on any thread.
class VYN_EXPORT PlainCondition {
public:
    PlainCondition() = default;
    ~PlainCondition() = default;
    PlainCondition(const PlainCondition&) = delete;
    PlainCondition& operator=(const PlainCondition&) = delete;

    void notifyOne() noexcept { condition_.notify_one(); }
    void notifyAll() noexcept { condition_.notify_all(); }

    void wait(PlainMutex& mutex) VYN_REQUIRES(mutex) {
        Lent lent(mutex);
        condition_.wait(lent.lock);
    }
    template <class Predicate>
    void wait(PlainMutex& mutex, Predicate done) VYN_REQUIRES(mutex) {
        Lent lent(mutex);
        condition_.wait(lent.lock, std::move(done));
    }
    /// Returns by `deadline` at the latest.
    template <class Clock, class Duration>
    void waitUntil(PlainMutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline) VYN_REQUIRES(mutex) {
        Lent lent(mutex);
        condition_.wait_until(lent.lock, deadline);
    }
    /// What `done` answers last: false when the deadline passed first.
    template <class Clock, class Duration, class Predicate>
    bool waitUntil(PlainMutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline, Predicate done)
        VYN_REQUIRES(mutex) {
        Lent lent(mutex);
        return condition_.wait_until(lent.lock, deadline, std::move(done));
    }
    /// What `done` answers last: false when `timeout` passed first.
    template <class Rep, class Period, class Predicate>
    bool waitFor(PlainMutex& mutex, const std::chrono::duration<Rep, Period>& timeout, Predicate done)
        VYN_REQUIRES(mutex) {
        Lent lent(mutex);
        return condition_.wait_for(lent.lock, timeout, std::move(done));
    }

private:
    /// Lends the caller's hold of the mutex to the standard condition for one wait, and hands it back on every way out.
    struct Lent {
        explicit Lent(PlainMutex& mutex) : lock(mutex.mutex_, std::adopt_lock) {}
        ~Lent() { lock.release(); }
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
        std::unique_lock<std::mutex> lock;
    };

    std::condition_variable condition_;
};

}  // namespace vyn
