#include "edge/transition/EdgeTransitionDetectionControllerImpl.h"

#include <stdexcept>
#include <thread>
#include <utility>

#include "common/sequence/SequenceNumber.h"
#include "edge/transition/IpInterfaceChangeMonitor.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Thread.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Impl = EdgeTransitionDetectionControllerImpl;
using Controller = EdgeTransitionDetectionController;

constexpr std::uint32_t kListenerRetryMs = 2;

template <class Event>
const Event& expect(const Controller::ControllerEvent& event) {
    const auto* typed = dynamic_cast<const Event*>(&event);
    if (!typed) {
        throw std::logic_error("Downcast error on mis-labelled ControllerEvent.");
    }
    return *typed;
}

/// Destroying the controller kills the machines' timers and waits for their callbacks; inside one of those
/// callbacks it would wait for itself, so there the last reference is let go on a thread of its own.
void destroyController(Impl* controller) {
    if (FsmTimerCallbackScope::active()) {
        try {
            std::thread([controller] { delete controller; }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread to spare: destroying here is still better than leaking the serving thread.
        }
    }
    delete controller;
}

}  // namespace

Impl::EdgeTransitionDetectionControllerImpl() : Reactor("Edge Tran Ctrl") {}

std::shared_ptr<Impl> Impl::build() {
    return std::shared_ptr<Impl>(new Impl, destroyController);
}

Impl::~EdgeTransitionDetectionControllerImpl() {
    stop();
    std::unique_ptr<IpInterfaceChangeMonitor> monitor;
    Machines present;
    {
        ScopedLock lock(fsmMutex_);
        monitor = std::move(monitor_);
        present = {std::move(available_), std::move(unavailable_)};
    }
    monitor.reset();
    present = {};
}

void Impl::start() {
    VYN_LOG_INFO(kLogger) << "Starting EdgeTransitionDetectionController.";
    installFreshMachines(false);
    startServingThread();
    std::unique_ptr<IpInterfaceChangeMonitor> previous;
    {
        ScopedLock lock(fsmMutex_);
        previous = std::move(monitor_);
    }
    previous.reset();  // stopped by stop; joining it is quick
    auto monitor = std::make_unique<IpInterfaceChangeMonitor>(this);
    monitor->start();
    {
        ScopedLock lock(fsmMutex_);
        monitor_ = std::move(monitor);
    }
    stopped_ = false;
}

void Impl::stop() {
    VYN_LOG_INFO(kLogger) << "Stopping EdgeTransitionDetectionController.";
    if (stopped_.exchange(true)) {
        return;
    }
    {
        ScopedLock lock(fsmMutex_);
        if (monitor_) {
            monitor_->stop();
        }
    }
    Reactor::stop();
    // With the serving thread ended, or from inside it, the machines' timers may be touched here.
    const Machines present = machines();
    if (present.available) {
        present.available->cancelTimers();
    }
    if (present.unavailable) {
        present.unavailable->cancelTimers();
    }
}

void Impl::reset() {
    VYN_LOG_INFO(kLogger) << "Resetting  EdgeTransitionDetectionController and FSMs.";
    if (stopped_) {
        clearQueue();
        start();
    } else {
        installFreshMachines(true);
    }
    leaveThinClientMode();
}

void Impl::installFreshMachines(bool clearWaitingEvents) {
    {
        // Raised under the listener lock: a verdict already being delivered ends before this returns, and every
        // later one of the old machines is dropped.
        ScopedLock lock(listenersMutex_);
        ++generation_;
    }
    const std::weak_ptr<DetectionFsmController> self = shared_from_this();
    Machines replaced;
    {
        ScopedLock lock(fsmMutex_);
        if (clearWaitingEvents) {
            clearQueue();
        }
        const std::uint64_t generation = generation_;
        auto available = std::make_shared<DetectDirectConnectAvailableFsm>(self, generation);
        auto unavailable = std::make_shared<DetectDirectConnectUnavailableFsm>(self, generation);
        available->start();
        unavailable->start();
        replaced = {std::exchange(available_, std::move(available)),
                    std::exchange(unavailable_, std::move(unavailable))};
    }
    // The replaced machines end here, and their timers with them, unless the serving thread is handling an event
    // with them: its copies then end them as that event ends. No lock is held, since killing a timer waits for a
    // callback in progress, and a tick's callback takes fsmMutex_ and the hold timer's the listener lock.
}

Impl::Machines Impl::machines() const {
    ScopedLock lock(fsmMutex_);
    return {available_, unavailable_};
}

