#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vyn {

/// Stands the process's clock still for the life of this object, at the time it was built, and lets the test move
/// it: advance() moves steady and wall time and fires the alarms that fell due. One test clock at a time.
///
/// For the programs that link the library's areas: it moves the clock through the library's private seam, and the
/// shipped library holds none of it.
class TestClock {
public:
    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    /// Moves steady and wall time on and hands every alarm now due to the timer workers; returns once they are
    /// handed over, not once they ran (see settle).
    void advance(std::chrono::milliseconds by);
    /// Moves wall time alone, as a user changing the system's clock does.
    void moveWall(std::chrono::milliseconds by);
    /// Waits until no alarm callback is waiting for a worker or running.
    void settle();
    /// Alarm callbacks waiting for a worker or running.
    std::uint64_t callbacksInFlight() const;
    /// Alarms of the process still to fire: a machine at rest leaves none.
    std::size_t alarmsArmed() const;
};

}  // namespace vyn
