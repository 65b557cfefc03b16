#include "edge/detection/DnsResolutionMonitor.h"

#include <chrono>

#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

}  // namespace

void DnsResolutionMonitor::notifyDNSQueryResolutionComplete() {
    std::lock_guard lock(mutex_);
    if (resolved_) {
        return;
    }
    resolved_ = true;
    released_.notify_all();
    VYN_LOG_INFO(kLogger) << "Received DNS query resolution, and notify to the condition variable";
}

bool DnsResolutionMonitor::waitDNSQueryResolutionComplete(int seconds) {
    std::unique_lock lock(mutex_);
    if (resolved_) {
        return true;
    }
    VYN_LOG_INFO(kLogger) << "Waiting the DNS query resolution complete.";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 0);
    released_.wait_until(lock, deadline, [this] { return resolved_; });
    if (resolved_) {
        VYN_LOG_INFO(kLogger) << "The DNS query resolution was received in " << seconds << " seconds.";
        return true;
    }
    VYN_LOG_WARNING(kLogger) << "The DNS query resolution was not received after" << seconds << " seconds.";
    return false;
}

void DnsResolutionMonitor::reset() {
    std::lock_guard lock(mutex_);
    resolved_ = false;
}

}  // namespace vyn::edge
