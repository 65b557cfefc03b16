/*
 * Replaces the controller beneath a detection machine and the internal tester it asks, so that a
 * test sees each verdict as text and decides what a probe answers. Notifications become lines read
 * through verdicts(), while timer events are reduced to a string and wait in takeTicks() until the
 * test hands the machine a new event of that kind. One mutex guards both lists, as timers may
 * queue from another thread than the test's.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "edge/fsm/DetectionFsmController.h"
#include "vyn/edge/InternalNetworkVisibilityTester.h"

namespace vyn::edge::test {

/// Stands in for the transition controller under one machine: it writes every verdict down as one line and keeps the
/// events the machine's timers queue, so that a test plays the serving thread itself.
class RecordingFsmController : public DetectionFsmController {
public:
    // Returns a copy, so the caller can compare or walk it without holding the lock.
    std::vector<std::string> verdicts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return verdicts_;
    }
    /// The timer ids (or labels) queued so far, and forgets them.
    std::vector<std::string> takeTicks() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Fetching and emptying happen under one lock, so a tick queued meanwhile lands either in
        // this batch or in the next, never in both.
        return std::exchange(ticks_, {});
    }
    // Empties the two lists only; lastRecord and lastEdgeRecords keep their values until a later
    // verdict overwrites them.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        verdicts_.clear();
        ticks_.clear();
    }

    InternalNetworkVisibilityTester* internalStandIn = nullptr;
    NetworkTester* directStandIn = nullptr;
    std::vector<EdgeServiceRecordData> lastEdgeRecords;
    ServiceRecord lastRecord;

    void start() override {}
    void stop() override {}
    void reset() override {}
    void enqueue(ControllerEvent* event) override {
        // Takes ownership: the event is deleted on return and only its string survives. A
        // TimerExpiryEvent leaves its timerId, any other event its label.
        std::unique_ptr<ControllerEvent> owned(event);
        auto* expiry = dynamic_cast<TimerExpiryEvent*>(event);
        std::lock_guard<std::mutex> lock(mutex_);
        ticks_.push_back(expiry ? expiry->timerId : event->label);
    }
    bool isIpAddressChanged() override { return false; }
    void registerInternalConnectivityObserver(std::weak_ptr<InternalConnectivityObserver>) override {}

    void notifyDirectConnectAvailable(unsigned int, const ServiceRecord& record, const std::string& name) override {
        lastRecord = record;
        add("direct available " + name);
    }
    void notifyDirectConnectUnavailable(unsigned int, const std::string& name) override {
        add("direct unavailable " + name);
    }
    void notifyEdgeConnectAvailable(unsigned int, const std::vector<EdgeServiceRecordData>& records,
                                    const std::string& name) override {
        lastEdgeRecords = records;
        add("edge available " + name);
    }
    void notifyEdgeConnectUnavailable(unsigned int, const std::string& name) override {
        add("edge unavailable " + name);
    }
    void notifyDirectAndEdgeConnectUnavailable(unsigned int, const std::string& name) override {
        add("both unavailable " + name);
    }
    void notifyDirectConnectUnavailableAndEdgeConnectAvailable(unsigned int,
                                                               const std::vector<EdgeServiceRecordData>& records,
                                                               const std::string& name) override {
        lastEdgeRecords = records;
        // One line for the combined verdict, so that it cannot be mistaken for separate direct and
        // edge notifications.
        add("direct unavailable, edge available " + name);
    }
    void notifyConfirmingDirectConnectivity(unsigned int, const std::string& name) override {
        add("confirming " + name);
    }
    void setServiceRecordsFromThinClient(const ServiceRecord&, const std::vector<EdgeServiceRecordData>&) override {}
    void stopIpInterfaceChangeMonitor() override {}

    // Runs the verdict at once on the caller's thread, without asking whether it is still wanted,
    // so its line is recorded before this returns.
    void deliverVerdict(std::uint64_t, const Verdict& verdict, const StillWanted&) override { verdict(*this); }
    // Reports each tick as accepted, whatever its number, and puts it in the same list as
    // enqueue().
    bool enqueueTick(std::uint64_t, ControllerEvent* event) override {
        enqueue(event);
        return true;
    }
    InternalNetworkVisibilityTester* mockInternalNetworkVisibilityTester() const override { return internalStandIn; }
    NetworkTester* mockDirectConnectivityTester() const override { return directStandIn; }

private:
    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not hold it.
    void add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        verdicts_.push_back(std::move(line));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> verdicts_;
    std::vector<std::string> ticks_;
};

/// An internal tester whose answer and record the test sets.
class ScriptedInternalTester : public InternalNetworkVisibilityTester {
public:
    bool test() override {
        ++tests;
        return visible;
    }
    ServiceRecord getInternalServiceRecord() override { return record; }

    // Atomic, like tests, so that a test can set and read them while test() runs elsewhere. record
    // is a plain value and belongs set before probing starts.
    std::atomic<bool> visible{false};
    ServiceRecord record;
    std::atomic<int> tests{0};
};

}  // namespace vyn::edge::test
