/*
 * Tests the recursive Mutex with its Condition, and the PlainMutex with its PlainCondition. Since
 * a holder can take a recursive mutex again, whether one is held is always asked from a second
 * thread. Things that should happen are polled for, while things that should not are watched for
 * 50 milliseconds. The condition tests first make sure that the waiters are really inside their
 * wait, as a signal sent earlier would be lost.
 */
#include "vyn/framework/Mutex.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"
#include "vyn/framework/Condition.h"
#include "vyn/framework/PlainMutex.h"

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
    // The join ends once the thread has had the mutex, so the holder must release it before the
    // contender is destroyed.
    ~Contender() { thread.join(); }
    // Declared before the thread, so that it is initialized by the time the thread may write to
    // it.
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

// Whether another thread's try takes `mutex` now; it lets go at once.
template <class AnyMutex>
bool freeForOthers(AnyMutex& mutex) {
    bool taken = false;
    std::thread([&] {
        if (mutex.tryLock()) {
            taken = true;
            mutex.unlock();
        }
    }).join();
    return taken;
}

// Tries recursively, on purpose: the lock analysis does not model it.
void tryRecursively() VYN_NO_THREAD_SAFETY_ANALYSIS {
    Mutex mutex;
    ASSERT_TRUE(mutex.tryLock());
    EXPECT_FALSE(freeForOthers(mutex));
    EXPECT_TRUE(mutex.tryLock()) << "its holder takes it again";
    mutex.unlock();
    EXPECT_FALSE(freeForOthers(mutex)) << "held until as many unlocks";
    mutex.unlock();
    EXPECT_TRUE(freeForOthers(mutex));
}

TEST(Mutex, TryLockFailsOnlyWhileAnotherThreadHoldsIt) {
    tryRecursively();
}

TEST(PlainMutex, TryLockTakesOnlyAFreeMutex) {
    PlainMutex mutex;
    {
        PlainLock lock(mutex);
        EXPECT_FALSE(freeForOthers(mutex));
        // The lock object can let go and take the mutex again; its destructor then releases it one
        // last time.
        lock.unlock();
        EXPECT_TRUE(freeForOthers(mutex));
        lock.lock();
        EXPECT_FALSE(freeForOthers(mutex));
    }
    EXPECT_TRUE(freeForOthers(mutex));
    if (!mutex.tryLock()) {
        FAIL() << "a free mutex is not taken";
    }
    {
        // Adopting takes over the mutex that tryLock already holds, without locking it again, and
        // releases it at the end of the block.
        PlainLock adopted(mutex, std::adopt_lock);
        EXPECT_FALSE(freeForOthers(mutex)) << "a successful try holds the mutex";
    }
    EXPECT_TRUE(freeForOthers(mutex));
}

TEST(PlainMutex, PairTakenInOppositeOrdersDoesNotDeadlock) {
    PlainMutex a;
    PlainMutex b;
    std::atomic<int> finished{0};
    // If the pair were taken simply in argument order, one thread could hold a and want b while
    // the other holds b and wants a. Many rounds make such an overlap likely.
    const auto lockMany = [&finished](PlainMutex& first, PlainMutex& second) {
        for (int i = 0; i < 20000; ++i) {
            const PlainLockPair both(first, second);
        }
        ++finished;
    };
    std::thread forwards(lockMany, std::ref(a), std::ref(b));
    std::thread backwards(lockMany, std::ref(b), std::ref(a));
    const bool ended = test::waitUntil([&] { return finished == 2; });
    EXPECT_TRUE(ended) << "deadlocked";
    for (auto* thread : {&forwards, &backwards}) {
        // Joining a deadlocked thread would hang the test program, so it is detached and the
        // failure above gets reported.
        ended ? thread->join() : thread->detach();
    }
}

// A flag that a PlainCondition waits for.
struct Flag {
    PlainMutex mutex;
    PlainCondition changed;
    bool raised VYN_GUARDED_BY(mutex) = false;
    // Set by the waiter under the mutex just before it waits, so whoever holds the mutex and sees
    // it true knows that the wait has begun.
    bool waiting VYN_GUARDED_BY(mutex) = false;
};

// Each way of waiting for the flag with a predicate, called with the mutex held; answers what the wait answered.
struct WaitForm {
    std::string name;
    std::function<bool(Flag&, std::chrono::milliseconds)> wait;
};

