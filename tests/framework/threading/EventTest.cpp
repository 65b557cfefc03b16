/*
 * Checks the two kinds of event: one whose signal is used up by the waiter it lets through, and
 * one that stays signalled until reset.
 */
#include "vyn/framework/Event.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/WaitUntil.h"

namespace vyn {
namespace {

TEST(Event, AutoResetLetsOneWaiterThroughPerSignal) {
    Event event(true);
    event.set();
    // Signals do not add up: after two sets one wait succeeds and the next times out.
    event.set();
    EXPECT_TRUE(event.waitFor(0));
    EXPECT_FALSE(event.waitFor(0));

    event.set();
    // On an auto-reset event reset() answers false and leaves the signal, which the next wait then
    // takes.
    EXPECT_FALSE(event.reset());
    EXPECT_TRUE(event.wait());
    EXPECT_FALSE(event.waitFor(0));
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
    Event event(false);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            event.wait();
            ++through;
        });
    }
    // Threads that reach their wait after this still pass, because the signal stays.
    event.set();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(through, 3);
    EXPECT_TRUE(event.wait());
    EXPECT_TRUE(event.waitFor(0));
    EXPECT_TRUE(event.reset());
    EXPECT_FALSE(event.waitFor(0));
}

TEST(Event, TimeOuts) {
    Event event(true);
    EXPECT_FALSE(event.waitFor(0));
    EXPECT_FALSE(event.waitFor(20));
    event.set();
    EXPECT_FALSE(event.waitFor(-1)) << "a negative time-out answers false even when signalled";
    // The refused wait above did not use up the signal.
    EXPECT_TRUE(event.waitFor(0));
}

TEST(Event, SetFromAnotherThreadEndsTimedWait) {
    Event event(true);
    std::thread setter([&] { event.set(); });
    EXPECT_TRUE(event.waitFor(20000));
    setter.join();
}

}  // namespace
}  // namespace vyn
