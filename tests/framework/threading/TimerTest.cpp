/*
 * Checks Timer and Clock, mostly on a TestClock, which replaces the time behind the static Clock
 * calls while it lives and moves when a test says so. The usual steps are advance(), which makes
 * deadlines due, settle(), which lets the callbacks finish, and then a look at the count.
 * Callbacks run on other threads, so a count read before settle() could be too low. Where a
 * callback is held on an Event, the test polls until it has released it, as settling would wait
 * for that callback.
 */
#include "vyn/framework/Timer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"
#include "vyn/framework/Clock.h"
#include "vyn/framework/Event.h"

namespace vyn {
namespace {

using std::chrono::milliseconds;

// A timer whose ticks call `body` and are counted.
class CountingTimer : public Timer {
public:
    explicit CountingTimer(std::function<void(CountingTimer&)> body = {}) : body_(std::move(body)) {}
    // Killed here and not later, because killTimer() waits for a callback in progress, and that
    // callback still needs body_ and the counters. A timer that is destroyed while set aborts the
    // process.
    ~CountingTimer() override { killTimer(); }
    void onTimer() override {
        // Counted before the body runs, so a test can see a tick whose body is still blocked.
        ++ticks;
        thread = std::this_thread::get_id();
        if (body_) {
            body_(*this);
        }
    }
    std::atomic<int> ticks{0};
    std::atomic<std::thread::id> thread;

private:
    std::function<void(CountingTimer&)> body_;
};

TEST(Timer, OneShotFiresOnceAtItsDeadlineAndStaysSet) {
    TestClock clock;
    CountingTimer timer;
    ASSERT_EQ(timer.setOneShotTimer(1000), 0);
    // One millisecond short of the deadline, so the next advance of 1 ms shows that the tick comes
    // neither early nor late.
    clock.advance(milliseconds(999));
    clock.settle();
    EXPECT_EQ(timer.ticks, 0);
    clock.advance(milliseconds(1));
    clock.settle();
    EXPECT_EQ(timer.ticks, 1);
    EXPECT_NE(timer.thread.load(), std::this_thread::get_id());
    clock.advance(milliseconds(5000));
    clock.settle();
    EXPECT_EQ(timer.ticks, 1);
    EXPECT_EQ(timer.setOneShotTimer(1000), -1) << "a fired one-shot stays set";
    timer.killTimer();
    EXPECT_EQ(timer.setOneShotTimer(1000), -1) << "a killed timer is not set again";
}

TEST(Timer, ZeroPeriodIsRefusedWithItsLine) {
    CountingTimer timer;
    testing::internal::CaptureStderr();
    EXPECT_EQ(timer.setPeriodicTimer(0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid period 0 ms"), std::string::npos);
}

TEST(Timer, PeriodicTicksEveryPeriodAndNotAfterKill) {
    TestClock clock;
    CountingTimer timer;
    ASSERT_EQ(timer.setPeriodicTimer(100), 0);
    for (int i = 1; i <= 3; ++i) {
        clock.advance(milliseconds(100));
        clock.settle();
        EXPECT_EQ(timer.ticks, i);
    }
    clock.advance(milliseconds(1000));  // missed ticks are dropped, not replayed
    clock.settle();
    // The 1000 ms span ten periods of 100 ms but add one tick to the three before.
    EXPECT_EQ(timer.ticks, 4);
    timer.killTimer();
    clock.advance(milliseconds(1000));
    clock.settle();
    EXPECT_EQ(timer.ticks, 4);
}

TEST(Timer, OverlappingTickIsSkippedWithItsLine) {
    TestClock clock;
    Event release(false);
    CountingTimer timer([&](CountingTimer&) { release.wait(); });
    ASSERT_EQ(timer.setPeriodicTimer(100), 0);
    clock.advance(milliseconds(100));
    // From here on the first callback is held in its body, so the tick of the next period must
    // overlap it.
    ASSERT_TRUE(test::waitUntil([&] { return timer.ticks == 1; }));
    testing::internal::CaptureStderr();
    clock.advance(milliseconds(100));
    // The held callback accounts for the 1, so the skipped one has returned and its line is
    // written.
    EXPECT_TRUE(test::waitUntil([&] { return clock.callbacksInFlight() == 1; })) << "the second tick has been dropped";
    release.set();
    // Only after release.set(), or it would wait for the held callback.
    clock.settle();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("skipped (failed to acquire reference)"), std::string::npos);
    EXPECT_EQ(timer.ticks, 1);
}

TEST(Timer, KillWaitsForTheCallbackInProgress) {
    TestClock clock;
    Event entered(false);
    Event release(false);
    std::atomic<bool> callbackDone{false};
    CountingTimer timer([&](CountingTimer&) {
        entered.set();
        release.wait();
        // Set as the callback's last step: if killTimer() returned too soon, the check after the
        // join could find it still false.
        callbackDone = true;
    });
    ASSERT_EQ(timer.setOneShotTimer(10), 0);
    clock.advance(milliseconds(10));
    // The kill must meet a callback that is already inside, not one that has yet to start.
    ASSERT_TRUE(entered.waitFor(20000));
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        timer.killTimer();
        killed = true;
    });
    EXPECT_FALSE(test::waitUntil([&] { return killed.load(); }, milliseconds(50)));
    release.set();
    killer.join();
    EXPECT_TRUE(callbackDone);
}

TEST(Timer, SlowCallbackDelaysNoOtherTimer) {
    TestClock clock;
    Event release(false);
    CountingTimer slow([&](CountingTimer&) { release.wait(); });
    CountingTimer fast;
    // Both timers are due at 10 ms, so a single thread for all callbacks would leave fast stuck
    // behind slow.
    ASSERT_EQ(slow.setOneShotTimer(10), 0);
    ASSERT_EQ(fast.setPeriodicTimer(10), 0);
    clock.advance(milliseconds(10));
    ASSERT_TRUE(test::waitUntil([&] { return slow.ticks == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return fast.ticks == 1; }));
    // In this loop a count of 1 callback in flight is slow's own, which stays held throughout.
    for (int i = 2; i <= 4; ++i) {
        // Waits for the tick, and for its callback to leave, so that the next tick does not overlap it.
        ASSERT_TRUE(test::waitUntil([&] { return clock.callbacksInFlight() == 1; }));
        clock.advance(milliseconds(10));
        EXPECT_TRUE(test::waitUntil([&] { return fast.ticks == i; }));
    }
    // Needed before the timers go out of scope, since slow's destructor waits for its held
    // callback.
    release.set();
}

// A timer destroyed in its own callback returns while another keeps ticking; both on the real clock.
TEST(Timer, DestroyedInItsOwnCallback) {
    std::atomic<bool> destroyed{false};
    struct SelfDestroying : Timer {
        explicit SelfDestroying(std::atomic<bool>& destroyed) : destroyed(destroyed) {}
        ~SelfDestroying() override { destroyed = true; }
        void onTimer() override {
            // Called from the callback itself, so it must not wait for that callback to end. It
            // has to come before the delete, because destroying a set timer aborts.
            killTimer();
            delete this;
        }
        std::atomic<bool>& destroyed;
    };
    CountingTimer other;
    ASSERT_EQ(other.setPeriodicTimer(5), 0);
    auto* self = new SelfDestroying(destroyed);
    ASSERT_EQ(self->setPeriodicTimer(5), 0);
    ASSERT_TRUE(test::waitUntil([&] { return destroyed.load(); }));
    const int ticks = other.ticks;
    EXPECT_TRUE(test::waitUntil([&] { return other.ticks > ticks + 2; }));
}

TEST(Timer, RealClockOneShot) {
    CountingTimer timer;
    // Read before the timer is set, so the 20 ms are a true lower bound. There is no upper one, as
    // a busy machine may delay the tick.
    const auto start = Clock::steadyNow();
    ASSERT_EQ(timer.setOneShotTimer(20), 0);
    ASSERT_TRUE(test::waitUntil([&] { return timer.ticks == 1; }));
    EXPECT_GE(Clock::steadyNow() - start, milliseconds(20));
}

TEST(TimerDeathTest, DestroyingASetTimerAborts) {
    // This style runs the test binary anew for the child, instead of going on in a fork of a
    // process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Forgetful : Timer {
        void onTimer() override {}
    };
    EXPECT_DEATH(
        {
            Forgetful timer;
            timer.setOneShotTimer(100000);
        },
        "");
}

