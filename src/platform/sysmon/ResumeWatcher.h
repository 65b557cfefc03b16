#pragma once

#include <chrono>
#include <functional>

namespace vyn::sysmon {

/// How long the machine slept between two readings of the gap between the boot-time clock (which counts suspend) and
/// the monotonic clock (which does not).
std::chrono::nanoseconds sleptBetween(std::chrono::nanoseconds gapBefore, std::chrono::nanoseconds gapAfter);

/// A gap between the boot-time and monotonic clocks that grew by more than this means the machine was suspended.
constexpr std::chrono::milliseconds kResumeThreshold{500};

/// The boot-time clock minus the monotonic clock, now.
std::chrono::nanoseconds suspendedSoFar();

/// Watches for resumes on a thread of its own, forever, and calls `onResume` on that thread after each one. Returns
/// false when the kernel offers no way to watch.
bool startResumeWatcher(std::function<void()> onResume);

}  // namespace vyn::sysmon
