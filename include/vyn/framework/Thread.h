#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn {

/// The body of a vyn::Thread.
class VYN_EXPORT Runnable {
public:
    virtual ~Runnable();
    /// Runs on the new thread. An exception that escapes is printed to standard error and ends only the run.
    virtual void run() = 0;
};

/// A named operating-system thread that runs one vyn::Runnable at a time.
///
/// The owner joins before it destroys the thread; a thread object destroyed while its thread still runs lets the
/// thread finish on its own (it is detached), and the runnable must outlive that run. A joined thread may be started
/// again. Safe on any thread.
class VYN_EXPORT Thread {
public:
    /// A thread named "Unknown name".
    Thread();
    explicit Thread(const std::string& name);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Starts `runnable` (not owned) on a new thread named after this one. 0, or the system's error code when no
    /// thread was created (also when a started thread has not been joined yet); -1 without state.
    std::uint32_t start(Runnable* runnable);
    /// Waits without limit for the run to end. 0, also when never started or joined already; -1 without state.
    /// Called from the thread itself, it cannot wait: it detaches the thread, which ends on its own, and answers 0.
    int join();
    /// True from start until the runnable's run has returned.
    bool isRunning() const;
    /// The whole name, though the operating system keeps only its first 15 bytes.
    std::string getName() const;

    /// Blocks the calling thread.
    static void sleep(std::uint32_t milliseconds);

private:
    struct State;
    static void* threadMain(void* argument);
    std::shared_ptr<State> state_;
};

/// Names the calling thread. The operating system keeps the first 15 bytes; currentThreadName() keeps the whole.
/// An empty name does nothing.
VYN_EXPORT void setThreadName(const std::string& name);

/// The name last given to the calling thread by setThreadName, or else the operating system's name for it.
VYN_EXPORT std::string currentThreadName();

}  // namespace vyn
