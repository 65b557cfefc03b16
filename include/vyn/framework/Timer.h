#pragma once

#include <cstdint>
#include <memory>

#include "vyn/framework/Export.h"

namespace vyn {

/// A one-shot or periodic timer. A subclass overrides onTimer, sets the timer, and calls killTimer before the timer
/// is destroyed.
///
/// onTimer runs on a timer worker of vyn::Clock, never on the thread that set the timer, with no timer lock held. The
/// ticks of one timer never overlap: a tick that finds the previous callback still running is dropped, with a line
/// on standard error. A one-shot timer that has fired stays set until it is killed. A killed timer cannot be set
/// again: an owner that needs a new period builds a new timer.
///
/// Safe on any thread. killTimer may block until a callback in progress returns, except when called from the
/// timer's own onTimer, which may kill and even destroy its own timer.
class VYN_EXPORT Timer {
public:
    Timer();
    /// Destroying a timer that is still set breaks the contract: it prints the missing killTimer line and aborts.
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    /// Runs on a timer worker.
    virtual void onTimer() = 0;

    /// First tick `ms` from now, then every `ms` when `periodic`. 0 when set; -1 when `ms` is 0, when the timer is
    /// already set or was killed, or when the clock refused the alarm.
    int setTimer(std::uint32_t ms, bool periodic);
    int setOneShotTimer(std::uint32_t ms) { return setTimer(ms, false); }
    int setPeriodicTimer(std::uint32_t ms) { return setTimer(ms, true); }

    /// Drops every tick still to come and waits for a callback in progress, unless called from that callback. After
    /// it returns no onTimer of this timer runs or will start.
    void killTimer();

    struct State;

private:
    static void callback(int id);
    std::shared_ptr<State> state_;
};

}  // namespace vyn
