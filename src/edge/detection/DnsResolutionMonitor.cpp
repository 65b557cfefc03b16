/*
 * Lets one thread wait, up to a time limit, for another thread's release; `resolved_`, read and
 * written under `mutex_`, carries the state between them.
 */
#include "edge/detection/DnsResolutionMonitor.h"

#include <chrono>

#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

}  // namespace

void DnsResolutionMonitor::notifyDNSQueryResolutionComplete() {
    PlainLock lock(mutex_);
    if (resolved_) {
        return;
    }
    resolved_ = true;
    released_.notifyAll();
    VYN_LOG_INFO(kLogger) << "Received DNS query resolution, and notify to the condition variable";
}

bool DnsResolutionMonitor::waitDNSQueryResolutionComplete(int seconds) {
    PlainLock lock(mutex_);
    if (resolved_) {
        return true;
    }
    VYN_LOG_INFO(kLogger) << "Waiting the DNS query resolution complete.";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0);
    // The condition is tested again after each wake-up, so a spurious one does not end the wait.
    // If reset() gets in before the woken waiter runs, the waiter goes on waiting until the
    // deadline.
    released_.waitUntil(mutex_, deadline, [this]() VYN_REQUIRES(mutex_) { return resolved_; });
    if (resolved_) {
        VYN_LOG_INFO(kLogger) << "The DNS query resolution was received in " << seconds << " seconds.";
        return true;
    }
    VYN_LOG_WARNING(kLogger) << "The DNS query resolution was not received after" << seconds << " seconds.";
    return false;
}

void DnsResolutionMonitor::reset() {
    PlainLock lock(mutex_);
    resolved_ = false;
}

}  // namespace vyn::edge
