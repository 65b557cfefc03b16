/*
 * A recursive mutex that reports failed allocation through return codes: without state, lock() and
 * unlock() do nothing and return 1.
 */
#include "vyn/framework/Mutex.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace vyn {

struct Mutex::State {
    std::recursive_mutex mutex;
};

Mutex::Mutex() : state_(new (std::nothrow) State) {
    if (!state_) {
        std::printf("Error in Mutex::Mutex(): could not allocate memory\n");
    }
}

Mutex::~Mutex() = default;

int Mutex::lock() {
    if (!state_) {
        return 1;
    }
    state_->mutex.lock();
    return 0;
}

int Mutex::unlock() {
    if (!state_) {
        return 1;
    }
    state_->mutex.unlock();
    return 0;
}

ScopedLock::ScopedLock(Mutex* mutex) : mutex_(mutex) {
    if (mutex_) {
        mutex_->lock();
    }
}

ScopedLock::~ScopedLock() {
    unlock();
}

int ScopedLock::unlock() {
    if (!mutex_) {
        return 0;
    }
    Mutex* mutex = mutex_;
    // Cleared first, so that the destructor does not unlock again after an early unlock(), which
    // could release an outer hold of the same thread.
    mutex_ = nullptr;
    return mutex->unlock();
}

}  // namespace vyn
