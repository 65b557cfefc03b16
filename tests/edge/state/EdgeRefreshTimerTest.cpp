/*
 * Drives the refresh scheduler against a clock that the tests move by hand. A test arms the
 * scheduler with a cookie expiry in wall-clock seconds, then moves the clock or reports a wake-up
 * or a resume, and reads the target's counter and the current timer's fire time. A refresh can
 * arrive a moment after the clock has moved, so an expected one is waited for. The refresh rate is
 * shared by all schedulers, and the fixture puts it back after each test.
 */
#include "edge/state/EdgeRefreshTimer.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/coreutils/QIVCoreUtils.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"

namespace vyn::edge {
namespace {

using namespace std::chrono_literals;

class CountingTarget : public EdgeRefreshTarget {
public:
    void refreshEdgeConfiguration() override { ++refreshes; }
    std::atomic<int> refreshes{0};
};

std::int32_t nowSeconds() {
    return static_cast<std::int32_t>(QIVCoreUtils::TimeUtils::getCurrentTimeInSeconds());
}

class EdgeRefreshTimerTest : public ::testing::Test {
protected:
    // The rate is static, so a test that changes it would shift the fire times of later tests.
    // They count on 0.5.
    ~EdgeRefreshTimerTest() override { EdgeRefreshScheduler::setTokenRefreshTimeRate(0.5F); }

    void advance(std::chrono::milliseconds by) {
        clock_.advance(by);
        clock_.settle();
    }
    // Waits for at least the given number, then compares exactly, so a surplus refresh that has
    // already arrived fails the check too.
    bool refreshedTimes(int times) {
        return vyn::test::waitUntil([&] { return target_->refreshes.load() >= times; }) && target_->refreshes == times;
    }

    TestClock clock_;
    std::shared_ptr<CountingTarget> target_ = std::make_shared<CountingTarget>();
    EdgeRefreshScheduler scheduler_;
};

TEST_F(EdgeRefreshTimerTest, FiresAfterTheRateOfTheCookiesLifeAndOnlyOnce) {
    scheduler_.arm(target_, nowSeconds() + 3600, false);
    ASSERT_TRUE(scheduler_.timer());
    // Half of the 3600 s left is 1800 s. The two moves below stop one second short of that and
    // then reach it.
    EXPECT_EQ(scheduler_.timer()->fireTime(), nowSeconds() + 1800);
    advance(1799s);
    EXPECT_EQ(target_->refreshes, 0);
    advance(1s);
    EXPECT_TRUE(refreshedTimes(1));
    EXPECT_FALSE(scheduler_.timer()->killRefreshTimer()) << "a timer that fired cannot be killed";
    scheduler_.onPowerResumed(target_);
    EXPECT_EQ(clock_.alarmsArmed(), 0u) << "a resume does not arm a second refresh";
}

TEST_F(EdgeRefreshTimerTest, AKilledTimerQueuesNothing) {
    scheduler_.arm(target_, nowSeconds() + 100, false);
    EXPECT_TRUE(scheduler_.timer()->killRefreshTimer());
    EXPECT_FALSE(scheduler_.timer()->killRefreshTimer());
    advance(100s);
    EXPECT_EQ(target_->refreshes, 0);
    EXPECT_TRUE(scheduler_.timer()) << "killing keeps the timer";
}

TEST_F(EdgeRefreshTimerTest, AnExpiredCookieArmsNoTimerAndDelaysAreClamped) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_ERROR);
    // An expiry equal to the current second already counts as passed, so there is no life left to
    // take a share of.
    scheduler_.arm(target_, nowSeconds(), false);
    EXPECT_FALSE(scheduler_.timer());
    EXPECT_TRUE(log.contains("<= current date:"));

    // 3600 s at this rate would be 3.6e9 s, far more than 32 bits of milliseconds can hold.
    // 4294967 s is the largest whole number of seconds that fits, as 2^32 - 1 ms is 4294967.295 s.
    EdgeRefreshScheduler::setTokenRefreshTimeRate(1e6F);
    scheduler_.arm(target_, nowSeconds() + 3600, false);
    ASSERT_TRUE(scheduler_.timer());
    EXPECT_EQ(scheduler_.timer()->fireTime(), nowSeconds() + 4294967) << "not wrapped";
}

TEST_F(EdgeRefreshTimerTest, AWakeUpRefreshesOncePastTheFireTimeAndWinsOverTheTimer) {
    scheduler_.onWakeupInBackground(target_);  // no timer
    scheduler_.arm(target_, nowSeconds() + 100, false);
    scheduler_.onWakeupInBackground(target_);
    // Only the time that a wake-up compares with is changed. The alarm stays where it was armed,
    // 50 s ahead, so the 100 s move below would set it off if the wake-up had not killed it.
    scheduler_.setRefreshTimerFireTime(nowSeconds() - 1);
    EXPECT_EQ(target_->refreshes, 0) << "a new fire time does not make the timer fire";
    scheduler_.onWakeupInBackground(target_);
    EXPECT_TRUE(refreshedTimes(1));
    advance(100s);
    EXPECT_TRUE(refreshedTimes(1)) << "the wake-up killed the timer";
}

TEST_F(EdgeRefreshTimerTest, AResumeReArmsAtTheOldFireTimeOrTenSecondsFromNow) {
    scheduler_.onPowerResumed(target_);
    EXPECT_FALSE(scheduler_.timer());

    scheduler_.arm(target_, nowSeconds() + 200, false);
    const auto before = scheduler_.timer();
    scheduler_.onPowerResumed(target_);
    ASSERT_TRUE(scheduler_.timer());
    EXPECT_NE(scheduler_.timer(), before);
    // 200 s of life gave a fire time 100 s ahead. The clock has not moved, so the successor keeps
    // that very time instead of halving what is left.
    EXPECT_EQ(scheduler_.timer()->fireTime(), nowSeconds() + 100);

    scheduler_.setRefreshTimerFireTime(nowSeconds());  // this second counts as passed
    scheduler_.onPowerResumed(target_);
    ASSERT_TRUE(scheduler_.timer());
    EXPECT_EQ(scheduler_.timer()->fireTime(), nowSeconds() + 10);
    advance(9s);
    EXPECT_EQ(target_->refreshes, 0);
    advance(1s);
    EXPECT_TRUE(refreshedTimes(1)) << "only the last timer fires";
}

TEST_F(EdgeRefreshTimerTest, ATimerWhoseOwnerIsGoneRefreshesNothing) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    scheduler_.arm(target_, nowSeconds() + 10, false);
    std::weak_ptr<CountingTarget> gone = target_;
    // This was the only strong reference the test held, so an expired weak pointer proves that the
    // armed timer holds none.
    target_.reset();
    EXPECT_TRUE(gone.expired()) << "the timer keeps its owner weakly";
    advance(10s);
    EXPECT_TRUE(log.contains("Unable to lock GlobalEdgeState"));
}

}  // namespace
}  // namespace vyn::edge
