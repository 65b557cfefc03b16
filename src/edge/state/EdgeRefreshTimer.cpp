#include "edge/state/EdgeRefreshTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/task/BackgroundTaskMarker.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

constexpr std::int32_t kResumeDelaySeconds = 10;

std::atomic<float>& rateStore() {
    static auto* rate = new std::atomic<float>(0.5F);
    return *rate;
}

std::int64_t now() {
    return QIVCoreUtils::TimeUtils::getCurrentTimeInSeconds();
}

std::int32_t toSeconds32(std::int64_t seconds) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/// The timer's delay in whole seconds, truncated and kept within what the clock's millisecond alarm can hold.
std::int64_t delaySeconds(std::int64_t remaining, float rate) {
    const double delay = std::trunc(static_cast<double>(static_cast<float>(remaining) * rate));
    return static_cast<std::int64_t>(
        std::clamp(delay, 0.0, std::floor(static_cast<double>(std::numeric_limits<std::uint32_t>::max()) / 1000.0)));
}

}  // namespace

bool isRefreshTimerExpired(std::int32_t fireTime) {
    const bool expired = now() > fireTime;
    VYN_LOG_DEBUG(kLogger) << (expired ? "It is expired" : "It is not expired");
    return expired;
}

void EdgeRefreshTimer::EdgeRefreshTimerTask::execute() {
    const auto state = globalEdgeState_.lock();
    if (!state) {
        VYN_LOG_WARNING(kLogger)
            << "No global edge state pointer available! Unexpected condition. Aborting the refresh";
        return;
    }
    // A wake-up and the timer's own firing may race: only the one that wins the timer refreshes.
    if (wakeupTimer_ && !wakeupTimer_->killRefreshTimer()) {
        VYN_LOG_INFO(kLogger) << "ignoring background wakeup event, as existing timer is not killable";
        return;
    }
    const netutils::BackgroundTaskMarker marker("GlobalEdgeState.EdgeRefresh");
    VYN_LOG_INFO(kLogger) << (wakeupTimer_ ? "Starting the edge refresh triggered by iOSBackground Event"
                                           : "Starting the edge refresh");
    state->refreshEdgeConfiguration();
}

std::shared_ptr<EdgeRefreshTimer> EdgeRefreshTimer::buildInstance(std::weak_ptr<EdgeRefreshTarget> state,
                                                                  std::int32_t expiry, float rate) {
    const std::int32_t current = toSeconds32(now());
    if (expiry <= current) {
        VYN_LOG_ERROR(kLogger) << "Cookie expiration date: " << expiry << " <= current date: " << current
                               << ", no timer will be set";
        return nullptr;
    }
    const std::int64_t delay = delaySeconds(static_cast<std::int64_t>(expiry) - current, rate);
    auto timer = std::make_shared<EdgeRefreshTimer>(std::move(state));
    VYN_LOG_INFO(kLogger) << "About to set the EdgeRefreshTimer to be " << delay << " seconds";
    timer->setOneShotTimer(static_cast<std::uint32_t>(delay * 1000));
    timer->setFireTime(toSeconds32(current + delay));
    return timer;
}

EdgeRefreshTimer::EdgeRefreshTimer(std::weak_ptr<EdgeRefreshTarget> state) : globalEdgeState_(std::move(state)) {}

EdgeRefreshTimer::~EdgeRefreshTimer() {
    // No lock may be held here: killTimer waits for a callback in progress, which takes the timer's own lock.
    killTimer();
    VYN_LOG_DEBUG(kLogger) << "EdgeRefreshTimer killed.";
}

bool EdgeRefreshTimer::takeKillable() {
    ScopedLock lock(killableMutex_);
    VYN_LOG_DEBUG(kLogger) << "Acquired lock (killableMutex_)";
    const bool wasKillable = killable_;
    killable_ = false;
    VYN_LOG_DEBUG(kLogger) << "Released lock (killableMutex_)";
    return wasKillable;
}

void EdgeRefreshTimer::onTimer() {
    // Only a weak reference reaches the task: this thread must not be the one that lets the state go.
    if (globalEdgeState_.expired()) {
        VYN_LOG_INFO(kLogger) << "Unable to lock GlobalEdgeState, will not perform the Edge cookie refresh.";
        return;
    }
    if (!takeKillable()) {
        VYN_LOG_INFO(kLogger) << "The edgeRefreshTimer_ has been killed. Not refreshing the EDGE credentials";
        return;
    }
    refreshTask_->setGlobalEdgeState(globalEdgeState_);
    QIVCoreUtils::ThreadUtils::runInThreadPool(refreshTask_);
}

bool EdgeRefreshTimer::killRefreshTimer() {
    if (!takeKillable()) {
        return false;
    }
    VYN_LOG_DEBUG(kLogger) << "Killing timer";
    killTimer();
    return true;
}

