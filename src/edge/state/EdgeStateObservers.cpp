#include "edge/state/EdgeStateObservers.h"

#include <algorithm>

#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

bool blocked(const EdgeStateObservers::Blockers& blockers, const char* what) {
    const bool abort = blockers.abortObserverNotification.load();
    const bool onHold = blockers.onHold.load();
    if (abort || onHold) {
        VYN_LOG_DEBUG(kLogger) << "Will not notify observers for config " << what
                               << " because abortObserverNotification is: " << abort << ", onHold is: " << onHold;
    }
    return abort || onHold;
}

}  // namespace

void EdgeStateObservers::registerObserver(std::shared_ptr<GlobalEdgeStateObserver> observer,
                                          const std::function<void()>& beforeFirst) {
    ScopedLock lock(observersMutex_);
    if (observers_.empty()) {
        beforeFirst();
    }
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(std::move(observer));
    }
}

void EdgeStateObservers::unregisterObserver(const std::shared_ptr<GlobalEdgeStateObserver>& observer) {
    ScopedLock lock(observersMutex_);
    if (const auto found = std::find(observers_.begin(), observers_.end(), observer); found != observers_.end()) {
        observers_.erase(found);
    }
}

void EdgeStateObservers::notify(const char* what, const Blockers& blockers,
                                const std::function<void(GlobalEdgeStateObserver&)>& call) const {
    std::vector<std::shared_ptr<GlobalEdgeStateObserver>> observers;
    {
        ScopedLock lock(observersMutex_);
        VYN_LOG_DEBUG(kLogger) << "Notifying Observers for config " << what << ", count is " << observers_.size();
        if (blocked(blockers, what)) {
            return;
        }
        observers = observers_;
    }
    for (const auto& observer : observers) {
        if (blocked(blockers, what)) {
            return;
        }
        call(*observer);
    }
}

void EdgeStateObservers::notifyObserversOfConfigAvailable(const Blockers& blockers) const {
    notify("available", blockers, [](GlobalEdgeStateObserver& observer) { observer.onEdgeConfigurationAvailable(); });
}

void EdgeStateObservers::notifyObserversOfConfigFailed(GlobalEdgeState::GetEdgeConfigurationResult::Result result,
                                                       const Blockers& blockers) const {
    notify("failed", blockers,
           [result](GlobalEdgeStateObserver& observer) { observer.onEdgeConfigurationFailed(result); });
}

}  // namespace vyn::edge
