#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/edge/GlobalEdgeStateObserver.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {

/// The host's observers of the global edge state, in registration order, each object once. Safe on any thread.
/// Observers are called from a copy of the list with no lock held, so a callback may register or unregister; an
/// exception from a callback leaves the notification and the remaining observers are not called.
class EdgeStateObservers {
public:
    /// Either flag set stops a notification, also between two observers. Read without a lock.
    struct Blockers {
        const std::atomic<bool>& abortObserverNotification;
        const std::atomic<bool>& onHold;
    };

    /// Appends the observer unless it is registered already. `beforeFirst` runs, under the list's lock, when the
    /// list is empty; when it throws, the observer is not added.
    void registerObserver(std::shared_ptr<GlobalEdgeStateObserver> observer, const std::function<void()>& beforeFirst);
    void unregisterObserver(const std::shared_ptr<GlobalEdgeStateObserver>& observer);

    /// Runs on the shared pool.
    void notifyObserversOfConfigAvailable(const Blockers& blockers) const;
    void notifyObserversOfConfigFailed(GlobalEdgeState::GetEdgeConfigurationResult::Result result,
                                       const Blockers& blockers) const;

private:
    void notify(const char* what, const Blockers& blockers,
                const std::function<void(GlobalEdgeStateObserver&)>& call) const;

    mutable Mutex observersMutex_;
    std::vector<std::shared_ptr<GlobalEdgeStateObserver>> observers_ VYN_GUARDED_BY(observersMutex_);
};

}  // namespace vyn::edge