std::shared_ptr<EdgeRefreshTimer> EdgeRefreshScheduler::cleanUpLocked(bool fromRefresh) {
    if (edgeRefreshTimer_ && !fromRefresh) {
        VYN_LOG_DEBUG(kLogger) << "Killing the refresh timer. A new one will be created";
        edgeRefreshTimer_->killRefreshTimer();
        return nullptr;
    }
    VYN_LOG_DEBUG(kLogger) << "Overwriting the oldEdgeRefreshTimer_. It will be destroyed";
    return std::exchange(oldEdgeRefreshTimer_, edgeRefreshTimer_);
}

void EdgeRefreshScheduler::cleanUpTimer(bool fromRefresh) {
    std::shared_ptr<EdgeRefreshTimer> released;
    ScopedLock lock(mutex_);
    released = cleanUpLocked(fromRefresh);
}

bool EdgeRefreshScheduler::arm(std::weak_ptr<EdgeRefreshTarget> state, std::int32_t expiry, bool fromRefresh) {
    std::shared_ptr<EdgeRefreshTimer> setAside;
    std::shared_ptr<EdgeRefreshTimer> replaced;
    ScopedLock lock(mutex_);
    setAside = cleanUpLocked(fromRefresh);
    replaced = std::exchange(edgeRefreshTimer_,
                             EdgeRefreshTimer::buildInstance(std::move(state), expiry, tokenRefreshTimeRate()));
    return edgeRefreshTimer_ != nullptr;
}

void EdgeRefreshScheduler::end() {
    ScopedLock lock(mutex_);
    if (edgeRefreshTimer_) {
        edgeRefreshTimer_->killRefreshTimer();
    }
}

std::shared_ptr<EdgeRefreshTimer> EdgeRefreshScheduler::timer() const {
    ScopedLock lock(mutex_);
    return edgeRefreshTimer_;
}

void EdgeRefreshScheduler::onWakeupInBackground(std::weak_ptr<EdgeRefreshTarget> state) {
    const auto timer = this->timer();
    if (!timer) {
        VYN_LOG_DEBUG(kLogger) << "No EdgeRefreshTimer, ignoring WakeupInBackground event";
        return;
    }
    if (!isRefreshTimerExpired(timer->fireTime())) {
        VYN_LOG_INFO(kLogger) << "WakeupInBackground Event, edgeRefreshTimer not expired, ignoring";
        return;
    }
    VYN_LOG_INFO(kLogger) << "WakeupInBackground Event, edgeRefreshTimer expired";
    // The task refreshes only if its kill of this timer wins, which fails once the session has ended it.
    auto task = std::make_shared<EdgeRefreshTimer::EdgeRefreshTimerTask>();
    task->setGlobalEdgeState(std::move(state));
    task->setBackgroundWakeup(timer);
    QIVCoreUtils::ThreadUtils::runInThreadPool(task);
}

void EdgeRefreshScheduler::onPowerResumed(std::weak_ptr<EdgeRefreshTarget> state) {
    VYN_LOG_INFO(kLogger) << "Power resumed";
    std::shared_ptr<EdgeRefreshTimer> replaced;
    // Held from the kill to the arming of the successor, so that a session that ends meanwhile ends that one.
    ScopedLock lock(mutex_);
    if (!edgeRefreshTimer_) {
        return;
    }
    const std::int32_t oldFireTime = edgeRefreshTimer_->fireTime();
    VYN_LOG_INFO(kLogger) << "Killing EdgeRefreshTimer";
    // A timer that was killed ended with its session, and one that fired has started its refresh: only a timer
    // still to fire is moved.
    if (!edgeRefreshTimer_->killRefreshTimer()) {
        VYN_LOG_INFO(kLogger) << "Not re-arming an EdgeRefreshTimer that has fired or was killed";
        return;
    }
    // A fire time of this very second counts as passed: re-arming at it would leave no timer at all.
    const std::int64_t current = now();
    const std::int32_t newFireTime = oldFireTime <= current ? toSeconds32(current + kResumeDelaySeconds) : oldFireTime;
    VYN_LOG_INFO(kLogger) << "oldFireTime: " << oldFireTime << ", newFireTime: " << newFireTime;
    replaced = std::exchange(edgeRefreshTimer_, EdgeRefreshTimer::buildInstance(std::move(state), newFireTime, 1.0F));
}

void EdgeRefreshScheduler::setRefreshTimerFireTime(std::int32_t fireTime) {
    if (const auto timer = this->timer()) {
        VYN_LOG_DEBUG(kLogger) << "GlobalEdgeState: Setting refresh timer fire time to: " << fireTime;
        timer->setFireTime(fireTime);
    }
}

void EdgeRefreshScheduler::setTokenRefreshTimeRate(float rate) {
    VYN_LOG_DEBUG(kLogger) << "GlobalEdgeState: Setting token refresh time rate to: " << rate;
    rateStore().store(rate);
}

float EdgeRefreshScheduler::tokenRefreshTimeRate() {
    return rateStore().load();
}

}  // namespace vyn::edge
