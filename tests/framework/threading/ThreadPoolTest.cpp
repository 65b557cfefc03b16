/*
 * Drives real ThreadPool objects from outside and checks when workers start, in which order they
 * take tasks, how they end and what becomes of dropped tasks. Many tests first park a worker on a
 * Gate task and wait until arrived() shows that it is held, so that what they queue next stays
 * queued until they act. Recorder logs which tasks ran, and threadsNamed() counts threads by
 * system name. In enqueue, the second argument makes the call wait for its task and the third puts
 * the task ahead of the normal ones. Expected events are polled with waitUntil.
 */
#include "vyn/framework/ThreadPool.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ThreadActivity.h"
#include "support/WaitUntil.h"
#include "vyn/framework/Event.h"
#include "vyn/framework/Thread.h"

namespace vyn {
namespace {

// Threads of this process whose system name is `name` (cut to the 15 bytes the system keeps).
int threadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread that ended after it was listed has no readable comm any more, so the failed
        // getline leaves it uncounted.
        if (std::getline(comm, line) && line == name.substr(0, 15)) {
            ++count;
        }
    }
    return count;
}

// A gate that tasks wait on until the test opens it. Its tasks share its state, so that it may go before they end.
class Gate {
public:
    // Counts the arrival before it waits, so arrived() == 1 proves that a worker has taken the
    // task and is held. The count never falls: after open() it also includes tasks that pass
    // straight through.
    std::shared_ptr<Task> waiter(std::string name = "GateWaiter") {
        return makeTask(std::move(name), [inner = inner_] {
            ++inner->arrived;
            inner->open.wait();
        });
    }
    int arrived() const { return inner_->arrived; }
    void open() { inner_->open.set(); }
    // A Gate declared after its pool is destroyed first, so a failed ASSERT still frees the held
    // workers before the pool's destructor runs.
    ~Gate() { open(); }

private:
    struct Inner {
        // One set() has to let all waiters through: IdleThreadsEndDownToTheMinimum frees three
        // tasks with a single open().
        Event open{false};
        std::atomic<int> arrived{0};
    };
    std::shared_ptr<Inner> inner_ = std::make_shared<Inner>();
};

// Its tasks keep a bare pointer to it, so it must outlive their runs, unlike a Gate, whose state
// the tasks share. The mutex covers pushes from several workers and the test's own polling.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> order;
    std::shared_ptr<Task> task(const std::string& name) {
        return makeTask(name, [this, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
        });
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return order.size();
    }
};

TEST(ThreadPool, StartsItsMinimumAndNeverMoreThanItsMaximum) {
    {
        // The arguments are minimum, maximum, thread name and idle time in seconds. With a minimum
        // of 0 no thread exists until a task comes.
        ThreadPool pool(0, 4, "PoolMinZero", 60);
        EXPECT_EQ(threadsNamed("PoolMinZero"), 0);
    }
    // The maximum wins over a larger minimum: 5 and 2 give two threads.
    ThreadPool pool(5, 2, "PoolMinAboveMax", 60);
    EXPECT_TRUE(test::waitUntil([] { return threadsNamed("PoolMinAboveMax") == 2; }));
}

TEST(ThreadPool, PriorityFirstThenQueueOrder) {
    ThreadPool pool(0, 1, "PoolOrder", 60);
    Gate gate;
    Recorder recorder;
    // The only worker is held here, so all four tasks below are queued before one is taken.
    // Priority tasks pass the normal ones but keep their own order.
    pool.enqueue(gate.waiter(), false, false);
    ASSERT_TRUE(test::waitUntil([&] { return gate.arrived() == 1; }));
    pool.enqueue(recorder.task("n1"), false, false);
    pool.enqueue(recorder.task("n2"), false, false);
    pool.enqueue(recorder.task("p1"), false, true);
    pool.enqueue(recorder.task("p2"), false, true);
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return recorder.size() == 4; }));
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"p1", "p2", "n1", "n2"}));
}

TEST(ThreadPool, BurstMeetingAnIdleWorkerStartsThreadsUpToTheMaximum) {
    ThreadPool pool(1, 4, "PoolBurst", 60);
    Gate gate;
    // One idle worker cannot serve the whole burst: if each enqueue saw it as free and started no
    // thread, the tasks behind the first would hang behind the gate.
    for (int i = 0; i < 5; ++i) {
        pool.enqueue(gate.waiter(), false, false);
    }
    EXPECT_TRUE(test::waitUntil([&] { return gate.arrived() == 4; })) << "every blocked task has its own thread";
    // The fifth task has to stay queued while four workers are held; a fifth arrival would mean a
    // thread above the maximum.
    EXPECT_FALSE(test::waitUntil([&] { return gate.arrived() > 4; }, std::chrono::milliseconds(50)));
    gate.open();
    EXPECT_TRUE(test::waitUntil([&] { return gate.arrived() == 5; }));
}

TEST(ThreadPool, MaximumZeroRunsNothing) {
    ThreadPool pool(0, 0, "PoolMaxZero", 60);
    Recorder recorder;
    // Must not be a blocking call, as no thread will ever take the task.
    pool.enqueue(recorder.task("never"), false, false);
    EXPECT_FALSE(test::waitUntil([&] { return recorder.size() > 0; }, std::chrono::milliseconds(50)));
}

TEST(ThreadPool, FedAroundItsIdleDeadlineRunsEveryTask) {
    ThreadPool pool(0, 4, "PoolIdleEdge", 1);
    Recorder recorder;
    std::size_t queued = 0;
    // With an idle time of 1 s the sleeps run from 980 to 1020 ms, so the next task arrives
    // before, at or after the worker's time-out. A task left to a worker that is just ending would
    // never run, and the wait of that round would fail.
    for (int offset : {-20, -5, 0, 2, 5, 10, 20}) {
        pool.enqueue(recorder.task("t"), false, false);
        ++queued;
        ASSERT_TRUE(test::waitUntil([&] { return recorder.size() == queued; }));
        // Queue the next one right when the idle worker's time-out falls.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 + offset));
    }
    pool.enqueue(recorder.task("last"), false, true);
    EXPECT_TRUE(test::waitUntil([&] { return recorder.size() == queued + 1; }));
}

TEST(ThreadPool, IdleThreadsEndDownToTheMinimum) {
    ThreadPool pool(1, 3, "PoolShrink", 1);
    Gate gate;
    for (int i = 0; i < 3; ++i) {
        pool.enqueue(gate.waiter(), false, false);
    }
    ASSERT_TRUE(test::waitUntil([&] { return gate.arrived() == 3; }));
    // A busy worker bears its task's name, so these three threads do not count as PoolShrink now.
    EXPECT_EQ(threadsNamed("GateWaiter"), 3);
    gate.open();
    // Both counts are needed: PoolShrink alone could be 1 while other workers still bear the
    // task's name. Once idle, two of the three end and the minimum of 1 remains.
    EXPECT_TRUE(test::waitUntil([] { return threadsNamed("PoolShrink") == 1 && threadsNamed("GateWaiter") == 0; }));
    // The one kept has no time-out to watch: past several idle periods it has not woken once.
    EXPECT_EQ(test::ThreadActivity::quietWindow(std::chrono::milliseconds(2500),
                                                [](const std::string& name) { return name == "PoolShrink"; }),
              "");
}

struct QualifiedTask : Task {
    void execute() override {
        // Stored before done.set(), so that a test that has waited for done may read it.
        seen = currentThreadName();
        done.set();
    }
    std::string seen;
    Event done{false};
};

TEST(ThreadPool, WorkerCarriesTheTaskNameWhileItRuns) {
    ThreadPool pool(0, 1, "PoolNames", 60);
    auto plain = std::make_shared<QualifiedTask>();
    pool.enqueue(plain, false, false);
    ASSERT_TRUE(plain->done.waitFor(20000));
    // The task was given no name, so the worker shows its qualified type name.
    EXPECT_EQ(plain->seen, "vyn::(anonymous namespace)::QualifiedTask");
    std::string named;
    // The blocking call returns after the run, so the local can be captured by reference and
    // checked at once. This task's name appears with the prefix BT-, which the non-blocking one
    // above did not get.
    pool.enqueue(makeTask("Lookup", [&] { named = currentThreadName(); }), true, false);
    EXPECT_EQ(named, "BT-Lookup");
    EXPECT_TRUE(test::waitUntil([] { return threadsNamed("PoolNames") == 1; }));
}

TEST(ThreadPool, ExceptionIsPrintedAndTheWorkerGoesOn) {
    ThreadPool pool(0, 1, "PoolThrow", 60);
    testing::internal::CaptureStderr();
    pool.enqueue(makeTask("Thrower", [] { throw std::runtime_error("lost connection"); }), true, false);
    Recorder recorder;
    // The maximum is 1, so this call would hang if the exception had cost the pool its only worker
    // without a replacement. The throwing task's blocking call had to return as well.
    pool.enqueue(recorder.task("after"), true, false);
    EXPECT_EQ(recorder.size(), 1u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lost connection"), std::string::npos);
}

// Counts destructions, so that a test sees a dropped task released.
struct Counted : Task {
    explicit Counted(std::atomic<int>& ran, std::atomic<int>& destroyed) : ran(ran), destroyed(destroyed) {}
    ~Counted() override { ++destroyed; }
    void execute() override { ++ran; }
    // References to the test's counters, which can still be read when the task is gone.
    std::atomic<int>& ran;
    std::atomic<int>& destroyed;
};

TEST(ThreadPool, ClearAndDestructionDropQueuedTasksUnrun) {
    std::atomic<int> ran{0};
    std::atomic<int> destroyed{0};
    Gate gate;
    auto pool = std::make_unique<ThreadPool>(0, 1, "PoolDrop", 60);
    pool->enqueue(gate.waiter(), false, false);
    ASSERT_TRUE(test::waitUntil([&] { return gate.arrived() == 1; }));
    pool->enqueue(std::make_shared<Counted>(ran, destroyed), false, false);
    pool->enqueue(std::make_shared<Counted>(ran, destroyed), false, true);
    pool->clear();
    // The queue held the only references, so both tasks are already destroyed when clear()
    // returns. The gate task is running and is not touched.
    EXPECT_EQ(destroyed, 2);
    std::atomic<bool> returned{false};
    std::thread blocked([&] {
        pool->enqueue(std::make_shared<Counted>(ran, destroyed), true, false);
        returned = true;
    });
    // The first clear() may come before the other thread has queued its task, so it is repeated
    // until the call returns. The only worker is held, so the task cannot have run instead.
    EXPECT_TRUE(test::waitUntil([&] {
        pool->clear();
        return returned.load();
    })) << "a blocking call whose task is dropped returns";
    blocked.join();
    pool->enqueue(std::make_shared<Counted>(ran, destroyed), false, false);
    // The gate is still closed, so this also shows that the destructor does not wait for a running
    // task. Destroyed so far: 2 by the first clear(), 1 from the blocked call and 1 here, which
    // makes 4.
    pool.reset();
    EXPECT_EQ(destroyed, 4);
    gate.open();
    EXPECT_EQ(ran, 0);
}

// A dropped task's destructor may call the host, which may use the pool again.
TEST(ThreadPool, DroppedTaskIsDestroyedWithNoPoolLockHeld) {
    struct CallsBack : Task {
        explicit CallsBack(ThreadPool& pool) : pool(pool) {}
        ~CallsBack() override { pool.clear(); }
        void execute() override {}
        ThreadPool& pool;
    };
    Gate gate;
    auto pool = std::make_unique<ThreadPool>(0, 1, "PoolDropUnlocked", 60);
    pool->enqueue(gate.waiter(), false, false);
    ASSERT_TRUE(test::waitUntil([&] { return gate.arrived() == 1; }));
    pool->enqueue(std::make_shared<CallsBack>(*pool), false, false);
    pool->clear();
    // Here the destructor calls clear() on a pool that is itself being destroyed, so the pool must
    // empty its queue while its lock and its members still work.
    pool->enqueue(std::make_shared<CallsBack>(*pool), false, true);
    pool.reset();
}

TEST(ThreadPool, TaskMayDestroyItsOwnPool) {
    auto pool = std::make_shared<ThreadPool>(0, 2, "PoolSelfDestroy", 60);
    std::atomic<bool> after{false};
    std::weak_ptr<ThreadPool> watch = pool;
    // Either side may let go last. If the task does, the pool's destructor runs on one of its own
    // workers, which must not wait for itself; watch shows that the pool is freed in both cases.
    pool->enqueue(makeTask("Destroyer",
                           [owned = pool, &after]() mutable {
                               owned.reset();
                               after = true;
                           }),
                  false, false);
    pool.reset();
    EXPECT_TRUE(test::waitUntil([&] { return after.load() && watch.expired(); }));
}

// The queued task holds the pool's last reference: it may run and let go before its enqueue has returned. Repeated,
// so that the task often wins that race; the sanitizers see a pool touched after it was freed.
TEST(ThreadPool, TaskMayDestroyItsPoolBeforeItsEnqueueReturns) {
    for (int round = 0; round < 300; ++round) {
        // Even rounds begin without a worker and odd ones with a minimum of 1, so the task meets
        // both a pool that must start a thread and one that has its own.
        auto pool = std::make_shared<ThreadPool>(round % 2, 2, "PoolSelfDestroy", 0);
        // Taken before the move below empties the shared pointer.
        ThreadPool* const raw = pool.get();
        std::atomic<bool> destroyed{false};
        raw->enqueue(makeTask("Destroyer", [owned = std::move(pool), &destroyed]() mutable {
            owned.reset();
            destroyed = true;
        }));
        ASSERT_TRUE(test::waitUntil([&] { return destroyed.load(); })) << "round " << round;
    }
}

TEST(ThreadPool, BlockingEnqueueOnABusyPoolWaitsForAThread) {
    ThreadPool pool(0, 1, "PoolBlocking", 60);
    Gate gate;
    pool.enqueue(gate.waiter(), false, false);
    ASSERT_TRUE(test::waitUntil([&] { return gate.arrived() == 1; }));
    std::atomic<bool> returned{false};
    std::atomic<bool> ran{false};
    std::thread caller([&] {
        pool.enqueue(makeTask("Inner", [&] { ran = true; }), true, false);
        returned = true;
    });
    // The only worker is held, so the inner task cannot have run and the caller must still be
    // inside enqueue.
    EXPECT_FALSE(test::waitUntil([&] { return returned.load(); }, std::chrono::milliseconds(50)));
    gate.open();
    caller.join();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vyn
