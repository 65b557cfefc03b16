#pragma once

#include "vyn/framework/PlainMutex.h"

namespace vyn::edge {

/// A one-shot latch between the first start of the edge machinery, which waits a few seconds for edge detection's
/// first opinion, and the detection controller, which releases it once that opinion is formed. Only the first release
/// after a reset counts; a release before anyone waits is kept. Safe on any thread; wait blocks.
class DnsResolutionMonitor {
public:
    DnsResolutionMonitor() = default;
    DnsResolutionMonitor(const DnsResolutionMonitor&) = delete;
    DnsResolutionMonitor& operator=(const DnsResolutionMonitor&) = delete;

    void notifyDNSQueryResolutionComplete();
    /// True once released, waiting at most `seconds` (not at all for 0 or less); false on time-out.
    bool waitDNSQueryResolutionComplete(int seconds);
    void reset();

private:
    PlainMutex mutex_;
    PlainCondition released_;
    bool resolved_ VYN_GUARDED_BY(mutex_) = false;
};

}  // namespace vyn::edge
