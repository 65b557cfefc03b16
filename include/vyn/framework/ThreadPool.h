#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/framework/Export.h"
#include "vyn/framework/Task.h"

namespace vyn {

/// Runs tasks on worker threads that grow on demand up to `maxThreads` and shrink back to `minThreads` after
/// `idleSeconds` without work. Priority tasks run before every waiting normal task; within one queue tasks run in the
/// order queued. A thread is started whenever queued tasks outnumber idle workers, so that a task that blocks for long
/// delays no other while the maximum allows.
///
/// Safe on any thread. An exception that escapes a task is printed to standard error and the worker goes on.
/// Destruction drops the queued tasks without running them and does not wait for running ones: a task may destroy
/// its own pool, also before the enqueue that queued it has returned. Dropped tasks are destroyed with no pool lock
/// held.
class VYN_EXPORT ThreadPool {
public:
    /// Starts min(minThreads, maxThreads) workers at once.
    ThreadPool(std::uint32_t minThreads, std::uint32_t maxThreads, const std::string& name, std::uint32_t idleSeconds);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// Queues `task`. With `blocking`, returns once the task has run, or has been dropped by clear() or the
    /// destructor before it ran; a blocking call on a pool without a free thread waits for one.
    void enqueue(std::shared_ptr<Task> task, bool blocking = false, bool priority = false);
    /// Drops every task not yet started; running tasks go on.
    void clear();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vyn
