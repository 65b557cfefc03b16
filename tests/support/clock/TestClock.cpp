/*
 * Freezes, moves and releases the clock held in clockOverride() and passes the effect on to the
 * single TimerQueue. Steady and wall time are written under the override's lock, which is released
 * before the queue is called.
 */
#include "support/clock/TestClock.h"

#include <cassert>

#include "framework/threading/ClockOverride.h"
#include "framework/threading/TimerQueue.h"

namespace vyn {

TestClock::TestClock() {
    ClockOverride& o = clockOverride();
    {
        PlainLock lock(o.lock);
        assert(!o.active.load() && "one test clock at a time");
        o.steady = std::chrono::steady_clock::now();
        o.wall = std::chrono::system_clock::now();
        // Set last and with release order, so that a thread that reads it as true with acquire
        // order also sees the two times written above.
        o.active.store(true, std::memory_order_release);
    }
    TimerQueue::instance().timeChanged();
}

TestClock::~TestClock() {
    clockOverride().active.store(false, std::memory_order_release);
    TimerQueue::instance().timeChanged();
}

void TestClock::advance(std::chrono::milliseconds by) {
    ClockOverride& o = clockOverride();
    {
        PlainLock lock(o.lock);
        o.steady += by;
        o.wall += by;
    }
    TimerQueue::instance().fireDue();
}

void TestClock::moveWall(std::chrono::milliseconds by) {
    ClockOverride& o = clockOverride();
    PlainLock lock(o.lock);
    o.wall += by;
}

void TestClock::settle() {
    TimerQueue::instance().settle();
}

std::uint64_t TestClock::callbacksInFlight() const {
    return TimerQueue::instance().inFlight();
}

std::size_t TestClock::alarmsArmed() const {
    return TimerQueue::instance().armed();
}

}  // namespace vyn