void Impl::enqueue(ControllerEvent* event) {
    if (!event) {
        return;
    }
    if (isEqualToLastEventInQueue(event)) {
        VYN_LOG_INFO(kLogger) << "As event " << event->toString() << " is same as last event in queue, discard it";
        delete event;
        return;
    }
    enqueueBase(event);
}

bool Impl::enqueueTick(std::uint64_t generation, ControllerEvent* event) {
    std::unique_ptr<ControllerEvent> owned(event);
    {
        // Held across the check and the enqueue, so that a reset in between clears the tick with the queue.
        ScopedLock lock(fsmMutex_);
        if (generation == generation_) {
            enqueue(owned.release());
            return true;
        }
    }
    VYN_LOG_DEBUG(kLogger) << "Dropping " << owned->toString() << " of a replaced state machine.";
    return false;
}

void Impl::deliverVerdict(std::uint64_t generation, const Verdict& verdict, const StillWanted& stillWanted) {
    if (stillWanted) {
        while (!listenersMutex_.tryLock()) {
            if (!stillWanted()) {
                return;
            }
            Thread::sleep(kListenerRetryMs);
        }
    } else {
        listenersMutex_.lock();
    }
    ScopedLock lock(listenersMutex_, std::adopt_lock);
    if (generation != generation_) {
        VYN_LOG_DEBUG(kLogger) << "Dropping a verdict of a replaced state machine.";
        return;
    }
    verdict(*this);
}

bool Impl::isIpAddressChanged() {
    ScopedLock lock(fsmMutex_);
    return monitor_ && monitor_->isIpAddressChanged();
}

void Impl::registerInternalConnectivityObserver(std::weak_ptr<InternalConnectivityObserver> observer) {
    ScopedLock lock(listenersMutex_);
    listeners_.insert(std::move(observer));
}

template <class Call>
void Impl::fanOut(const char* ending, const Call& call) {
    ScopedLock lock(listenersMutex_);
    VYN_LOG_INFO(kLogger) << "Notifying " << listeners_.size() << ending;
    // A copy, since an observer may register another while it is being called.
    const auto listeners = listeners_;
    for (const auto& weak : listeners) {
        const std::shared_ptr<InternalConnectivityObserver> observer = weak.lock();
        if (!observer) {
            continue;
        }
        try {
            call(*observer);
        } catch (const std::exception& e) {
            VYN_LOG_ERROR(kLogger) << "An internal connectivity observer failed: " << e.what();
        } catch (...) {
            VYN_LOG_ERROR(kLogger) << "An internal connectivity observer failed.";
        }
    }
}

void Impl::notifyDirectConnectAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                        const std::string& eventName) {
    fanOut(" listeners that direct connectivity is available.", [&](InternalConnectivityObserver& observer) {
        observer.onInternalConnectivityAvailable(sequenceNumber, record, eventName);
    });
}

void Impl::notifyDirectConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) {
    fanOut(" listeners that direct connectivity is unavailable.", [&](InternalConnectivityObserver& observer) {
        observer.onInternalConnectivityUnavailable(sequenceNumber, eventName);
    });
}

void Impl::notifyEdgeConnectAvailable(unsigned int sequenceNumber,
                                      const std::vector<EdgeServiceRecordData>& edgeRecords,
                                      const std::string& eventName) {
    fanOut(" listeners that edge connectivity is available.", [&](InternalConnectivityObserver& observer) {
        observer.onEdgeConnectivityAvailable(sequenceNumber, edgeRecords, eventName);
    });
}

void Impl::notifyEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) {
    fanOut(" listeners that edge connectivity is unavailable.", [&](InternalConnectivityObserver& observer) {
        observer.onEdgeConnectivityUnavailable(sequenceNumber, eventName);
    });
}

void Impl::notifyDirectAndEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) {
    fanOut(" listeners that both direct connectivity and edge connectivity are unavailable.",
           [&](InternalConnectivityObserver& observer) {
               observer.onInternalAndEdgeConnectivityUnavailable(sequenceNumber, eventName);
           });
}

void Impl::notifyDirectConnectUnavailableAndEdgeConnectAvailable(unsigned int sequenceNumber,
                                                                 const std::vector<EdgeServiceRecordData>& edgeRecords,
                                                                 const std::string& eventName) {
    fanOut(" listeners that direct connectivity is unavailable and edge connectivity is available.",
           [&](InternalConnectivityObserver& observer) {
               observer.onInternalConnectivityUnavailableAndEdgeConnectivityAvailable(sequenceNumber, edgeRecords,
                                                                                      eventName);
           });
}

