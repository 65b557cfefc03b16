#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace vyn {

/// Observers held weakly: registering never extends an observer's life, and an observer that has gone is purged on
/// the next notification. Observers are called with no lock held, so they may register others or drop themselves.
/// Safe on any thread.
template <class Observer>
class WeakObserverList {
public:
    void add(std::weak_ptr<Observer> observer) {
        std::lock_guard lock(mutex_);
        observers_.push_back(std::move(observer));
    }

    /// Removes `observer` and every expired entry.
    void remove(const std::shared_ptr<Observer>& observer) {
        std::lock_guard lock(mutex_);
        std::erase_if(observers_, [&](const std::weak_ptr<Observer>& entry) {
            auto live = entry.lock();
            return !live || live == observer;
        });
    }

    /// The observers alive now, in the order they were added.
    std::vector<std::shared_ptr<Observer>> live() {
        std::vector<std::shared_ptr<Observer>> result;
        std::lock_guard lock(mutex_);
        std::erase_if(observers_, [&](const std::weak_ptr<Observer>& entry) {
            auto observer = entry.lock();
            if (!observer) {
                return true;
            }
            result.push_back(std::move(observer));
            return false;
        });
        return result;
    }

    /// Calls `notify(observer)` for each live observer, outside the list's lock.
    template <class Notify>
    void forEach(Notify&& notify) {
        for (const auto& observer : live()) {
            notify(*observer);
        }
    }

    std::size_t size() {
        std::lock_guard lock(mutex_);
        return observers_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<Observer>> observers_;  // guarded by mutex_
};

}  // namespace vyn
