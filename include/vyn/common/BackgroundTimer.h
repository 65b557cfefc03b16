#pragma once

#include <chrono>
#include <memory>

#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"

namespace vyn::common {

class BackgroundTimerImpl;

/// Told when a background timer expires. Runs on a thread of the core utilities' shared pool, with no timer lock held.
class VYN_EXPORT BackgroundTimerCallback {
public:
    virtual ~BackgroundTimerCallback() = default;
    virtual void onTimer() = 0;
};

/// A one-shot timer in wall-clock seconds that still expires on time across sleep and suspend: besides its queue
/// timer it checks the wall clock whenever the application wakes or the power resumes, and expires at once when the
/// time has passed. Whichever comes first expires it; the callback hears once.
///
/// The callback is held weakly. Safe on any thread. Destroying the timer cancels it, waiting for an expiry check
/// already running (which is short: the callback itself runs on the pool).
class VYN_EXPORT BackgroundTimer {
public:
    BackgroundTimer();
    virtual ~BackgroundTimer();
    BackgroundTimer(const BackgroundTimer&) = delete;
    BackgroundTimer& operator=(const BackgroundTimer&) = delete;

    /// Replaces any timer set before, which then never calls back.
    virtual void setTimer(std::weak_ptr<BackgroundTimerCallback> callback, const std::chrono::seconds& duration);
    virtual void cancelTimer();
    /// True while a timer is set and has not expired.
    virtual bool isSet();

private:
    Mutex mutex_;
    std::shared_ptr<BackgroundTimerImpl> impl_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn::common
