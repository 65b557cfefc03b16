/*
 * Drives a Reactor through RecordingReactor, which notes the text of each event it processes and
 * then runs a hook that lets a test block, stop, destroy or throw from inside processing. Events
 * are handled on a serving thread, so tests enqueue, start that thread and poll a counter or the
 * log with waitUntil before checking results. A global count of live events follows ownership from
 * the queue to processEvent, and the fixture expects it to be back at zero after every test.
 */
#include "vyn/common/Reactor.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/WaitUntil.h"

namespace vyn::common {
namespace {

using vyn::test::waitUntil;

// Atomic because events are created on test and producer threads and destroyed on the serving
// thread as well.
std::atomic<int> gLiveEvents{0};

class TextEvent : public Reactor::Event {
public:
    // Only this constructor counts up while the destructor counts down, so events must be passed
    // by pointer or reference and not copied.
    explicit TextEvent(std::string text) : text_(std::move(text)) { ++gLiveEvents; }
    ~TextEvent() override { --gLiveEvents; }
    std::string toString() const override { return text_; }

private:
    std::string text_;
};

/// Records the texts it processes, after running the hook on each.
class RecordingReactor : public Reactor {
public:
    explicit RecordingReactor(std::function<void(const std::string&)> hook = {})
        : Reactor("Test Reactor"), hook_(std::move(hook)) {}
    // The serving thread uses the hook, the mutex and the list below. Stopping here, while they
    // still exist, matters because they are gone by the time the base destructor runs.
    ~RecordingReactor() override { stop(); }

    // The raw pointer hands the event over: processEvent takes ownership of it, or it is destroyed
    // together with the queue.
    void enqueue(const std::string& text) { enqueueBase(new TextEvent(text)); }
    bool repeatsLast(const std::string& text) {
        const TextEvent event(text);
        return isEqualToLastEventInQueue(&event);
    }
    // Returns a copy made under the lock, so a test can walk through it while the serving thread
    // keeps appending.
    std::vector<std::string> processed() const {
        std::lock_guard lock(mutex_);
        return processed_;
    }

