#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "vyn/framework/Clock.h"
#include "vyn/framework/PlainMutex.h"
#include "vyn/framework/ThreadPool.h"

namespace vyn {

/// The process's alarms, behind vyn::Clock. One scheduler thread, started with the first alarm, sleeps until the
/// next deadline (or, under a test clock, until time is moved) and hands due callbacks to a pool of workers.
/// Never destroyed, so that alarms may still fire while the process exits.
class TimerQueue {
public:
    static TimerQueue& instance();

    Clock::AlarmId arm(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                       std::function<void()> callback);
    void disarm(Clock::AlarmId alarm);

    /// Hands every alarm due by now to the workers.
    void fireDue();
    /// The time source changed: the scheduler looks at its deadlines again.
    void timeChanged();
    /// Waits until no callback is waiting for a worker or running.
    void settle();
    std::uint64_t inFlight();
    std::size_t armed();

private:
    using Callback = std::shared_ptr<const std::function<void()>>;
    struct Alarm {
        Clock::SteadyTime due;
        std::chrono::milliseconds period;
        Callback callback;
    };

    TimerQueue();
    void run() VYN_EXCLUDES(lock_);
    std::vector<Callback> takeDueLocked(Clock::SteadyTime now) VYN_REQUIRES(lock_);
    void dispatch(std::vector<Callback> callbacks) VYN_EXCLUDES(lock_);
    void finished() VYN_EXCLUDES(lock_);

    PlainMutex lock_;
    PlainCondition changed_;
    PlainCondition settled_;
    std::map<Clock::AlarmId, Alarm> alarms_ VYN_GUARDED_BY(lock_);
    std::set<std::pair<Clock::SteadyTime, Clock::AlarmId>> byDue_ VYN_GUARDED_BY(lock_);
    Clock::AlarmId nextAlarm_ VYN_GUARDED_BY(lock_) = 1;
    std::uint64_t inFlight_ VYN_GUARDED_BY(lock_) = 0;  // handed to workers, not yet finished
    bool schedulerStarted_ VYN_GUARDED_BY(lock_) = false;
    ThreadPool workers_;
};

}  // namespace vyn
