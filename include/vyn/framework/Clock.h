#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "vyn/framework/Export.h"

namespace vyn {

/// The process's one clock. All time is read here, and every timer is armed here, so that a test can stand time
/// still and move it on (see framework/threading/TestClock.h).
///
/// Alarms sleep on one scheduler thread until the next deadline and run their callbacks on a small pool of timer
/// workers, so that a slow callback delays no other. Safe on any thread.
class VYN_EXPORT Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;
    using AlarmId = std::uint64_t;

    /// Monotonic time, for deadlines and intervals.
    static SteadyTime steadyNow();
    /// Calendar time, which the user or the network may move.
    static WallTime wallNow();

    /// Calls `callback` on a timer worker once `delay` has passed, and then every `period` unless it is zero. A
    /// periodic alarm that falls behind drops the ticks it missed; its next tick may come while the previous callback
    /// still runs. Throws std::system_error when the scheduler thread cannot be started.
    static AlarmId arm(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                       std::function<void()> callback);
    /// Drops the alarm's ticks still to come. A callback already handed to a worker still runs: disarm does not wait.
    static void disarm(AlarmId alarm);
};

}  // namespace vyn