void Impl::notifyConfirmingDirectConnectivity(unsigned int sequenceNumber, const std::string& eventName) {
    fanOut(" listeners that confirmation of direct connectivity is in progress",
           [&](InternalConnectivityObserver& observer) {
               observer.onConfirmingDirectConnectivity(sequenceNumber, eventName);
           });
}

void Impl::setServiceRecordsFromThinClient(const ServiceRecord& internalRecord,
                                           const std::vector<EdgeServiceRecordData>& edgeRecords) {
    VYN_LOG_INFO(kLogger) << "set service records";
    ScopedLock lock(serviceRecordsMutex_);
    thinClientMode_ = true;
    cachedInternalServiceRecord_ = internalRecord;
    cachedEdgeServiceRecords_ = edgeRecords;
}

void Impl::leaveThinClientMode() {
    ScopedLock lock(serviceRecordsMutex_);
    thinClientMode_ = false;
    cachedInternalServiceRecord_ = {};
    cachedEdgeServiceRecords_.clear();
}

bool Impl::inThinClientMode() {
    ScopedLock lock(serviceRecordsMutex_);
    return thinClientMode_;
}

void Impl::stopIpInterfaceChangeMonitor() {
    VYN_LOG_INFO(kLogger) << "";
    stop();
}

std::string Impl::getDetectDirectConnectAvailableFsmState() const {
    const Machines present = machines();
    return present.available ? present.available->getStateName() : "Null";
}

std::string Impl::getDetectDirectConnectUnavailableFsmState() const {
    const Machines present = machines();
    return present.unavailable ? present.unavailable->getStateName() : "Null";
}

void Impl::getDetectDirectConnectAvailableFsmStatistics(DetectDirectConnectAvailableFsm::Statistics& statistics) const {
    if (const Machines present = machines(); present.available) {
        present.available->getStatistics(statistics);
    }
}

void Impl::getDetectDirectConnectUnavailableFsmStatistics(
    DetectDirectConnectUnavailableFsm::Statistics& statistics) const {
    if (const Machines present = machines(); present.unavailable) {
        present.unavailable->getStatistics(statistics);
    }
}

void Impl::setDelayedSensingDelayForTestOnly(const std::chrono::milliseconds& delay,
                                             const std::chrono::milliseconds& maximumDelay,
                                             const std::chrono::milliseconds& tolerance) {
    if (const Machines present = machines(); present.unavailable) {
        present.unavailable->setDelayedSensingDelay(delay, maximumDelay, tolerance);
    }
}

void Impl::setMockDirectConnectivityTester(NetworkTester* tester) {
    mockDirectConnectivityTester_ = tester;
}

void Impl::setMockInternalNetworkVisibilityTester(InternalNetworkVisibilityTester* tester) {
    mockInternalNetworkVisibilityTester_ = tester;
}

InternalNetworkVisibilityTester* Impl::mockInternalNetworkVisibilityTester() const {
    return mockInternalNetworkVisibilityTester_;
}

NetworkTester* Impl::mockDirectConnectivityTester() const {
    return mockDirectConnectivityTester_;
}

void Impl::processEvent(const common::Reactor::Event* event) {
    std::unique_ptr<const common::Reactor::Event> owned(event);
    // Copies: a reset may replace the machines while this event runs, and the controller itself may end inside an
    // observer, so nothing below touches the controller after the dispatch. Machines replaced meanwhile end with
    // these copies, on this thread and with no lock held.
    const Machines present = machines();
    if (!present.available || !present.unavailable) {
        VYN_LOG_WARNING(kLogger)
            << "pDetectDirectConnectAvailableFsm_ or pDetectDirectConnectUnavailableFsm_ are NULL, "
               "unable to continue. The DetectDirectConnectAvailableFsm was not initialized.";
        return;
    }
    const auto* controllerEvent = dynamic_cast<const ControllerEvent*>(owned.get());
    if (!controllerEvent) {
        throw std::logic_error("Reactor::Event object received is not a ControllerEvent.");
    }
    const std::string label = controllerEvent->toString();
    if (inThinClientMode()) {
        processEventUsingCachedServiceRecord(label);
        return;
    }
    dispatch(*controllerEvent, label, present);
}

