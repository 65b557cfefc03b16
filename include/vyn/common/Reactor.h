#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn {
class Thread;
}

namespace vyn::common {

/// An event loop with one serving thread and a first-in first-out queue. A subclass gives events their meaning in
/// processEvent and offers its own enqueue operations over enqueueBase, which any thread may call. The serving
/// thread takes one event at a time and processes it outside the reactor's lock, so processing is strictly
/// sequential and in arrival order.
///
/// stop ends the loop and, from any other thread, waits for the event in progress; events still queued are kept but
/// not processed until the reactor is started again. From processEvent itself, stop returns at once and the loop ends
/// when processEvent returns, touching nothing of the reactor: the reactor may even be destroyed there.
///
/// A subclass must call stop in its own destructor: the loop calls the subclass's processEvent, which is gone by the
/// time this class's destructor runs.
class VYN_EXPORT Reactor {
public:
    /// Something to process. toString is its identity for the duplicate test and its text in logs.
    class VYN_EXPORT Event {
    public:
        virtual ~Event();
        virtual std::string toString() const = 0;

        Event(const Event&) = default;
        Event& operator=(const Event&) = default;

    protected:
        Event() = default;
    };

    /// Builds the serving thread, named `name`, without starting it.
    explicit Reactor(const std::string& name);
    /// Stops unless already stopping, then destroys the events still queued.
    virtual ~Reactor();
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    virtual void stop();

    int getCountEventsDequeued() const;
    /// Events enqueued since construction or the last clearQueue.
    int getCountEventsEnqueued() const;
    int getCountEventsProcessed() const;
    bool isProcessingEvents() const;

protected:
    /// Runs on the serving thread with no reactor lock held, and owns `event`: it destroys it when done. It may
    /// enqueue further events on this reactor. An exception that leaves it is logged and the loop goes on.
    virtual void processEvent(const Event* event) = 0;

    /// Starts the serving thread, also again after stop; events queued meanwhile are processed first. Does nothing
    /// while the reactor serves.
    void startServingThread();
    /// Appends a heap event, which the reactor then owns, in every state; never waits for the serving thread. An
    /// empty pointer is ignored.
    void enqueueBase(const Event* event);
    /// Whether the last queued event has the same text as `event`; false when the queue is empty. A separate lock
    /// hold from the enqueue that may follow, so an event queued in between by another thread goes unseen.
    bool isEqualToLastEventInQueue(const Event* event);
    /// Destroys every queued event and sets the enqueued count to 0; the other counts stay.
    void clearQueue();
    /// The serving thread's body.
    void runEventLoop();

private:
    class EventLoopRunnable;
    struct Loop;

    const std::string name_;
    std::unique_ptr<Thread> servingThread_;
    // Shared with the running loop, so that the loop may end safely after the reactor is gone.
    std::shared_ptr<Loop> loop_;
    std::unique_ptr<EventLoopRunnable> eventLoopRunnable_;
};

/// Writes the event's toString.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const Reactor::Event& event);
/// Writes "countEventsDequeued: n, countEventsEnqueued: m".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const Reactor& reactor);

}  // namespace vyn::common