TEST(Clock, TestClockStandsStillAndMovesOnDemand) {
    const auto realBefore = std::chrono::steady_clock::now();
    {
        TestClock clock;
        const auto steady = Clock::steadyNow();
        const auto wall = Clock::wallNow();
        EXPECT_GE(steady, realBefore);
        EXPECT_EQ(Clock::steadyNow(), steady);
        clock.advance(milliseconds(60000));
        EXPECT_EQ(Clock::steadyNow() - steady, milliseconds(60000));
        EXPECT_EQ(Clock::wallNow() - wall, milliseconds(60000));
        // Moves the wall clock alone: it is now 60000 + 600000 = 660000 ms ahead, while the steady
        // clock stays at 60000.
        clock.moveWall(milliseconds(600000));
        EXPECT_EQ(Clock::steadyNow() - steady, milliseconds(60000));
        EXPECT_EQ(Clock::wallNow() - wall, milliseconds(660000));
    }
    // The TestClock is gone, so Clock reads the real time again.
    EXPECT_GE(Clock::steadyNow(), realBefore);
    EXPECT_LT(Clock::steadyNow() - realBefore, std::chrono::hours(1));
}

TEST(Clock, DisarmedAlarmDoesNotFire) {
    TestClock clock;
    std::atomic<int> fired{0};
    const auto kept = Clock::arm(milliseconds(10), milliseconds(0), [&] { ++fired; });
    // Adds 100 so that the total tells the alarms apart: 1 means that only the kept one fired, 101
    // that both did.
    const auto dropped = Clock::arm(milliseconds(10), milliseconds(0), [&] { fired += 100; });
    EXPECT_NE(kept, dropped);
    Clock::disarm(dropped);
    clock.advance(milliseconds(10));
    clock.settle();
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace vyn