void Impl::dispatch(const ControllerEvent& event, const std::string& label, const Machines& machines) {
    DetectDirectConnectAvailableFsm& available = *machines.available;
    DetectDirectConnectUnavailableFsm& unavailable = *machines.unavailable;
    const std::string availableState = available.getStateName();
    const std::string unavailableState = unavailable.getStateName();
    VYN_LOG_INFO(kLogger) << "EdgeTransitionDetectionController processing Event " << label << " with DDCAFsm in state "
                          << availableState << " and DDCUFsm in state " << unavailableState;
    const bool bothIdle = availableState == "Idle" && unavailableState == "Idle";

    if (label == "LogDiagnositics") {
        return;
    }
    if (label == "StartPollingFromOutside") {
        const auto& start = expect<StartPollingFromOutsideEvent>(event);
        available.setDetectionParameters(start.parameters);
        available.processEvent(available.createStartPollingEvent(label));
    } else if (label == "StartMonitoringFromInside") {
        const auto& start = expect<StartMonitoringFromInsideEvent>(event);
        unavailable.setDetectionParameters(start.parameters);
        unavailable.processEvent(unavailable.createStartMonitoringEvent(label));
    } else if (label == "NetworkActivity") {
        available.processEvent(available.createNetworkAccessOpportunityEvent());
        unavailable.processEvent(unavailable.createNetworkAccessOpportunityEvent());
    } else if (label == "HintNetworkInterfaceDropped") {
        unavailable.processEvent(unavailable.createHintNetworkInterfaceDroppedEvent());
        available.processEvent(available.createHintNetworkInterfaceDroppedEvent());
    } else if (label == "HintNetworkStackNotReady") {
        unavailable.processEvent(unavailable.createHintNetworkStackNotReadyEvent());
    } else if (label == "DelayedSensingTimerExpiry") {
        expect<DelayedSensingTimerExpiryEvent>(event);
        unavailable.processEvent(unavailable.createDelayedSensingTimerExpiryEvent());
    } else if (label == "TimerExpiry") {
        const auto& expiry = expect<TimerExpiryEvent>(event);
        available.processEvent(available.createTimerExpiryEvent(expiry.timerId));
    } else if (label == "IpInterfaceChanged") {
        handleInterfaceChange(expect<IpInterfaceChangedEvent>(event).delay, false, bothIdle, machines);
    } else if (label == "AllIpInterfaceDown") {
        handleInterfaceChange(expect<AllIpInterfaceDownEvent>(event).delay, true, bothIdle, machines);
    } else if (label == "ApplicationWakeup") {
        expect<ApplicationWakeupEvent>(event);
        available.processEvent(available.createApplicationWakeupEvent());
    } else {
        VYN_LOG_WARNING(kLogger) << "Discarding unrecognized event with label: " << label;
    }
}

void Impl::handleInterfaceChange(unsigned int delay, bool allDown, bool bothIdle, const Machines& machines) {
    if (delay > 0) {
        // A burst of address changes settles before the machines look.
        Thread::sleep(delay);
    }
    DetectDirectConnectAvailableFsm& available = *machines.available;
    DetectDirectConnectUnavailableFsm& unavailable = *machines.unavailable;
    available.bothFsmsIdle = bothIdle;
    unavailable.bothFsmsIdle = bothIdle;
    if (allDown) {
        available.processEvent(available.createAllIpInterfaceDownEvent());
        unavailable.processEvent(unavailable.createAllIpInterfaceDownEvent());
    } else {
        available.processEvent(available.createIpInterfaceChangedEvent());
        unavailable.processEvent(unavailable.createIpInterfaceChangedEvent());
    }
}

void Impl::processEventUsingCachedServiceRecord(const std::string& label) {
    const unsigned int sequenceNumber = common::SequenceNumber::getSequenceNumber();
    VYN_LOG_INFO(kLogger) << "process event: " << label;
    if (label == "AllIpInterfaceDown") {
        notifyDirectAndEdgeConnectUnavailable(sequenceNumber, "AllIpInterfaceDown");
    } else if (label == "NetworkActivity") {
        notifyFromCachedServiceRecord(sequenceNumber, "NetworkAccessOpportunity");
    } else if (label == "HintNetworkInterfaceDropped" || label == "IpInterfaceChanged") {
        notifyFromCachedServiceRecord(sequenceNumber, label);
    } else {
        VYN_LOG_DEBUG(kLogger) << "Unhandled Event: " << label;
    }
}

void Impl::notifyFromCachedServiceRecord(unsigned int sequenceNumber, const std::string& eventName) {
    ServiceRecord internal;
    std::vector<EdgeServiceRecordData> edge;
    {
        ScopedLock lock(serviceRecordsMutex_);
        internal = cachedInternalServiceRecord_;
        edge = cachedEdgeServiceRecords_;
    }
    if (!internal.endpoints.empty()) {
        notifyDirectConnectAvailable(sequenceNumber, internal, eventName);
    } else if (!edge.empty()) {
        notifyDirectConnectUnavailableAndEdgeConnectAvailable(sequenceNumber, edge, eventName);
    }
}

}  // namespace vyn::edge
