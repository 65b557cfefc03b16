#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "vyn/framework/Mutex.h"
#include "vyn/framework/Task.h"
#include "vyn/framework/Timer.h"

namespace vyn::edge {

/// Whoever owns the session: the refresh runs on the shared pool and blocks that thread for the whole request.
class EdgeRefreshTarget {
public:
    virtual ~EdgeRefreshTarget() = default;
    virtual void refreshEdgeConfiguration() = 0;
};

/// Whether the clock has passed `fireTime` (seconds since 1970). The second itself is not passed yet.
bool isRefreshTimerExpired(std::int32_t fireTime);

/// A one-shot timer that queues one session refresh on the shared pool when it fires, unless it was killed first.
/// Holds its owner weakly: neither the timer nor its task keeps the owner alive, and the timer thread never
/// releases the owner's last reference. Destroying the timer kills it, and waits for a callback in progress
/// unless called from that callback.
class EdgeRefreshTimer : public Timer {
public:
    /// Queued when the timer fires, or when a background wake-up finds the fire time passed.
    class EdgeRefreshTimerTask : public Task {
    public:
        void execute() override;
        void setGlobalEdgeState(std::weak_ptr<EdgeRefreshTarget> state) { globalEdgeState_ = std::move(state); }
        /// For a wake-up: the task first kills `timer` and refreshes only when that kill won over the firing.
        void setBackgroundWakeup(std::shared_ptr<EdgeRefreshTimer> timer) { wakeupTimer_ = std::move(timer); }

    private:
        std::weak_ptr<EdgeRefreshTarget> globalEdgeState_;
        std::shared_ptr<EdgeRefreshTimer> wakeupTimer_;
    };

    /// A timer that fires after `rate` of the time left until `expiry` (seconds since 1970); none when the
    /// expiry is not later than now, or the clock refuses the alarm's delay of 0 s (the timer then exists but
    /// never fires, and its fire time says now).
    static std::shared_ptr<EdgeRefreshTimer> buildInstance(std::weak_ptr<EdgeRefreshTarget> state, std::int32_t expiry,
                                                           float rate);

    explicit EdgeRefreshTimer(std::weak_ptr<EdgeRefreshTarget> state);
    ~EdgeRefreshTimer() override;

    void onTimer() override;
    /// Whether this call killed the timer: false once it fired or was killed. Waits for a callback in progress.
    bool killRefreshTimer();

    std::int32_t fireTime() const { return fireTime_.load(); }
    void setFireTime(std::int32_t fireTime) { fireTime_.store(fireTime); }

private:
    /// Exactly one of onTimer and killRefreshTimer finds it set.
    bool takeKillable();

    bool killable_ VYN_GUARDED_BY(killableMutex_) = true;
    Mutex killableMutex_;
    std::atomic<std::int32_t> fireTime_{0};
    const std::weak_ptr<EdgeRefreshTarget> globalEdgeState_;
    const std::shared_ptr<EdgeRefreshTimerTask> refreshTask_ = std::make_shared<EdgeRefreshTimerTask>();
};

/// The session's refresh timer: armed after each fetch without a token, moved by a resume from sleep, consulted
/// by a background wake-up. It belongs to the session it renews, which holds it (EdgeSession): marking the session
/// unavailable or clearing it ends the timer, and arming a successor ends the one before, so that no timer still to
/// fire outlives its session and a resume can move only a timer whose session lives.
///
/// Safe on any thread; `state` is the owner that a timer and its task hold weakly. Its lock comes after the
/// configuration lock, and each call holds it from the timer it reads to the one it leaves. No timer's callback
/// takes it, so a kill under it may wait for a callback in progress.
class EdgeRefreshScheduler {
public:
    EdgeRefreshScheduler() = default;
    EdgeRefreshScheduler(const EdgeRefreshScheduler&) = delete;
    EdgeRefreshScheduler& operator=(const EdgeRefreshScheduler&) = delete;

    /// Before a fetch arms a new timer, or in place of it: a fetch of its own kills the armed one; a refresh, which
    /// was started by that timer, sets it aside as the previous timer instead and releases the one set aside before.
    void cleanUpTimer(bool fromRefresh);
    /// Cleans up as above, then holds a timer for a cookie that expires at `expiry`, after the process-wide rate;
    /// false when the expiry is not in the future and no timer is left.
    bool arm(std::weak_ptr<EdgeRefreshTarget> state, std::int32_t expiry, bool fromRefresh);
    /// Kills the timer held, with the session it renewed. The timer stays, killed, for its fire time and for the
    /// question whether there is one.
    void end();
    std::shared_ptr<EdgeRefreshTimer> timer() const;

    /// Queues a refresh when the fire time has passed.
    void onWakeupInBackground(std::weak_ptr<EdgeRefreshTarget> state);
    /// Re-arms a timer still to fire at its old fire time, or 10 s from now when that has passed. A timer that
    /// fired or was killed, with the session it renewed, stays as it is.
    void onPowerResumed(std::weak_ptr<EdgeRefreshTarget> state);
    /// Changes what the timer reports as its fire time, without re-arming it.
    void setRefreshTimerFireTime(std::int32_t fireTime);

    /// The fraction of the cookie's remaining life after which a newly armed timer fires; 0.5 at load.
    static void setTokenRefreshTimeRate(float rate);
    static float tokenRefreshTimeRate();

private:
    /// Answers the timer that leaves the slot, for release once the lock is let go.
    std::shared_ptr<EdgeRefreshTimer> cleanUpLocked(bool fromRefresh) VYN_REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::shared_ptr<EdgeRefreshTimer> edgeRefreshTimer_ VYN_GUARDED_BY(mutex_);
    std::shared_ptr<EdgeRefreshTimer> oldEdgeRefreshTimer_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn::edge
