#pragma once

#include <atomic>
#include <mutex>

#include "vyn/framework/Clock.h"

namespace vyn {

/// The time that stands in for the system's while `active` is set: the one seam through which a test moves the
/// process's clock. Clock reads it; the timer queue's scheduler, told of each change, waits for it instead of a
/// deadline.
struct ClockOverride {
    std::atomic<bool> active{false};
    std::mutex lock;
    Clock::SteadyTime steady;  // guarded by lock
    Clock::WallTime wall;      // guarded by lock
};

/// The process's one override, never destroyed.
ClockOverride& clockOverride();

}  // namespace vyn
