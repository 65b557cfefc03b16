#pragma once

#include <memory>

#include "vyn/framework/Export.h"
#include "vyn/framework/ThreadSafety.h"

namespace vyn {

/// A recursive mutex: the thread that holds it may lock it again and must unlock it as often.
/// Safe on any thread. A mutex may be shared between owners through std::shared_ptr.
class VYN_CAPABILITY("mutex") VYN_EXPORT Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    /// 0 once held; 1, without waiting, when the mutex could not be built.
    int lock() VYN_ACQUIRE();
    /// 0 once released; 1 when the mutex could not be built.
    int unlock() VYN_RELEASE();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Holds a mutex from construction until unlock() or destruction, whichever comes first.
class VYN_SCOPED_CAPABILITY VYN_EXPORT ScopedLock {
public:
    explicit ScopedLock(Mutex* mutex) VYN_ACQUIRE(mutex);
    explicit ScopedLock(Mutex& mutex) VYN_ACQUIRE(mutex) : ScopedLock(&mutex) {}
    ~ScopedLock() VYN_RELEASE();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    /// Releases early; the mutex's own result, or 0 when already released.
    int unlock() VYN_RELEASE();

private:
    Mutex* mutex_;
};

}  // namespace vyn
