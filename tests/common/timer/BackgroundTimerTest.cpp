/*
 * Exercises a timer that can expire in two ways: through its queue timer, or through a system
 * event that finds the duration already passed on the wall clock. The tests move these two kinds
 * of time separately through TestClock, post events to the system monitor, and then watch the
 * callback count, isSet() and the log.
 */
#include "vyn/common/BackgroundTimer.h"

#include <atomic>

#include <gtest/gtest.h>

#include "common/timer/BackgroundTimerImpl.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"
#include "vyn/platform/SystemMonitor.h"

namespace vyn::common {
namespace {

using namespace std::chrono_literals;
using VYNSystemMonitor::SystemMonitorFactory;
namespace App = VYNSystemMonitor::AppStateEventTypeEnum;
namespace Power = VYNSystemMonitor::PowerEventTypeEnum;

// The counter is atomic so that a test can poll it while another thread runs onTimer().
struct CountingCallback : BackgroundTimerCallback {
    std::atomic<int> calls{0};
    void onTimer() override { ++calls; }
};

class BackgroundTimerTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so timer_ goes before the callback and the clock it
    // was used with.
    TestClock clock_;
    std::shared_ptr<CountingCallback> callback_ = std::make_shared<CountingCallback>();
    BackgroundTimer timer_;

    // Lets pending clock work finish, then polls for the exact count. A count that has gone past
    // the expected one never matches and fails the test.
    void waitForCalls(int expected) {
        clock_.settle();
        EXPECT_TRUE(test::waitUntil([&] { return callback_->calls == expected; }));
    }
};

TEST_F(BackgroundTimerTest, WakeUpAfterSleepExpiresOnceAndTheLateQueueTimerNotifiesNothing) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    timer_.setTimer(callback_, 60s);
    EXPECT_TRUE(timer_.isSet());

    // Asleep: the wall clock moved ten minutes, the queue timer did not run.
    clock_.moveWall(600s);
    SystemMonitorFactory::getInstance()->postPowerEvent(Power::PowerResumed);
    waitForCalls(1);
    EXPECT_FALSE(timer_.isSet());
    EXPECT_TRUE(capture.contains("notifying callback due to PowerEvent: 2"));

    // Now the queue timer's own 60 seconds pass as well. The event had already expired the timer,
    // so the count must stay at 1.
    clock_.advance(60s);
    clock_.settle();
    SystemMonitorFactory::getInstance()->postAppEvent(App::WakeupInBackground);
    waitForCalls(1);
    EXPECT_TRUE(capture.contains("Timer has already expired"));
}

TEST_F(BackgroundTimerTest, OnlyQualifyingEventsAfterTheDurationExpireIt) {
    test::LogCapture capture(VYN_LOG_LEVEL_DEBUG);
    timer_.setTimer(callback_, 60s);
    auto monitor = SystemMonitorFactory::getInstance();
    // This kind of event can expire the timer, but no time has passed yet, so it only leaves a
    // debug line.
    monitor->postAppEvent(App::WakeupInBackground);
    EXPECT_TRUE(capture.contains("Duration has not elapsed onAppEvent: start time ["));
    clock_.moveWall(120s);
    // 120 of 60 seconds are over, yet going to the background or suspending does not expire the
    // timer; coming to the foreground does.
    monitor->postAppEvent(App::AppEnteredBackground);
    monitor->postPowerEvent(Power::PowerSuspend);
    EXPECT_TRUE(timer_.isSet());
    monitor->postAppEvent(App::AppEnteredForeground);
    waitForCalls(1);
}

TEST_F(BackgroundTimerTest, QueueTimerExpiresItAndReplacingKillsTheOldOne) {
    timer_.setTimer(callback_, 30s);
    timer_.setTimer(callback_, 60s);
    clock_.advance(30s);
    clock_.settle();
    // Had the replaced 30 second timer survived, it would have fired by now.
    EXPECT_TRUE(timer_.isSet());
    clock_.advance(30s);
    waitForCalls(1);
    EXPECT_FALSE(timer_.isSet());
}

TEST_F(BackgroundTimerTest, ADurationBeyondOneQueueWaitExpiresOnTimeOnly) {
    // One second more than a single queue wait holds (2^32 - 1 ms).
    const std::chrono::seconds duration(4'294'968);
    timer_.setTimer(callback_, duration);
    // Cut to 32 bits, 4,294,968,000 ms would shrink to 704 ms, and this one second would already
    // set the timer off.
    clock_.advance(1s);
    clock_.settle();
    EXPECT_TRUE(timer_.isSet());
    // The three steps add up to the exact duration: 1 s, then half of it less 1 s, then the other
    // half.
    clock_.advance(duration / 2 - 1s);
    clock_.settle();
    EXPECT_TRUE(timer_.isSet());
    clock_.advance(duration / 2);
    waitForCalls(1);
    EXPECT_FALSE(timer_.isSet());
}

TEST_F(BackgroundTimerTest, CancelAndAGoneCallbackNotifyNobody) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    timer_.cancelTimer();
    EXPECT_TRUE(capture.contains("no active timer to cancel"));

    timer_.setTimer(callback_, 10s);
    timer_.cancelTimer();
    EXPECT_FALSE(timer_.isSet());

    auto gone = std::make_shared<CountingCallback>();
    timer_.setTimer(gone, 10s);
    // The timer does not keep its callback alive. Dropping the last reference here makes the
    // expiry log a failure instead of calling anybody.
    gone.reset();
    clock_.advance(10s);
    clock_.settle();
    EXPECT_TRUE(test::waitUntil(
        [&] { return capture.contains("Failed to get strong reference for callback, cannot notify callback"); }));
    clock_.advance(10s);
    clock_.settle();
    EXPECT_EQ(callback_->calls, 0);
}

}  // namespace
}  // namespace vyn::common
