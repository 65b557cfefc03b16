#include "vyn/common/Reactor.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <thread>
#include <utility>

#include "platform/logger/Log.h"
#include "vyn/framework/Condition.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/Thread.h"

namespace vyn::common {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");
}

/// What the serving thread uses, owned jointly by the reactor and the running loop.
struct Reactor::Loop {
    ~Loop() {
        for (const auto* event : events) {
            delete event;
        }
    }

    Mutex mutex;
    Condition eventAvailable;
    std::deque<const Event*> events VYN_GUARDED_BY(mutex);  // owned
    bool serving VYN_GUARDED_BY(mutex) = false;             // set by a start, cleared by stop
    bool stopping VYN_GUARDED_BY(mutex) = false;            // set by stop, cleared by a start
    bool eventLoopExited VYN_GUARDED_BY(mutex) = false;     // set by the loop of the current start
    // Each start begins a new run; a loop let go by a stop from its own thread must not take up a later run's events.
    std::uint64_t run VYN_GUARDED_BY(mutex) = 0;
    std::thread::id servingThreadId VYN_GUARDED_BY(mutex);  // the thread of the current run's loop
    std::atomic<int> countEventsDequeued{0};
    std::atomic<int> countEventsEnqueued{0};
    std::atomic<int> countEventsProcessed{0};
    std::atomic<bool> processingEvents{false};
};

class Reactor::EventLoopRunnable : public Runnable {
public:
    explicit EventLoopRunnable(Reactor* reactor) : reactor_(reactor) {}
    void run() override { reactor_->runEventLoop(); }

private:
    Reactor* const reactor_;
};

Reactor::Event::~Event() = default;

Reactor::Reactor(const std::string& name)
    : name_(name),
      servingThread_(std::make_unique<Thread>(name)),
      loop_(std::make_shared<Loop>()),
      eventLoopRunnable_(std::make_unique<EventLoopRunnable>(this)) {}

Reactor::~Reactor() {
    bool stopping;
    {
        ScopedLock lock(loop_->mutex);
        stopping = loop_->stopping;
    }
    if (!stopping) {
        stop();
    }
}

void Reactor::startServingThread() {
    VYN_LOG_INFO(kLogger) << "Beginning service";
    {
        ScopedLock lock(loop_->mutex);
        if (loop_->serving) {
            return;
        }
        // Serving already, so that processEvent may stop the reactor from the first event on.
        loop_->serving = true;
        loop_->stopping = false;
        loop_->eventLoopExited = false;
        ++loop_->run;
    }
    if (servingThread_->start(eventLoopRunnable_.get()) != 0) {
        VYN_LOG_ERROR(kLogger) << "Reactor could not start its serving thread " << name_;
        ScopedLock lock(loop_->mutex);
        loop_->serving = false;
    }
}

void Reactor::stop() {
    bool fromServingThread = false;
    {
        ScopedLock lock(loop_->mutex);
        if (loop_->stopping || !loop_->serving) {
            lock.unlock();
            VYN_LOG_INFO(kLogger) << "Reactor is already stopped";
            return;
        }
        VYN_LOG_INFO(kLogger) << "Reactor will stop";
        loop_->stopping = true;
        fromServingThread = loop_->servingThreadId == std::this_thread::get_id();
        if (!loop_->eventLoopExited) {
            VYN_LOG_INFO(kLogger) << "Reactor will wait for event loop to exit";
            loop_->eventAvailable.signal();
        }
    }

    if (fromServingThread) {
        // processEvent called us, so the loop cannot be waited for here. It ends once processEvent returns, and the
        // thread object let go of here lets its thread finish on its own.
        servingThread_ = std::make_unique<Thread>(name_);
    } else {
        servingThread_->join();
    }

    {
        ScopedLock lock(loop_->mutex);
        loop_->serving = false;
    }
    VYN_LOG_INFO(kLogger) << "Reactor has stopped";
}

void Reactor::enqueueBase(const Event* event) {
    if (event == nullptr) {
        return;
    }
    ScopedLock lock(loop_->mutex);
    loop_->events.push_back(event);
    ++loop_->countEventsEnqueued;
    loop_->eventAvailable.signal();
}

bool Reactor::isEqualToLastEventInQueue(const Event* event) {
    ScopedLock lock(loop_->mutex);
    return event != nullptr && !loop_->events.empty() && loop_->events.back()->toString() == event->toString();
}

void Reactor::clearQueue() {
    std::deque<const Event*> dropped;
    {
        ScopedLock lock(loop_->mutex);
        dropped.swap(loop_->events);
        loop_->countEventsEnqueued = 0;
    }
    // Destroyed unlocked: an event's destructor may call out.
    for (const auto* event : dropped) {
        delete event;
    }
}

void Reactor::runEventLoop() {
    // After a stop from processEvent the reactor may be gone: from then on only `loop` is used.
    const std::shared_ptr<Loop> loop = loop_;
    VYN_LOG_INFO(kLogger) << "Reactor entering event loop in thread " << name_;
    std::uint64_t run;
    {
        ScopedLock lock(loop->mutex);
        run = loop->run;
        loop->servingThreadId = std::this_thread::get_id();
    }
    for (;;) {
        loop->processingEvents = true;
        ScopedLock lock(loop->mutex);
        while (loop->events.empty() && !loop->stopping && loop->run == run) {
            VYN_LOG_INFO(kLogger) << "Reactor event loop entering wait()";
            loop->eventAvailable.wait(&loop->mutex);
        }
        if (loop->stopping || loop->run != run) {
            VYN_LOG_INFO(kLogger) << "Reactor event loop exiting before dequeue";
            break;
        }
        const Event* event = loop->events.front();
        loop->events.pop_front();
        ++loop->countEventsDequeued;
        lock.unlock();

        try {
            processEvent(event);
        } catch (const std::exception& e) {
            VYN_LOG_ERROR(kLogger) << "Reactor event processing failed: " << e.what();
        } catch (...) {
            VYN_LOG_ERROR(kLogger) << "Reactor event processing failed";
        }
        ++loop->countEventsProcessed;
    }
    loop->processingEvents = false;
    VYN_LOG_INFO(kLogger) << "Reactor event loop has exited";
    ScopedLock lock(loop->mutex);
    if (loop->run == run) {
        loop->eventLoopExited = true;
    }
}

int Reactor::getCountEventsDequeued() const {
    return loop_->countEventsDequeued;
}

int Reactor::getCountEventsEnqueued() const {
    return loop_->countEventsEnqueued;
}

int Reactor::getCountEventsProcessed() const {
    return loop_->countEventsProcessed;
}

bool Reactor::isProcessingEvents() const {
    return loop_->processingEvents;
}

std::ostream& operator<<(std::ostream& os, const Reactor::Event& event) {
    return os << event.toString();
}

std::ostream& operator<<(std::ostream& os, const Reactor& reactor) {
    return os << "countEventsDequeued: " << reactor.getCountEventsDequeued()
              << ", countEventsEnqueued: " << reactor.getCountEventsEnqueued();
}

}  // namespace vyn::common
