#pragma once

#include "vyn/framework/Export.h"
#include "vyn/framework/PlainMutex.h"

namespace vyn {

/// An event that is set and waited for. An auto-reset event lets one waiter through per set() and the waiter consumes
/// the signal; a manual-reset event lets every waiter through until reset(). Born unsignalled.
/// Safe on any thread; wait and waitFor block. Events are often shared through std::shared_ptr.
class VYN_EXPORT Event {
public:
    explicit Event(bool autoReset);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    /// Signals the event; wakes one waiter (auto-reset) or all (manual reset). Always true.
    bool set();
    /// Clears a manual-reset event's signal and answers true; an auto-reset event answers false and keeps its signal.
    bool reset();
    /// Waits without limit until signalled. Always true.
    bool wait();
    /// True when the event was or became signalled within `milliseconds`; false on time-out. A negative time-out
    /// answers false at once, even when the event is signalled.
    bool waitFor(int milliseconds);

private:
    // In place rather than behind a pointer: a request makes an event of its own, and a block for it cost more than
    // the event's use.
    const bool autoReset_;
    PlainMutex mutex_;
    PlainCondition changed_;
    bool signalled_ VYN_GUARDED_BY(mutex_) = false;
};

}  // namespace vyn
