#pragma once

#include <mutex>

#include "vyn/framework/Export.h"
#include "vyn/framework/ThreadSafety.h"

namespace vyn {

// Inline, with the mutex in place: a request takes these locks dozens of times, and a call into the library for each,
// with the mutex behind a pointer, cost it more than the locking itself.

/// A recursive mutex: the thread that holds it may lock it again and must unlock it as often.
/// Safe on any thread. A mutex may be shared between owners through std::shared_ptr.
class VYN_CAPABILITY("mutex") VYN_EXPORT Mutex {
public:
    Mutex() = default;
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    /// 0 once held.
    int lock() VYN_ACQUIRE() {
        mutex_.lock();
        return 0;
    }
    /// 0 once released.
    int unlock() VYN_RELEASE() {
        mutex_.unlock();
        return 0;
    }
    /// Takes the lock unless another thread holds it; true once held, also again by its holder.
    bool tryLock() VYN_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

/// Holds a mutex from construction until unlock() or destruction, whichever comes first.
class VYN_SCOPED_CAPABILITY VYN_EXPORT ScopedLock {
public:
    explicit ScopedLock(Mutex* mutex) VYN_ACQUIRE(mutex) : mutex_(mutex) {
        if (mutex_) {
            mutex_->lock();
        }
    }
    explicit ScopedLock(Mutex& mutex) VYN_ACQUIRE(mutex) : ScopedLock(&mutex) {}
    /// Takes over a hold that the caller already has, as from a successful tryLock().
    ScopedLock(Mutex& mutex, std::adopt_lock_t) VYN_REQUIRES(mutex) : mutex_(&mutex) {}
    ~ScopedLock() VYN_RELEASE() { unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    /// Releases early; the mutex's own result, or 0 when already released.
    int unlock() VYN_RELEASE() {
        if (!mutex_) {
            return 0;
        }
        Mutex* mutex = mutex_;
        mutex_ = nullptr;
        return mutex->unlock();
    }

private:
    Mutex* mutex_;
};

}  // namespace vyn
