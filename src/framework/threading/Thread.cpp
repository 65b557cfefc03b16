#include "vyn/framework/Thread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <thread>

#include <pthread.h>

#include "vyn/framework/PlainMutex.h"

namespace vyn {

namespace {

// The operating system keeps 15 bytes of a thread's name; the whole name is kept here.
thread_local std::string tCurrentName;

constexpr std::size_t kSystemNameBytes = 15;

}  // namespace

Runnable::~Runnable() = default;

struct Thread::State {
    explicit State(std::string name) : name(std::move(name)) {}
    const std::string name;
    const std::uint32_t stackSize = 0;  // the platform's default stack
    PlainMutex startLock;               // serialises start and join
    Runnable* runnable VYN_GUARDED_BY(startLock) = nullptr;
    std::optional<pthread_t> handle VYN_GUARDED_BY(startLock);  // set from start until joined
    std::atomic<bool> running{false};
};

void* Thread::threadMain(void* argument) {
    // The thread shares its state with the Thread object, so that it may outlive a Thread destroyed without join.
    std::unique_ptr<std::shared_ptr<Thread::State>> owned(static_cast<std::shared_ptr<Thread::State>*>(argument));
    std::shared_ptr<Thread::State> state = *owned;
    owned.reset();
    setThreadName(state->name);
    Runnable* runnable;
    {
        PlainLock lock(state->startLock);
        runnable = state->runnable;
    }
    try {
        runnable->run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Thread %s: run ended by exception: %s\n", state->name.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "Thread %s: run ended by exception\n", state->name.c_str());
    }
    state->running.store(false);
    return nullptr;
}

Thread::Thread() : Thread("Unknown name") {}

Thread::Thread(const std::string& name) {
    try {
        state_ = std::make_shared<State>(name);
    } catch (const std::bad_alloc&) {
        state_.reset();
    }
}

Thread::~Thread() {
    if (!state_) {
        return;
    }
    PlainLock lock(state_->startLock);
    if (state_->handle) {
        pthread_detach(*state_->handle);
        state_->handle.reset();
    }
}

std::uint32_t Thread::start(Runnable* runnable) {
    if (!state_) {
        return static_cast<std::uint32_t>(-1);
    }
    PlainLock lock(state_->startLock);
    int error = state_->handle ? EBUSY : 0;
    if (error == 0) {
        state_->runnable = runnable;
        // Marked before the new thread can clear the mark.
        state_->running.store(true);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        if (state_->stackSize != 0) {
            pthread_attr_setstacksize(&attributes, state_->stackSize);
        }
        auto* argument = new std::shared_ptr<State>(state_);
        pthread_t handle;
        error = pthread_create(&handle, &attributes, threadMain, argument);
        pthread_attr_destroy(&attributes);
        if (error == 0) {
            state_->handle = handle;
        } else {
            delete argument;
            state_->running.store(false);
        }
    }
    if (error != 0) {
        std::printf("Error creating thread: %d.\n", error);
    }
    return static_cast<std::uint32_t>(error);
}

int Thread::join() {
    if (!state_) {
        return -1;
    }
    std::optional<pthread_t> handle;
    {
        PlainLock lock(state_->startLock);
        handle.swap(state_->handle);
    }
    if (!handle) {
        return 0;
    }
    // The last owner may let go on the thread itself, which cannot wait for its own end: it ends on its own.
    if (pthread_equal(*handle, pthread_self()) != 0) {
        pthread_detach(*handle);
        return 0;
    }
    if (int error = pthread_join(*handle, nullptr); error != 0) {
        std::printf("Error waiting for thread: %d\n", error);
        pthread_detach(*handle);
    }
    return 0;
}

bool Thread::isRunning() const {
    return state_ && state_->running.load();
}

std::string Thread::getName() const {
    return state_ ? state_->name : std::string();
}

void Thread::sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void setThreadName(const std::string& name) {
    // A pool worker is renamed for every task it runs, mostly to the name it already has.
    if (name.empty() || name == tCurrentName) {
        return;
    }
    tCurrentName = name;
    pthread_setname_np(pthread_self(), name.substr(0, kSystemNameBytes).c_str());
}

std::string currentThreadName() {
    if (!tCurrentName.empty()) {
        return tCurrentName;
    }
    char name[kSystemNameBytes + 1] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

}  // namespace vyn
