#pragma once

#include <cstdint>
#include <memory>

#include "vyn/framework/Export.h"
#include "vyn/framework/ThreadSafety.h"

namespace vyn {

class Mutex;

/// A condition variable used with a vyn::Mutex that the caller holds (once: a recursively held mutex stays held
/// while waiting). A signal or broadcast releases only threads already waiting when it comes, and a released thread
/// is not woken spuriously. Time-outs are measured on the steady clock.
/// Safe on any thread; wait and waitFor block.
class VYN_EXPORT Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    /// 0 when released by a signal or broadcast, with `mutex` held again; -1 at once when the condition could not be
    /// built or `mutex` is null (the mutex is then not released).
    int wait(Mutex* mutex) VYN_REQUIRES(mutex);
    /// As wait; 1 when `milliseconds` passed first, with `mutex` held again.
    int waitFor(Mutex* mutex, std::uint32_t milliseconds) VYN_REQUIRES(mutex);
    /// Releases one waiting thread, if any is not yet released; 0, or -1 without state.
    int signal();
    /// Releases every thread waiting now; 0, or -1 without state.
    int broadcast();

private:
    struct State;
    int waitUntil(Mutex* mutex, const std::uint32_t* milliseconds) VYN_REQUIRES(mutex);
    int release(bool everyWaiter);
    std::unique_ptr<State> state_;
};

}  // namespace vyn
