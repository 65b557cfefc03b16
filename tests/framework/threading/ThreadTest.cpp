/*
 * Follows a Thread from start() to its end, whether it is joined, destroyed unjoined or joined
 * from inside its own run. The bodies live on the test's stack and are passed by pointer, so each
 * test waits for the run before its body goes. Events hold some runs in place, which makes the
 * state between start() and join() certain.
 */
#include "vyn/framework/Thread.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/WaitUntil.h"
#include "vyn/framework/Event.h"

namespace vyn {
namespace {

// Takes both names, then stays in run() until released, so a test can look at a thread that is
// surely running. The strings have no lock and are read after join().
struct NameRecorder : Runnable {
    void run() override {
        wholeName = currentThreadName();
        char buffer[64] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        systemName = buffer;
        release.wait();
    }
    Event release{false};
    std::string wholeName;
    std::string systemName;
};

TEST(Thread, RunsNamedAndJoins) {
    Thread thread("EdgeTransitionControl");
    NameRecorder body;
    EXPECT_EQ(thread.join(), 0) << "never started";
    ASSERT_EQ(thread.start(&body), 0u);
    EXPECT_TRUE(thread.isRunning());
    body.release.set();
    EXPECT_EQ(thread.join(), 0);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.join(), 0) << "joined already";
    EXPECT_EQ(body.wholeName, "EdgeTransitionControl");
    // Linux keeps 15 bytes of a thread name, so the 21 characters are cut here, while
    // currentThreadName() gives them whole.
    EXPECT_EQ(body.systemName, "EdgeTransitionC");
    EXPECT_EQ(thread.getName(), "EdgeTransitionControl");
}

TEST(Thread, DefaultNameAndRestartAfterJoin) {
    Thread thread;
    EXPECT_EQ(thread.getName(), "Unknown name");
    NameRecorder body;
    // Set ahead of both rounds, so neither run blocks. The second start() works because join() has
    // made the object ready for a new run.
    body.release.set();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(thread.start(&body), 0u);
        EXPECT_EQ(thread.join(), 0);
    }
    EXPECT_EQ(body.wholeName, "Unknown name");
}

TEST(Thread, SecondStartBeforeJoinIsRefused) {
    Thread thread("twice");
    NameRecorder body;
    ASSERT_EQ(thread.start(&body), 0u);
    // The first run is still held in its body. The refusal must leave it alone, as the join below
    // still succeeds.
    EXPECT_NE(thread.start(&body), 0u);
    body.release.set();
    EXPECT_EQ(thread.join(), 0);
}

TEST(Thread, ExceptionEndsOnlyTheRun) {
    struct Throwing : Runnable {
        void run() override { throw std::runtime_error("boom"); }
    } body;
    Thread thread("thrower");
    testing::internal::CaptureStderr();
    // An exception that left the thread's function would end the whole process, so it has to be
    // caught inside Thread. The join makes sure that its message is written before the capture is
    // read.
    ASSERT_EQ(thread.start(&body), 0u);
    EXPECT_EQ(thread.join(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, DestroyedUnjoinedLetsTheRunFinish) {
    struct Flag : Runnable {
        void run() override {
            release.wait();
            done = true;
        }
        Event release{false};
        std::atomic<bool> done{false};
    };
    Flag body;  // its last use by the run is the store to done
    {
        Thread thread("detached");
        ASSERT_EQ(thread.start(&body), 0u);
    }
    // The Thread object is gone by now, so the run has to finish without it.
    body.release.set();
    EXPECT_TRUE(test::waitUntil([&] { return body.done.load(); }));
}

TEST(Thread, JoinedFromItselfDetachesWithoutAnError) {
    struct JoinsItself : Runnable {
        void run() override {
            result = thread->join();
            done = true;
        }
        Thread* thread = nullptr;
        // Starts at a value other than the expected 0, so that a result that was never stored
        // cannot pass.
        std::atomic<int> result{-2};
        std::atomic<bool> done{false};
    };
    JoinsItself body;
    Thread thread("self-joiner");
    // Set before start(), since the run uses it at once.
    body.thread = &thread;
    testing::internal::CaptureStdout();
    ASSERT_EQ(thread.start(&body), 0u);
    EXPECT_TRUE(test::waitUntil([&] { return body.done.load(); }));
    EXPECT_EQ(thread.join(), 0) << "nothing is left to join";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(body.result, 0);
}

}  // namespace
}  // namespace vyn