    using Reactor::clearQueue;
    using Reactor::startServingThread;

protected:
    void processEvent(const Event* event) override {
        // Ownership is taken first, so the event is freed even if the hook throws.
        const std::unique_ptr<const Event> owned(event);
        const auto text = event->toString();
        {
            // The lock ends before the hook runs, because the hook may block for long or destroy
            // the reactor and this mutex with it.
            std::lock_guard lock(mutex_);
            processed_.push_back(text);
        }
        if (hook_) {
            hook_(text);
        }
    }

private:
    std::function<void(const std::string&)> hook_;
    mutable std::mutex mutex_;
    std::vector<std::string> processed_;
};

class ReactorTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, when its local reactors and whatever they still had
    // queued are already destroyed.
    void TearDown() override { EXPECT_EQ(gLiveEvents, 0) << "events were lost, not destroyed"; }
};

TEST_F(ReactorTest, ProcessesEventsQueuedBeforeTheStartInOrder) {
    RecordingReactor reactor;
    for (const auto* text : {"one", "two", "three"}) {
        reactor.enqueue(text);
    }
    reactor.startServingThread();
    ASSERT_TRUE(waitUntil([&] { return reactor.getCountEventsProcessed() == 3; }));
    EXPECT_EQ(reactor.processed(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(reactor.getCountEventsEnqueued(), 3);
    EXPECT_EQ(reactor.getCountEventsDequeued(), 3);
    std::ostringstream text;
    text << reactor << " " << TextEvent("four");
    EXPECT_EQ(text.str(), "countEventsDequeued: 3, countEventsEnqueued: 3 four");
}

TEST_F(ReactorTest, RestartedReactorHandlesNewEventsInOrderAndStopJoinsEachTime) {
    // Declared before the reactor, so it is destroyed after it and also captures what the reactor
    // logs while being destroyed.
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    RecordingReactor reactor;
    reactor.startServingThread();
    reactor.enqueue("a");
    reactor.enqueue("b");
    ASSERT_TRUE(waitUntil([&] { return reactor.getCountEventsProcessed() == 2; }));
    reactor.stop();
    EXPECT_FALSE(reactor.isProcessingEvents());

    // Queued while no thread serves, this event has to wait for the restart and then come before
    // "d" and "e".
    reactor.enqueue("c");
    reactor.startServingThread();
    reactor.enqueue("d");
    reactor.enqueue("e");
    // The count carries on across the restart: two events before the stop and three after it make
    // five.
    ASSERT_TRUE(waitUntil([&] { return reactor.getCountEventsProcessed() == 5; }));
    EXPECT_EQ(reactor.processed(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    // Joined: the loop has ended by the time stop returns.
    reactor.stop();
    EXPECT_FALSE(reactor.isProcessingEvents());
    int loopsEnded = 0;
    int stopsDone = 0;
    for (const auto& line : log.lines()) {
        loopsEnded += line.message == "Reactor event loop has exited";
        if (line.message == "Reactor has stopped") {
            ++stopsDone;
            // With joined loops the log reads exited, stopped, exited, stopped, so the counts
            // compare as 1 and 1, then 2 and 2. A stop that returned early would show 0 against 1.
            EXPECT_EQ(loopsEnded, stopsDone) << log.text();
        }
    }
    EXPECT_EQ(stopsDone, 2);

    reactor.stop();
    EXPECT_TRUE(log.lines().back().message == "Reactor is already stopped") << log.text();
}

TEST_F(ReactorTest, StopFinishesTheEventInProgressAndLeavesTheQueue) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    RecordingReactor reactor([&](const std::string& text) {
        if (text == "slow") {
            entered.set_value();
            released.wait();
        }
    });
    reactor.startServingThread();
    reactor.enqueue("slow");
    // Once the hook has been entered, the serving thread is held inside "slow", so the next two
    // events are certain to stay queued.
    entered.get_future().wait();
    reactor.enqueue("left");
    reactor.enqueue("behind");

    // stop() waits for the event in progress, which this thread must still release, so calling it
    // here directly would deadlock.
    auto stopped = std::async(std::launch::async, [&] { reactor.stop(); });
    // The release comes only after stop() has announced its wait. If it came sooner, the loop
    // might take "left" before seeing the stop request.
    ASSERT_TRUE(waitUntil([&] { return log.contains("Reactor will wait for event loop to exit"); }));
    release.set_value();
    stopped.get();
    EXPECT_EQ(reactor.getCountEventsProcessed(), 1);
    EXPECT_EQ(reactor.getCountEventsEnqueued(), 3);
    // Of three events only "slow" has been destroyed; the other two live until the reactor goes.
    EXPECT_EQ(gLiveEvents, 2);
}

TEST_F(ReactorTest, ClearQueueDestroysQueuedEventsAndResetsTheEnqueuedCount) {
    RecordingReactor reactor;
    reactor.startServingThread();
    reactor.enqueue("done");
    ASSERT_TRUE(waitUntil([&] { return reactor.getCountEventsProcessed() == 1; }));
    // An event that has left the queue no longer counts as the last one in it.
    EXPECT_FALSE(reactor.repeatsLast("done"));
    reactor.stop();

    reactor.enqueue("x");
    reactor.enqueue("y");
    EXPECT_TRUE(reactor.repeatsLast("y"));
    EXPECT_FALSE(reactor.repeatsLast("x"));
    EXPECT_FALSE(reactor.repeatsLast("yy"));
    reactor.clearQueue();
    EXPECT_EQ(gLiveEvents, 0);
    // The enqueued count had reached three and falls back to zero, while the dequeued and
    // processed counts keep their one.
    EXPECT_EQ(reactor.getCountEventsEnqueued(), 0);
    EXPECT_EQ(reactor.getCountEventsDequeued(), 1);
    EXPECT_EQ(reactor.getCountEventsProcessed(), 1);
    EXPECT_FALSE(reactor.repeatsLast("y"));
}

TEST_F(ReactorTest, StopFromTheServingThreadReturnsAndTheLoopEnds) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    // The hook needs the reactor, which does not exist yet when the closure is made. The pointer
    // is filled in before the serving thread starts.
    RecordingReactor* self = nullptr;
    RecordingReactor reactor([&](const std::string& text) {
        if (text == "stop") {
            self->stop();
        }
    });
    self = &reactor;
    reactor.startServingThread();
    reactor.enqueue("stop");
    // Waiting for the loop to end ensures that "unseen" is left for the next thread.
    ASSERT_TRUE(waitUntil([&] { return log.contains("Reactor event loop has exited"); })) << log.text();
    reactor.enqueue("unseen");

    // It serves again on a new thread, starting with what was left in the queue.
    reactor.startServingThread();
    reactor.enqueue("again");
    ASSERT_TRUE(waitUntil([&] { return reactor.getCountEventsProcessed() == 3; }));
    EXPECT_EQ(reactor.processed(), (std::vector<std::string>{"stop", "unseen", "again"}));
}

TEST_F(ReactorTest, ReactorMayBeDestroyedByItsOwnEvent) {
    std::unique_ptr<RecordingReactor> owner;
    std::atomic<bool> destroyed{false};
    owner = std::make_unique<RecordingReactor>([&](const std::string& text) {
        if (text == "last") {
            // This closure goes with the reactor: only what is on the stack may be used afterwards.
            auto* done = &destroyed;
            // This runs the destructor, and so stop(), on the serving thread itself. The event and
            // its text are locals of processEvent, so they survive until that call returns.
            owner.reset();
            *done = true;
        }
    });
    owner->enqueue("last");
    // Queued before the start, so it is certainly still waiting when "last" destroys the reactor.
    owner->enqueue("never");
    owner->startServingThread();
    // The event left in the queue goes with the loop's state once the loop has ended.
    ASSERT_TRUE(waitUntil([&] { return destroyed && gLiveEvents == 0; }));
}

TEST_F(ReactorTest, AnExceptionFromProcessingEndsOnlyThatEvent) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_ERROR);
    RecordingReactor reactor([](const std::string& text) {
        if (text == "bad") {
            throw std::runtime_error("bad event");
        }
    });
    reactor.startServingThread();
    reactor.enqueue("bad");
    reactor.enqueue("good");
    ASSERT_TRUE(waitUntil([&] { return reactor.getCountEventsProcessed() == 2; }));
    // The text "bad" is recorded before its hook throws, so "good" is the second entry and not the
    // only one.
    EXPECT_EQ(reactor.processed().back(), "good");
    EXPECT_TRUE(log.contains("bad event")) << log.text();
}

TEST_F(ReactorTest, KeepsEachProducersOrder) {
    RecordingReactor reactor;
    reactor.startServingThread();
    constexpr int kProducers = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // The index is captured by value because the loop changes it while the threads run.
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                reactor.enqueue(std::to_string(p) + ":" + std::to_string(i));
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    ASSERT_TRUE(waitUntil([&] { return reactor.getCountEventsProcessed() == kProducers * kEach; }));
    // Holds the next number expected from each producer. Texts of different producers may
    // interleave freely, but "2:17" is accepted only when 2:0 to 2:16 have come before.
    std::vector<int> next(kProducers, 0);
    for (const auto& text : reactor.processed()) {
        // Reads a single digit and skips two characters for the number, which holds only up to ten
        // producers.
        const int producer = text[0] - '0';
        EXPECT_EQ(text.substr(2), std::to_string(next[producer]++));
    }
}

TEST_F(ReactorTest, DestroyingAnUnstartedReactorDestroysItsQueue) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    {
        // The inner scope makes the destructor run before the log is examined.
        RecordingReactor reactor;
        reactor.enqueue("pending");
    }
    EXPECT_TRUE(log.contains("Reactor is already stopped"));
}

}  // namespace
}  // namespace vyn::common
