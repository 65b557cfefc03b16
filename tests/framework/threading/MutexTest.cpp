#include "vyn/framework/Mutex.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/WaitUntil.h"
#include "vyn/framework/Condition.h"

namespace vyn {
namespace {

// Locks `mutex` on another thread and reports when it got it.
struct Contender {
    explicit Contender(Mutex& mutex)
        : thread([&mutex, this] {
              mutex.lock();
              acquired = true;
              mutex.unlock();
          }) {}
    ~Contender() { thread.join(); }
    std::atomic<bool> acquired{false};
    std::thread thread;
};

// Locks recursively and releases a released lock, on purpose: the lock analysis models neither.
void lockRecursivelyAndReleaseTwice() VYN_NO_THREAD_SAFETY_ANALYSIS {
    Mutex mutex;
    EXPECT_EQ(mutex.lock(), 0);
    {
        ScopedLock inner(&mutex);
        EXPECT_EQ(inner.unlock(), 0);
        EXPECT_EQ(inner.unlock(), 0) << "a released lock releases nothing more";
    }
    EXPECT_EQ(mutex.lock(), 0);
    Contender other(mutex);
    EXPECT_FALSE(test::waitUntil([&] { return other.acquired.load(); }, std::chrono::milliseconds(50)));
    EXPECT_EQ(mutex.unlock(), 0);
    EXPECT_FALSE(test::waitUntil([&] { return other.acquired.load(); }, std::chrono::milliseconds(50)));
    EXPECT_EQ(mutex.unlock(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return other.acquired.load(); }));
}

TEST(Mutex, RecursiveLockNeedsAsManyUnlocks) {
    lockRecursivelyAndReleaseTwice();
}

TEST(Condition, SignalWithoutWaitersIsLost) {
    Mutex mutex;
    Condition condition;
    EXPECT_EQ(condition.signal(), 0);
    EXPECT_EQ(condition.broadcast(), 0);
    ScopedLock lock(&mutex);
    EXPECT_EQ(condition.waitFor(&mutex, 30), 1);
    EXPECT_EQ(condition.wait(nullptr), -1);
}

TEST(Condition, SignalReleasesOneWaiterAndBroadcastTheRest) {
    Mutex mutex;
    Condition condition;
    int waiting = 0;  // guarded by mutex
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            ScopedLock lock(&mutex);
            ++waiting;
            EXPECT_EQ(condition.wait(&mutex), 0);
            ++woken;
        });
    }
    ASSERT_TRUE(test::waitUntil([&] {
        ScopedLock lock(&mutex);
        return waiting == 3;
    }));
    condition.signal();
    EXPECT_TRUE(test::waitUntil([&] { return woken == 1; }));
    EXPECT_FALSE(test::waitUntil([&] { return woken > 1; }, std::chrono::milliseconds(50)));
    condition.broadcast();
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(woken, 3);
}

TEST(Condition, ReleaseIsNotTakenByALaterWaiter) {
    Mutex mutex;
    Condition condition;
    std::atomic<bool> firstWaiting{false};
    std::atomic<int> firstResult{-2};
    std::thread first([&] {
        ScopedLock lock(&mutex);
        firstWaiting = true;
        firstResult = condition.wait(&mutex);
    });
    ASSERT_TRUE(test::waitUntil([&] { return firstWaiting.load(); }));
    {
        // The first waiter is inside wait once we get the mutex.
        ScopedLock lock(&mutex);
        condition.signal();
        EXPECT_EQ(condition.waitFor(&mutex, 30), 1) << "the release belongs to the thread that was waiting";
    }
    first.join();
    EXPECT_EQ(firstResult, 0);
}

}  // namespace
}  // namespace vyn