// With timedOnly the form without a time-out is left out, since it would never return while the
// flag stays down.
std::vector<WaitForm> waitForms(bool timedOnly) {
    const auto raised = [](Flag& flag) { return [&flag]() VYN_REQUIRES(flag.mutex) { return flag.raised; }; };
    std::vector<WaitForm> forms = {
        {"waitFor", [raised](Flag& flag, std::chrono::milliseconds timeout)
                        VYN_REQUIRES(flag.mutex) { return flag.changed.waitFor(flag.mutex, timeout, raised(flag)); }},
        {"waitUntil",
         [raised](Flag& flag, std::chrono::milliseconds timeout) VYN_REQUIRES(flag.mutex) {
             // Turns the time-out into a point on the steady clock, so both timed forms can be
             // called alike.
             return flag.changed.waitUntil(flag.mutex, std::chrono::steady_clock::now() + timeout, raised(flag));
         }},
    };
    if (!timedOnly) {
        forms.push_back({"wait", [raised](Flag& flag, std::chrono::milliseconds) VYN_REQUIRES(flag.mutex) {
                             flag.changed.wait(flag.mutex, raised(flag));
                             return true;
                         }});
    }
    return forms;
}

TEST(PlainCondition, WaitLetsGoOfTheMutexAndReturnsOnlyOnceThePredicateHolds) {
    for (const WaitForm& form : waitForms(false)) {
        SCOPED_TRACE(form.name);
        Flag flag;
        std::atomic<bool> returned{false};
        std::atomic<bool> answer{false};
        std::thread waiter([&] {
            PlainLock lock(flag.mutex);
            flag.waiting = true;
            answer = form.wait(flag, std::chrono::seconds(60));
            returned = true;
        });
        // Fails while the mutex is held and is polled again. Once the try succeeds, the adopting
        // lock sees to the release on return.
        const auto waitingAndFree = [&] {
            if (!flag.mutex.tryLock()) {
                return false;
            }
            PlainLock lock(flag.mutex, std::adopt_lock);
            return flag.waiting;
        };
        ASSERT_TRUE(test::waitUntil(waitingAndFree)) << "the mutex is free while its holder waits";
        // Wakes the waiter while the flag is still down; it has to test the predicate and go back
        // to waiting.
        flag.changed.notifyAll();
        EXPECT_FALSE(test::waitUntil([&] { return returned.load(); }, std::chrono::milliseconds(50)))
            << "woken with the predicate false";
        {
            // Raised under the mutex, so the change cannot slip in between the waiter's test of
            // the predicate and its sleep, where the notification would be missed.
            PlainLock lock(flag.mutex);
            flag.raised = true;
        }
        flag.changed.notifyOne();
        EXPECT_TRUE(test::waitUntil([&] { return returned.load(); }));
        waiter.join();
        EXPECT_TRUE(answer);
    }
}

TEST(PlainCondition, TimeOutRunsOnTheSteadyClockAndEndsWithTheMutexHeld) {
    // The process's clock stands still meanwhile: a wait's time-out does not depend on it.
    TestClock clock;
    for (const WaitForm& form : waitForms(true)) {
        SCOPED_TRACE(form.name);
        Flag flag;
        PlainLock lock(flag.mutex);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(form.wait(flag, std::chrono::milliseconds(30)));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
        // The wait must take the mutex back before it returns, on a time-out too, as the enclosing
        // lock will release it.
        EXPECT_FALSE(freeForOthers(flag.mutex));
    }
}

TEST(PlainCondition, PredicateThatThrowsLeavesTheMutexWithItsHolder) {
    Flag flag;
    {
        PlainLock lock(flag.mutex);
        // Nobody notifies, so the predicate has to be tested before the first sleep. The mutex
        // must still be held when the exception leaves, or the lock's destructor would release one
        // it does not hold.
        EXPECT_THROW(flag.changed.wait(flag.mutex, []() -> bool { throw std::runtime_error("predicate"); }),
                     std::runtime_error);
        EXPECT_FALSE(freeForOthers(flag.mutex));
    }
    EXPECT_TRUE(freeForOthers(flag.mutex));
}

TEST(Condition, SignalWithoutWaitersIsLost) {
    Mutex mutex;
    Condition condition;
    EXPECT_EQ(condition.signal(), 0);
    EXPECT_EQ(condition.broadcast(), 0);
    ScopedLock lock(&mutex);
    // The answers are 0 for a signal, 1 for a time-out and -1 for a missing mutex. The signals
    // sent above do not shorten this wait.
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
        // A thread counts itself and keeps the mutex until its wait lets go, so a count of 3 seen
        // under the mutex means that all three are waiting.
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
    // Starts at -2, which differs from the wait results checked in these tests.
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
        // Sent with the mutex held, so the first waiter cannot return yet. The mutex comes free
        // when this thread waits itself, and at that point both are at the condition and the
        // release must go to the first.
        condition.signal();
        EXPECT_EQ(condition.waitFor(&mutex, 30), 1) << "the release belongs to the thread that was waiting";
    }
    first.join();
    EXPECT_EQ(firstResult, 0);
}

}  // namespace
}  // namespace vyn
