#include "platform/sysmon/ResumeWatcher.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <thread>

#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/logger/Log.h"

namespace vyn::sysmon {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.sysmon");

std::chrono::nanoseconds readClock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A wall-clock timer far in the future that the kernel cancels whenever the wall clock jumps, a resume included.
bool armCancelOnJump(int fd) {
    itimerspec far{};
    far.it_value.tv_sec = readClock(CLOCK_REALTIME).count() / 1'000'000'000 + 10LL * 365 * 24 * 3600;
    return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

void watch(int fd, const std::function<void()>& onResume) {
    auto gap = suspendedSoFar();
    for (;;) {
        if (!armCancelOnJump(fd)) {
            VYN_LOG_WARNING(kLogger) << "Unable to watch for resume from suspend, errno " << errno;
            return;
        }
        std::uint64_t expirations = 0;
        const ssize_t got = read(fd, &expirations, sizeof expirations);
        if (got < 0 && errno != ECANCELED) {
            if (errno == EINTR) {
                continue;
            }
            VYN_LOG_WARNING(kLogger) << "Stopped watching for resume from suspend, errno " << errno;
            return;
        }
        const auto now = suspendedSoFar();
        const auto slept = sleptBetween(gap, now);
        gap = now;
        if (slept > kResumeThreshold) {
            VYN_LOG_INFO(kLogger) << "Resumed after " << std::chrono::duration_cast<std::chrono::seconds>(slept).count()
                                  << " s of suspend";
            try {
                onResume();
            } catch (...) {
                VYN_LOG_ERROR(kLogger) << "A resume observer threw; resumes are still watched";
            }
        }
    }
}

}  // namespace

std::chrono::nanoseconds sleptBetween(std::chrono::nanoseconds gapBefore, std::chrono::nanoseconds gapAfter) {
    return gapAfter > gapBefore ? gapAfter - gapBefore : std::chrono::nanoseconds::zero();
}

std::chrono::nanoseconds suspendedSoFar() {
    // The monotonic clock first: read after it, the boot clock is ahead of it by at least the time suspended, and the
    // difference never goes below zero. Within one expression the compiler would choose the order.
    const auto monotonic = readClock(CLOCK_MONOTONIC);
    return readClock(CLOCK_BOOTTIME) - monotonic;
}

bool startResumeWatcher(std::function<void()> onResume) {
    const int fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    if (fd < 0) {
        VYN_LOG_WARNING(kLogger) << "No timer to watch for resume from suspend, errno " << errno;
        return false;
    }
    // The watcher lives as long as the process and blocks in the kernel; it holds no lock and touches no object that
    // exit destroys.
    std::thread([fd, onResume = std::move(onResume)] { watch(fd, onResume); }).detach();
    return true;
}

}  // namespace vyn::sysmon
