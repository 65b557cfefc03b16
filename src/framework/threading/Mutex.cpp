#include "vyn/framework/Mutex.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace vyn {

// The analysis cannot see a standard mutex, nor the null mutex that a ScopedLock skips; these few functions are where
// the annotations of vyn::Mutex and vyn::ScopedLock are made true, so they are exempt from the check.

struct Mutex::State {
    std::recursive_mutex mutex;
};

Mutex::Mutex() : state_(new (std::nothrow) State) {
    if (!state_) {
        std::printf("Error in Mutex::Mutex(): could not allocate memory\n");
    }
}

Mutex::~Mutex() = default;

int Mutex::lock() VYN_NO_THREAD_SAFETY_ANALYSIS {
    if (!state_) {
        return 1;
    }
    state_->mutex.lock();
    return 0;
}

int Mutex::unlock() VYN_NO_THREAD_SAFETY_ANALYSIS {
    if (!state_) {
        return 1;
    }
    state_->mutex.unlock();
    return 0;
}

ScopedLock::ScopedLock(Mutex* mutex) VYN_NO_THREAD_SAFETY_ANALYSIS : mutex_(mutex) {
    if (mutex_) {
        mutex_->lock();
    }
}

ScopedLock::~ScopedLock() VYN_NO_THREAD_SAFETY_ANALYSIS {
    unlock();
}

int ScopedLock::unlock() VYN_NO_THREAD_SAFETY_ANALYSIS {
    if (!mutex_) {
        return 0;
    }
    Mutex* mutex = mutex_;
    mutex_ = nullptr;
    return mutex->unlock();
}

}  // namespace vyn
