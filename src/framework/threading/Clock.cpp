/*
 * Tells the time and runs alarms. Readings come from the system unless the override is active. An
 * alarm is held twice under lock_, in alarms_ by id and in byDue_ by deadline, and the two must
 * change together. The scheduler thread in run() takes due callbacks under the lock, counts them
 * in inFlight_, and hands them to the worker pool unlocked. Each lowers the count as it ends,
 * which is what settle() waits for.
 */
#include "vyn/framework/Clock.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <exception>
#include <thread>

#include "framework/threading/ClockOverride.h"
#include "framework/threading/TimerQueue.h"
#include "vyn/framework/Thread.h"

namespace vyn {

namespace {

constexpr std::uint32_t kMaxTimerWorkers = 16;
constexpr std::uint32_t kTimerWorkerIdleSeconds = 60;

}  // namespace

ClockOverride& clockOverride() {
    static auto* override = new ClockOverride;
    return *override;
}

Clock::SteadyTime Clock::steadyNow() {
    ClockOverride& o = clockOverride();
    // The flag is read without the lock, so real time costs one atomic load; the lock keeps a
    // test's change from being read half written.
    if (o.active.load(std::memory_order_acquire)) {
        PlainLock lock(o.lock);
        return o.steady;
    }
    return std::chrono::steady_clock::now();
}

Clock::WallTime Clock::wallNow() {
    ClockOverride& o = clockOverride();
    if (o.active.load(std::memory_order_acquire)) {
        PlainLock lock(o.lock);
        return o.wall;
    }
    return std::chrono::system_clock::now();
}

Clock::AlarmId Clock::arm(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                          std::function<void()> callback) {
    return TimerQueue::instance().arm(delay, period, std::move(callback));
}

void Clock::disarm(AlarmId alarm) {
    TimerQueue::instance().disarm(alarm);
}

TimerQueue& TimerQueue::instance() {
    static auto* queue = new TimerQueue;
    return *queue;
}

TimerQueue::TimerQueue() : workers_(0, kMaxTimerWorkers, "TimerWorker", kTimerWorkerIdleSeconds) {}

Clock::AlarmId TimerQueue::arm(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                               std::function<void()> callback) {
    PlainLock lock(lock_);
    if (!schedulerStarted_) {
        std::thread(&TimerQueue::run, this).detach();
        // Set only once the thread exists: if starting it throws, nothing has been armed and the
        // next call tries again.
        schedulerStarted_ = true;
    }
    const Clock::AlarmId id = nextAlarm_++;
    // Takes the override's lock inside lock_, so code holding the override's lock must not call
    // into the queue.
    const Clock::SteadyTime due = Clock::steadyNow() + delay;
    alarms_.emplace(id, Alarm{due, period, std::make_shared<const std::function<void()>>(std::move(callback))});
    byDue_.emplace(due, id);
    changed_.notifyOne();
    return id;
}

void TimerQueue::disarm(Clock::AlarmId alarm) {
    PlainLock lock(lock_);
    auto it = alarms_.find(alarm);
    if (it == alarms_.end()) {
        return;
    }
    // Erasing needs the exact pair, hence the stored deadline. The scheduler is not woken: it
    // wakes at the old deadline at worst and finds nothing due. A callback already taken still
    // runs.
    byDue_.erase({it->second.due, alarm});
    alarms_.erase(it);
}

std::vector<TimerQueue::Callback> TimerQueue::takeDueLocked(Clock::SteadyTime now) {
    std::vector<Callback> due;
    while (!byDue_.empty() && byDue_.begin()->first <= now) {
        const Clock::AlarmId id = byDue_.begin()->second;
        byDue_.erase(byDue_.begin());
        auto it = alarms_.find(id);
        Alarm& alarm = it->second;
        due.push_back(alarm.callback);
        if (alarm.period.count() > 0) {
            // Ticks missed while the process was busy or time jumped are dropped, not replayed.
            const auto missed = (now - alarm.due) / alarm.period;
            // The next deadline stays on the alarm's grid and lies after now, which also ends the
            // loop. With due 100, period 30 and now 170, missed is 2 and due becomes 190.
            alarm.due += (missed + 1) * alarm.period;
            byDue_.emplace(alarm.due, id);
        } else {
            alarms_.erase(it);
        }
    }
    // Counted under the same lock that takes them, so settle() cannot see zero while callbacks are
    // on their way to a worker.
    inFlight_ += due.size();
    return due;
}

void TimerQueue::dispatch(std::vector<Callback> callbacks) {
    for (auto& callback : callbacks) {
        workers_.enqueue(makeTask("TimerCallback", [this, callback = std::move(callback)] {
            struct Finish {
                TimerQueue& queue;
                // A destructor, so that a callback that throws is counted as finished too.
                ~Finish() { queue.finished(); }
            } finish{*this};
            (*callback)();
        }));
    }
}

void TimerQueue::finished() {
    PlainLock lock(lock_);
    if (--inFlight_ == 0) {
        settled_.notifyAll();
    }
}

void TimerQueue::fireDue() {
    std::vector<Callback> due;
    {
        PlainLock lock(lock_);
        due = takeDueLocked(Clock::steadyNow());
    }
    dispatch(std::move(due));
}

void TimerQueue::timeChanged() {
    PlainLock lock(lock_);
    changed_.notifyOne();
}

void TimerQueue::settle() {
    PlainLock lock(lock_);
    settled_.wait(lock_, [this]() VYN_REQUIRES(lock_) { return inFlight_ == 0; });
}

std::uint64_t TimerQueue::inFlight() {
    PlainLock lock(lock_);
    return inFlight_;
}

std::size_t TimerQueue::armed() {
    PlainLock lock(lock_);
    return alarms_.size();
}

void TimerQueue::run() {
    setThreadName("TimerQueue");
    PlainLock lock(lock_);
    for (;;) {
        auto due = takeDueLocked(Clock::steadyNow());
        if (!due.empty()) {
            lock.unlock();
            dispatch(std::move(due));
            lock.lock();
            // The lock was free during dispatch, so alarms may have come, gone or fallen due: look
            // again before sleeping.
            continue;
        }
        // A test clock's time moves only when the test moves it, and then it tells us.
        if (byDue_.empty() || clockOverride().active.load(std::memory_order_acquire)) {
            changed_.wait(lock_);
        } else {
            // A copy: the entry may go while we wait.
            const Clock::SteadyTime next = byDue_.begin()->first;
            changed_.waitUntil(lock_, next);
        }
    }
}

}  // namespace vyn
