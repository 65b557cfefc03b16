#include "vyn/common/BackgroundTimer.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "common/timer/BackgroundTimerImpl.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Clock.h"

namespace vyn::common {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.common");

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// The longest single wait of a queue timer, about 49.7 days.
constexpr std::int64_t kLongestWaitMs = std::numeric_limits<std::uint32_t>::max();
// Durations are held to what the tick arithmetic can take, some 29,000 years; nothing longer can come due.
constexpr std::int64_t kLongestDurationSeconds = std::numeric_limits<std::int64_t>::max() / kTicksPerSecond / 2;

std::int64_t nowInTicks() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(Clock::wallNow().time_since_epoch()).count() / 100;
}

}  // namespace

BackgroundTimer::BackgroundTimer() = default;

BackgroundTimer::~BackgroundTimer() = default;

void BackgroundTimer::setTimer(std::weak_ptr<BackgroundTimerCallback> callback, const std::chrono::seconds& duration) {
    ScopedLock lock(mutex_);
    if (impl_) {
        VYN_LOG_INFO(kLogger) << "killing existing timer";
        impl_->killTimer();
    }
    impl_ = std::make_shared<BackgroundTimerImpl>(std::move(callback), duration);
    auto monitor = VYNSystemMonitor::SystemMonitorFactory::getInstance();
    monitor->registerAppEventObserver(std::weak_ptr<VYNSystemMonitor::AppEventObserver>(impl_));
    monitor->registerPowerEventObserver(std::weak_ptr<VYNSystemMonitor::PowerEventObserver>(impl_));
}

void BackgroundTimer::cancelTimer() {
    ScopedLock lock(mutex_);
    if (impl_) {
        VYN_LOG_INFO(kLogger) << "killing existing timer";
        impl_->killTimer();
    } else {
        VYN_LOG_INFO(kLogger) << "no active timer to cancel";
    }
    impl_.reset();
}

bool BackgroundTimer::isSet() {
    ScopedLock lock(mutex_);
    return impl_ && !impl_->isExpired();
}

BackgroundTimerImpl::BackgroundTimerImpl(std::weak_ptr<BackgroundTimerCallback> callback, std::chrono::seconds duration)
    : duration_(std::min(duration, std::chrono::seconds(kLongestDurationSeconds))),
      startTime_(nowInTicks()),
      callback_(std::move(callback)) {
    // A negative duration has passed already, as a zero one has: the first wake-up check expires it.
    if (duration_.count() <= 0) {
        VYN_LOG_WARNING(kLogger) << "duration of timer cannot be 0";
        return;
    }
    expectedFireTime_ = ticksToText(startTime_ + duration_.count() * kTicksPerSecond);
    armQueueTimer();
    VYN_LOG_INFO(kLogger) << "setting timer for " << duration_.count() << " seconds, should fire at "
                          << expectedFireTime_;
}

BackgroundTimerImpl::~BackgroundTimerImpl() {
    killTimer();
}

bool BackgroundTimerImpl::isExpired() {
    ScopedLock lock(implLock_);
    return expired_;
}

void BackgroundTimerImpl::killTimer() {
    expire();
    Timer::killTimer();
}

bool BackgroundTimerImpl::expire() {
    ScopedLock lock(implLock_);
    if (expired_) {
        return false;
    }
    expired_ = true;
    return true;
}

void BackgroundTimerImpl::armQueueTimer() {
    const std::int64_t totalMs = duration_.count() * 1000;
    if (totalMs <= kLongestWaitMs) {
        setOneShotTimer(static_cast<std::uint32_t>(totalMs));
        return;
    }
    // One wait cannot hold the duration, and cutting it short would fire the timer early; the duration is split
    // into equal periodic waits instead, and only the last of them expires the timer.
    const std::int64_t waits = (totalMs + kLongestWaitMs - 1) / kLongestWaitMs;
    queueTicksLeft_ = waits;
    setPeriodicTimer(static_cast<std::uint32_t>((totalMs + waits - 1) / waits));
}

void BackgroundTimerImpl::onTimer() {
    if (queueTicksLeft_.fetch_sub(1) > 1) {
        return;
    }
    if (!expire()) {
        VYN_LOG_INFO(kLogger) << "Timer has already expired";
        return;
    }
    VYN_LOG_INFO(kLogger) << "notifying callback";
    notifyCallback();
}

void BackgroundTimerImpl::onAppEvent(VYNSystemMonitor::AppStateEventTypeEnum::AppEventType event) {
    if (event != 1 && event != VYNSystemMonitor::AppStateEventTypeEnum::WakeupInBackground) {
        return;
    }
    expireIfElapsed("notifying callback due to AppStateEvent: ", "Duration has not elapsed onAppEvent: start time [",
                    event);
}

void BackgroundTimerImpl::onPowerEvent(VYNSystemMonitor::PowerEventTypeEnum::PowerEventType event) {
    if (event != VYNSystemMonitor::PowerEventTypeEnum::PowerResumed) {
        return;
    }
    expireIfElapsed("notifying callback due to PowerEvent: ", "Duration has not elapsed onPowerEvent: start time [",
                    event);
}

void BackgroundTimerImpl::expireIfElapsed(const char* cause, const char* notElapsedText, int event) {
    const std::int64_t elapsed = (nowInTicks() - startTime_) / kTicksPerSecond;
    if (elapsed >= duration_.count()) {
        if (expire()) {
            VYN_LOG_INFO(kLogger) << cause << event;
            notifyCallback();
        }
        return;
    }
    VYN_LOG_DEBUG(kLogger) << notElapsedText << ticksToText(startTime_) << "], duration [" << duration_.count()
                           << "], time elapsed [" << elapsed << "], expected fire time [" << expectedFireTime_ << "]";
}

void BackgroundTimerImpl::notifyCallback() {
    auto callback = callback_.lock();
    if (!callback) {
        VYN_LOG_WARNING(kLogger) << "Failed to get strong reference for callback, cannot notify callback";
        return;
    }
    QIVCoreUtils::ThreadUtils::runInThreadPool([callback] { callback->onTimer(); }, "BackgroundTimerCallback::onTimer");
}

std::string BackgroundTimerImpl::ticksToText(std::int64_t ticks) {
    const std::time_t seconds = static_cast<std::time_t>(ticks / kTicksPerSecond);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

}  // namespace vyn::common
