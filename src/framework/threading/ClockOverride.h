#pragma once

#include <atomic>

#include "vyn/framework/Clock.h"
#include "vyn/framework/PlainMutex.h"

namespace vyn {

/// The time that stands in for the system's while `active` is set: the one seam through which a test moves the
/// process's clock. Clock reads it; the timer queue's scheduler, told of each change, waits for it instead of a
/// deadline.
struct ClockOverride {
    std::atomic<bool> active{false};
    PlainMutex lock;
    Clock::SteadyTime steady VYN_GUARDED_BY(lock);
    Clock::WallTime wall VYN_GUARDED_BY(lock);
};

/// The process's one override, never destroyed.
ClockOverride& clockOverride();

}  // namespace vyn
