#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "vyn/framework/Clock.h"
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
    void run();
    std::vector<Callback> takeDueLocked(Clock::SteadyTime now);
    void dispatch(std::vector<Callback> callbacks);
    void finished();

    std::mutex lock_;
    std::condition_variable changed_;
    std::condition_variable settled_;
    std::map<Clock::AlarmId, Alarm> alarms_;                        // guarded by lock_
    std::set<std::pair<Clock::SteadyTime, Clock::AlarmId>> byDue_;  // guarded by lock_
    Clock::AlarmId nextAlarm_ = 1;                                  // guarded by lock_
    std::uint64_t inFlight_ = 0;     // handed to workers, not yet finished; guarded by lock_
    bool schedulerStarted_ = false;  // guarded by lock_
    ThreadPool workers_;
};

}  // namespace vyn
