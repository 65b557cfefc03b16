#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "vyn/common/BackgroundTimer.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/Timer.h"
#include "vyn/platform/SystemMonitor.h"

namespace vyn::common {

/// One setting of a background timer: the queue timer and the wake-up checks, expiring exactly once.
class BackgroundTimerImpl : public VYNSystemMonitor::AppEventObserver,
                            public VYNSystemMonitor::PowerEventObserver,
                            public vyn::Timer {
public:
    BackgroundTimerImpl(std::weak_ptr<BackgroundTimerCallback> callback, std::chrono::seconds duration);
    ~BackgroundTimerImpl() override;

    void onAppEvent(VYNSystemMonitor::AppStateEventTypeEnum::AppEventType event) override;
    void onPowerEvent(VYNSystemMonitor::PowerEventTypeEnum::PowerEventType event) override;
    void onTimer() override;

    bool isExpired();
    /// Expires the timer without telling the callback, and stops its queue timer.
    void killTimer();

    /// Wall-clock time in 100-nanosecond ticks since 1970, as local "%Y-%m-%d %H:%M:%S".
    static std::string ticksToText(std::int64_t ticks);

private:
    /// Expires the timer if its duration has passed by the wall clock, for an event named `cause`.
    void expireIfElapsed(const char* cause, const char* notElapsedText, int event);
    /// Sets `expired_`; false when it was set already.
    bool expire();
    void notifyCallback();
    void armQueueTimer();

    Mutex implLock_;
    bool expired_ VYN_GUARDED_BY(implLock_) = false;
    const std::chrono::seconds duration_;
    const std::int64_t startTime_;
    const std::weak_ptr<BackgroundTimerCallback> callback_;
    std::string expectedFireTime_;
    std::atomic<std::int64_t> queueTicksLeft_{1};  // queue ticks until the one that expires the timer
};

}  // namespace vyn::common
