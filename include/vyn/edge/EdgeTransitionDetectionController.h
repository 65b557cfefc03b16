#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/common/Reactor.h"
#include "vyn/edge/DetectionParameters.h"
#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/ServiceRecord.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

class InternalConnectivityObserver;

/// The front of the two machines that watch the enterprise network: one while the client is outside (is the
/// internal network back?), one while it is inside (is it gone?). Every input is a ControllerEvent handed to
/// enqueue from any thread; one serving thread, "Edge Tran Ctrl", handles them in order and runs all probes. The
/// machines' verdicts go to every registered InternalConnectivityObserver.
///
/// Events pass by plain pointer with their ownership: whoever makes one with a factory hands it to enqueue, which
/// disposes of it. An event whose label equals that of the last event still waiting is dropped, whatever its other
/// fields hold.
///
/// Observers are called on the serving thread, and onConfirmingDirectConnectivity on a timer thread, with the
/// listener lock held. enqueue never waits for a probe; stop, and destroying the last reference, wait for the event
/// in hand to finish, which may be a DNS query or a TCP connect of a few seconds.
class VYN_EXPORT EdgeTransitionDetectionController {
public:
    /// An input of the controller, known by its label alone.
    class VYN_EXPORT ControllerEvent : public common::Reactor::Event {
    public:
        explicit ControllerEvent(const std::string& label) : label(label) {}
        std::string toString() const override { return label; }

        std::string label;
    };

    class VYN_EXPORT AllIpInterfaceDownEvent : public ControllerEvent {
    public:
        AllIpInterfaceDownEvent() : ControllerEvent("AllIpInterfaceDown") {}
        /// Milliseconds the serving thread waits before acting on it.
        unsigned int delay = 0;
    };
    class VYN_EXPORT ApplicationWakeupEvent : public ControllerEvent {
    public:
        ApplicationWakeupEvent() : ControllerEvent("ApplicationWakeup") {}
    };
    class VYN_EXPORT DelayedSensingTimerExpiryEvent : public ControllerEvent {
    public:
        DelayedSensingTimerExpiryEvent() : ControllerEvent("DelayedSensingTimerExpiry") {}
    };
    class VYN_EXPORT HintNetworkInterfaceDroppedEvent : public ControllerEvent {
    public:
        HintNetworkInterfaceDroppedEvent() : ControllerEvent("HintNetworkInterfaceDropped") {}
    };
    class VYN_EXPORT HintNetworkStackNotReadyEvent : public ControllerEvent {
    public:
        HintNetworkStackNotReadyEvent() : ControllerEvent("HintNetworkStackNotReady") {}
    };
    class VYN_EXPORT IpInterfaceChangedEvent : public ControllerEvent {
    public:
        IpInterfaceChangedEvent() : ControllerEvent("IpInterfaceChanged") {}
        /// Milliseconds the serving thread waits before acting on it, so that a burst of changes settles.
        unsigned int delay = 0;
    };
    class VYN_EXPORT NetworkActivityEvent : public ControllerEvent {
    public:
        NetworkActivityEvent() : ControllerEvent("NetworkActivity") {}
    };
    class VYN_EXPORT StartMonitoringFromInsideEvent : public ControllerEvent {
    public:
        explicit StartMonitoringFromInsideEvent(const DetectionParameters& parameters)
            : ControllerEvent("StartMonitoringFromInside"), parameters(parameters) {}
        DetectionParameters parameters;
    };
    class VYN_EXPORT StartPollingFromOutsideEvent : public ControllerEvent {
    public:
        explicit StartPollingFromOutsideEvent(const DetectionParameters& parameters)
            : ControllerEvent("StartPollingFromOutside"), parameters(parameters) {}
        DetectionParameters parameters;
    };
    class VYN_EXPORT TimerExpiryEvent : public ControllerEvent {
    public:
        explicit TimerExpiryEvent(const std::string& timerId) : ControllerEvent("TimerExpiry"), timerId(timerId) {}
        std::string timerId;
    };

    EdgeTransitionDetectionController() = default;
    EdgeTransitionDetectionController(const EdgeTransitionDetectionController&) = delete;
    EdgeTransitionDetectionController& operator=(const EdgeTransitionDetectionController&) = delete;
    virtual ~EdgeTransitionDetectionController();

    virtual void start() = 0;
    /// Stops the serving thread and the interface monitor, and cancels the machines' timers; the machines and the
    /// observers stay. Called from the serving thread it does not wait for itself.
    virtual void stop() = 0;
    /// Drops the waiting events and returns both machines to idle; starts the controller when it was stopped.
    virtual void reset() = 0;
    /// Takes ownership; returns at once. Safe on any thread.
    virtual void enqueue(ControllerEvent* event) = 0;
    /// Whether the last interface change altered the local addresses; true until the first change is seen.
    virtual bool isIpAddressChanged() = 0;
    /// Held weakly; registering twice keeps one entry.
    virtual void registerInternalConnectivityObserver(std::weak_ptr<InternalConnectivityObserver> observer) = 0;

    virtual void notifyDirectConnectAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                              const std::string& eventName) = 0;
    virtual void notifyDirectConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) = 0;
    virtual void notifyEdgeConnectAvailable(unsigned int sequenceNumber,
                                            const std::vector<EdgeServiceRecordData>& edgeRecords,
                                            const std::string& eventName) = 0;
    virtual void notifyEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) = 0;
    virtual void notifyDirectAndEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) = 0;
    virtual void notifyDirectConnectUnavailableAndEdgeConnectAvailable(
        unsigned int sequenceNumber, const std::vector<EdgeServiceRecordData>& edgeRecords,
        const std::string& eventName) = 0;
    virtual void notifyConfirmingDirectConnectivity(unsigned int sequenceNumber, const std::string& eventName) = 0;

    /// Thin-client mode: from now on events are answered from these records, and nothing is probed.
    virtual void setServiceRecordsFromThinClient(const ServiceRecord& internalRecord,
                                                 const std::vector<EdgeServiceRecordData>& edgeRecords) = 0;
    /// Stops the monitor and with it the serving thread.
    virtual void stopIpInterfaceChangeMonitor() = 0;

    AllIpInterfaceDownEvent* createAllIpInterfaceDownEvent() const { return new AllIpInterfaceDownEvent; }
    ApplicationWakeupEvent* createApplicationWakeupEvent() const { return new ApplicationWakeupEvent; }
    DelayedSensingTimerExpiryEvent* createDelayedSensingTimerExpiryEvent() const {
        return new DelayedSensingTimerExpiryEvent;
    }
    HintNetworkInterfaceDroppedEvent* createHintNetworkInterfaceDroppedEvent() const {
        return new HintNetworkInterfaceDroppedEvent;
    }
    HintNetworkStackNotReadyEvent* createHintNetworkStackNotReadyEvent() const {
        return new HintNetworkStackNotReadyEvent;
    }
    IpInterfaceChangedEvent* createIpInterfaceChangedEvent() const { return new IpInterfaceChangedEvent; }
    NetworkActivityEvent* createNetworkActivityEvent() const { return new NetworkActivityEvent; }
    StartMonitoringFromInsideEvent* createStartMonitoringFromInsideEvent(const DetectionParameters& parameters) const {
        return new StartMonitoringFromInsideEvent(parameters);
    }
    StartPollingFromOutsideEvent* createStartPollingFromOutsideEvent(const DetectionParameters& parameters) const {
        return new StartPollingFromOutsideEvent(parameters);
    }
    TimerExpiryEvent* createTimerExpiryEvent(const std::string& timerId) const { return new TimerExpiryEvent(timerId); }
};

}  // namespace vyn::edge
