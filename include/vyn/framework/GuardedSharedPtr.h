#pragma once

#include <memory>
#include <utility>

#include "vyn/framework/Mutex.h"

namespace vyn {

/// A std::shared_ptr that several threads read and replace, guarded by a mutex. (The standard library's atomic
/// shared pointer of this compiler upsets ThreadSanitizer.) A replaced value is released after the lock is dropped,
/// so that its destructor may use this cell again. Safe on any thread.
template <class T>
class GuardedSharedPtr {
public:
    GuardedSharedPtr() = default;
    explicit GuardedSharedPtr(std::shared_ptr<T> value) : value_(std::move(value)) {}
    GuardedSharedPtr(const GuardedSharedPtr&) = delete;
    GuardedSharedPtr& operator=(const GuardedSharedPtr&) = delete;

    /// A new reference to the current value.
    std::shared_ptr<T> load() const {
        ScopedLock lock(mutex_);
        return value_;
    }

    void store(std::shared_ptr<T> value) { exchange(std::move(value)); }

    /// Replaces the value and answers the old one.
    std::shared_ptr<T> exchange(std::shared_ptr<T> value) {
        ScopedLock lock(mutex_);
        value_.swap(value);
        return value;
    }

    void reset() { store(nullptr); }

    explicit operator bool() const {
        ScopedLock lock(mutex_);
        return value_ != nullptr;
    }

private:
    mutable Mutex mutex_;
    std::shared_ptr<T> value_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn
