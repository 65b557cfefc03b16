#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "vyn/framework/Mutex.h"

namespace vyn {

/// Observers held weakly, in the order they were added. notify calls each live observer with no lock held, so an
/// observer may add or remove observers, or notify again, from inside its call; observers that have expired are
/// dropped on the way. Safe on any thread.
template <class Observer>
class WeakObserverList {
public:
    /// Adds `observer` unless it is listed already. An empty pointer is ignored.
    void add(const std::shared_ptr<Observer>& observer) {
        if (!observer) {
            return;
        }
        ScopedLock lock(mutex_);
        purgeLocked();
        for (const auto& entry : observers_) {
            if (entry.lock() == observer) {
                return;
            }
        }
        observers_.push_back(observer);
    }

    /// Removes `observer`; a call already under way may still reach it.
    void remove(const Observer* observer) {
        ScopedLock lock(mutex_);
        std::erase_if(observers_, [observer](const std::weak_ptr<Observer>& entry) {
            auto live = entry.lock();
            return !live || live.get() == observer;
        });
    }

    /// Calls `call(Observer&)` on every live observer, in order, unlocked.
    template <class Call>
    void notify(Call&& call) const {
        for (const auto& observer : live()) {
            call(*observer);
        }
    }

    /// The observers alive now, in order.
    std::vector<std::shared_ptr<Observer>> live() const {
        std::vector<std::shared_ptr<Observer>> result;
        ScopedLock lock(mutex_);
        purgeLocked();
        result.reserve(observers_.size());
        for (const auto& entry : observers_) {
            if (auto observer = entry.lock()) {
                result.push_back(std::move(observer));
            }
        }
        return result;
    }

    std::size_t size() const { return live().size(); }
    bool empty() const { return size() == 0; }

private:
    void purgeLocked() const VYN_REQUIRES(mutex_) {
        std::erase_if(observers_, [](const std::weak_ptr<Observer>& entry) { return entry.expired(); });
    }

    mutable Mutex mutex_;
    mutable std::vector<std::weak_ptr<Observer>> observers_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn
