#include "vyn/framework/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <iterator>
#include <system_error>
#include <thread>

#include "framework/threading/BlockingTask.h"
#include "vyn/framework/PlainMutex.h"
#include "vyn/framework/Thread.h"

namespace vyn {

using TaskQueue = std::deque<std::shared_ptr<Task>>;

// Shared by the pool and its workers, so that workers may outlive the pool: a task may destroy its own pool, and
// nothing joins the workers. One lock guards the queues and the counts, so that a worker decides to end only after
// seeing both queues empty under the same lock under which enqueue counts the idle workers.
struct ThreadPool::State {
    State(std::uint32_t minThreads, std::uint32_t maxThreads, std::string name, std::uint32_t idleSeconds)
        : minThreads(minThreads),
          maxThreads(maxThreads),
          name(std::move(name)),
          idleTimeout(std::chrono::seconds(idleSeconds)) {}

    const std::uint32_t minThreads;
    const std::uint32_t maxThreads;
    const std::string name;
    const std::chrono::milliseconds idleTimeout;

    PlainMutex lock;
    PlainCondition wakeUp;
    TaskQueue normalQueue VYN_GUARDED_BY(lock);
    TaskQueue priorityQueue VYN_GUARDED_BY(lock);
    std::uint32_t threads VYN_GUARDED_BY(lock) = 0;  // started and not yet ended
    std::uint32_t idle VYN_GUARDED_BY(lock) = 0;     // started and not running a task
    bool stopped VYN_GUARDED_BY(lock) = false;

    std::size_t queued() const VYN_REQUIRES(lock) { return normalQueue.size() + priorityQueue.size(); }

    std::shared_ptr<Task> takeNext() VYN_REQUIRES(lock) {
        TaskQueue& queue = priorityQueue.empty() ? normalQueue : priorityQueue;
        if (queue.empty()) {
            return nullptr;
        }
        auto task = std::move(queue.front());
        queue.pop_front();
        return task;
    }

    /// Takes a thread slot when one is wanted: more tasks queued than idle workers, and room below the maximum.
    bool reserveThread() VYN_REQUIRES(lock) {
        if (stopped || threads >= maxThreads || queued() <= idle) {
            return false;
        }
        ++threads;
        ++idle;
        return true;
    }

    /// Starts a thread for a slot already reserved; gives the slot back when none can be started.
    static void startWorker(const std::shared_ptr<State>& state);
    /// The worker loop. The thread owns a share of the state for as long as it runs.
    void run() VYN_EXCLUDES(lock);
};

namespace {

void renameCurrentThread(const std::string& name) {
    // Both sides name a string that exists already: a worker renamed for every task copies no name to do it.
    static const std::string& kUnnamed = *new std::string("PoolThread");
    setThreadName(name.empty() ? kUnnamed : name);
}

void runTask(Task& task, const std::string& poolName) {
    try {
        renameCurrentThread(task.getName());
        task.execute();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ThreadPool %s: task ended by exception: %s\n", poolName.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "ThreadPool %s: task ended by exception\n", poolName.c_str());
    }
}

}  // namespace

void ThreadPool::State::startWorker(const std::shared_ptr<State>& state) {
    try {
        std::thread(&State::run, state).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "ThreadPool %s: could not start a thread: %s\n", state->name.c_str(), e.what());
        PlainLock lock(state->lock);
        --state->threads;
        --state->idle;
    }
}

void ThreadPool::State::run() {
    renameCurrentThread(name);
    bool namedAfterPool = true;
    bool timedOut = false;
    PlainLock guard(lock);
    while (!stopped) {
        if (auto task = takeNext()) {
            --idle;
            guard.unlock();
            runTask(*task, name);
            namedAfterPool = false;
            task.reset();  // its destructor may call the host: no lock held
            guard.lock();
            ++idle;
            timedOut = false;
            continue;
        }
        if (!namedAfterPool) {
            renameCurrentThread(name);
            namedAfterPool = true;
        }
        if (timedOut && threads > minThreads) {
            break;
        }
        const auto workOrStop = [this]() VYN_REQUIRES(lock) { return stopped || queued() > 0; };
        if (threads > minThreads) {
            timedOut = !wakeUp.waitFor(lock, idleTimeout, workOrStop);
        } else {
            // A worker that the pool keeps in any case has no time-out to watch for, so it sleeps until there is
            // work: an idle process wakes no thread.
            wakeUp.wait(lock, workOrStop);
        }
    }
    --threads;
    --idle;
}

ThreadPool::ThreadPool(std::uint32_t minThreads, std::uint32_t maxThreads, const std::string& name,
                       std::uint32_t idleSeconds)
    : state_(std::make_shared<State>(minThreads, maxThreads, name, idleSeconds)) {
    const std::uint32_t initial = std::min(minThreads, maxThreads);
    {
        PlainLock lock(state_->lock);
        state_->threads = initial;
        state_->idle = initial;
    }
    for (std::uint32_t i = 0; i < initial; ++i) {
        State::startWorker(state_);
    }
}

ThreadPool::~ThreadPool() {
    TaskQueue dropped;
    {
        PlainLock lock(state_->lock);
        state_->stopped = true;
        dropped.swap(state_->normalQueue);
        dropped.insert(dropped.end(), std::make_move_iterator(state_->priorityQueue.begin()),
                       std::make_move_iterator(state_->priorityQueue.end()));
        state_->priorityQueue.clear();
    }
    state_->wakeUp.notifyAll();
}

void ThreadPool::clear() {
    TaskQueue normal;
    TaskQueue priority;
    {
        PlainLock lock(state_->lock);
        normal.swap(state_->normalQueue);
        priority.swap(state_->priorityQueue);
    }
}

void ThreadPool::enqueue(std::shared_ptr<Task> task, bool blocking, bool priority) {
    if (!task) {
        return;
    }
    std::shared_ptr<Event> done;
    if (blocking) {
        auto wrapper = std::make_shared<BlockingTask>(std::move(task));
        done = wrapper->done();
        task = std::move(wrapper);
    }
    // Once queued, the task may run and destroy this pool before the call returns: from there on only the state,
    // held here, is touched.
    const std::shared_ptr<State> state = state_;
    bool start = false;
    {
        PlainLock lock(state->lock);
        if (!state->stopped) {
            (priority ? state->priorityQueue : state->normalQueue).push_back(std::move(task));
            start = state->reserveThread();
        }
    }
    task.reset();  // not queued: dropped here, unlocked
    state->wakeUp.notifyOne();
    if (start) {
        State::startWorker(state);
    }
    if (done) {
        done->wait();
    }
}

}  // namespace vyn
