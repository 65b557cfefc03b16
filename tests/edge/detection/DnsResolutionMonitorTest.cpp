/*
 * Exercises a latch that reports when a DNS query has been resolved: a wait blocks for at most the
 * given number of seconds and answers whether a release was seen. A release stays in force until
 * reset, so it may come before the wait, and one release ends concurrent waits together.
 */
#include "edge/detection/DnsResolutionMonitor.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::edge {
namespace {

TEST(DnsResolutionMonitor, AZeroOrNegativeWaitAnswersAtOnce) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    DnsResolutionMonitor monitor;
    EXPECT_FALSE(monitor.waitDNSQueryResolutionComplete(0));
    EXPECT_FALSE(monitor.waitDNSQueryResolutionComplete(-3));
    EXPECT_TRUE(capture.contains("The DNS query resolution was not received after0 seconds."));
    EXPECT_TRUE(capture.contains("The DNS query resolution was not received after-3 seconds."));
}

TEST(DnsResolutionMonitor, AReleaseBeforeTheWaitIsKeptUntilReset) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    DnsResolutionMonitor monitor;
    monitor.notifyDNSQueryResolutionComplete();
    monitor.notifyDNSQueryResolutionComplete();
    const auto linesAfterNotify = capture.lines().size();
    EXPECT_EQ(linesAfterNotify, 1u) << "only the first release counts";
    EXPECT_TRUE(monitor.waitDNSQueryResolutionComplete(5));
    EXPECT_EQ(capture.lines().size(), linesAfterNotify) << "an answered wait logs nothing";

    monitor.reset();
    // With the release withdrawn, this wait runs out its one second of real time.
    EXPECT_FALSE(monitor.waitDNSQueryResolutionComplete(1));
    EXPECT_TRUE(capture.contains("The DNS query resolution was not received after1 seconds."));
}

TEST(DnsResolutionMonitor, AReleaseFromAnotherThreadEndsEveryWait) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    DnsResolutionMonitor monitor;
    auto first = std::async(std::launch::async, [&] { return monitor.waitDNSQueryResolutionComplete(60); });
    auto second = std::async(std::launch::async, [&] { return monitor.waitDNSQueryResolutionComplete(60); });
    // This may run before either task has begun to wait. Both orders pass because a release is
    // kept, and the 60 seconds only bound a failing run.
    monitor.notifyDNSQueryResolutionComplete();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

}  // namespace
}  // namespace vyn::edge
