#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "edge/fsm/DetectDirectConnectAvailableFsm.h"
#include "edge/fsm/DetectDirectConnectUnavailableFsm.h"
#include "edge/fsm/DetectionFsmController.h"
#include "vyn/common/Reactor.h"
#include "vyn/edge/InternalConnectivityObserver.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {

class IpInterfaceChangeMonitor;

/// The transition-detection controller: a reactor whose serving thread, "Edge Tran Ctrl", runs both machines and
/// all their probes, and which owns the interface-change monitor.
///
/// Observers are called with the listener lock held, on the serving thread and on the hold timer's thread. reset
/// and start replace the machines under a small lock without waiting for the event the serving thread is handling,
/// but they wait for a verdict being delivered, since they raise the generation under the listener lock; from then
/// on the replaced machines' verdicts and timer ticks are dropped. The replaced machines end, and every timer of
/// theirs with them, before reset and start return, with no lock held; while the serving thread handles an event
/// with them, they end as that event ends, and a tick of theirs meanwhile is dropped and ends its timer. Ending a
/// machine kills its timers and waits for a tick's callback in progress, which takes no lock that reset holds then;
/// an observer called from the hold timer may reset, since that kill does not wait for itself. The last owner may
/// let go anywhere, in an observer or a timer callback included.
class EdgeTransitionDetectionControllerImpl
    : public DetectionFsmController,
      public common::Reactor,
      public std::enable_shared_from_this<EdgeTransitionDetectionControllerImpl> {
public:
    /// Built stopped, with no machine and no monitor.
    static std::shared_ptr<EdgeTransitionDetectionControllerImpl> build();
    ~EdgeTransitionDetectionControllerImpl() override;

    void start() override;
    void stop() override;
    void reset() override;
    void enqueue(ControllerEvent* event) override;
    bool isIpAddressChanged() override;
    void registerInternalConnectivityObserver(std::weak_ptr<InternalConnectivityObserver> observer) override;

    void notifyDirectConnectAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                      const std::string& eventName) override;
    void notifyDirectConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) override;
    void notifyEdgeConnectAvailable(unsigned int sequenceNumber, const std::vector<EdgeServiceRecordData>& edgeRecords,
                                    const std::string& eventName) override;
    void notifyEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) override;
    void notifyDirectAndEdgeConnectUnavailable(unsigned int sequenceNumber, const std::string& eventName) override;
    void notifyDirectConnectUnavailableAndEdgeConnectAvailable(unsigned int sequenceNumber,
                                                               const std::vector<EdgeServiceRecordData>& edgeRecords,
                                                               const std::string& eventName) override;
    void notifyConfirmingDirectConnectivity(unsigned int sequenceNumber, const std::string& eventName) override;

    void setServiceRecordsFromThinClient(const ServiceRecord& internalRecord,
                                         const std::vector<EdgeServiceRecordData>& edgeRecords) override;
    void stopIpInterfaceChangeMonitor() override;

    /// "Null" before the first start.
    std::string getDetectDirectConnectAvailableFsmState() const;
    std::string getDetectDirectConnectUnavailableFsmState() const;
    /// Leave the argument as it is before the first start.
    void getDetectDirectConnectAvailableFsmStatistics(DetectDirectConnectAvailableFsm::Statistics& statistics) const;
    void getDetectDirectConnectUnavailableFsmStatistics(
        DetectDirectConnectUnavailableFsm::Statistics& statistics) const;

    /// For the present unavailable machine only; a machine built by a later reset starts from the defaults.
    void setDelayedSensingDelayForTestOnly(const std::chrono::milliseconds& delay,
                                           const std::chrono::milliseconds& maximumDelay,
                                           const std::chrono::milliseconds& tolerance);
    /// Not owned; survive reset. Null restores the machines' own testers.
    void setMockDirectConnectivityTester(NetworkTester* tester);
    void setMockInternalNetworkVisibilityTester(InternalNetworkVisibilityTester* tester);

    void deliverVerdict(std::uint64_t generation, const Verdict& verdict, const StillWanted& stillWanted) override;
    bool enqueueTick(std::uint64_t generation, ControllerEvent* event) override;
    InternalNetworkVisibilityTester* mockInternalNetworkVisibilityTester() const override;
    NetworkTester* mockDirectConnectivityTester() const override;

protected:
    void processEvent(const common::Reactor::Event* event) override;

private:
    struct Machines {
        std::shared_ptr<DetectDirectConnectAvailableFsm> available;
        std::shared_ptr<DetectDirectConnectUnavailableFsm> unavailable;
    };

    EdgeTransitionDetectionControllerImpl();

    Machines machines() const;
    /// Builds and starts fresh machines in place of the present ones, optionally dropping the waiting events in
    /// the same step, and lets the present ones go without the machine lock: killing their timers may wait for a
    /// tick that takes it.
    void installFreshMachines(bool clearWaitingEvents) VYN_EXCLUDES(fsmMutex_);
    void leaveThinClientMode();
    bool inThinClientMode();

    void dispatch(const ControllerEvent& event, const std::string& label, const Machines& machines);
    void handleInterfaceChange(unsigned int delay, bool allDown, bool bothIdle, const Machines& machines);
    void processEventUsingCachedServiceRecord(const std::string& label);
    void notifyFromCachedServiceRecord(unsigned int sequenceNumber, const std::string& eventName);

    /// Logs "Notifying n listeners ..." and calls `call` on every live observer, under the listener lock.
    template <class Call>
    void fanOut(const char* ending, const Call& call);

    // Guards the machines, their generation's use by timer ticks and the monitor.
    mutable Mutex fsmMutex_;
    std::shared_ptr<DetectDirectConnectAvailableFsm> available_ VYN_GUARDED_BY(fsmMutex_);
    std::shared_ptr<DetectDirectConnectUnavailableFsm> unavailable_ VYN_GUARDED_BY(fsmMutex_);
    std::unique_ptr<IpInterfaceChangeMonitor> monitor_ VYN_GUARDED_BY(fsmMutex_);
    // Raised under listenersMutex_, so that once a reset has raised it no verdict of an older machine is delivered.
    std::atomic<std::uint64_t> generation_{0};

    std::atomic<InternalNetworkVisibilityTester*> mockInternalNetworkVisibilityTester_{nullptr};
    std::atomic<NetworkTester*> mockDirectConnectivityTester_{nullptr};

    // Recursive, so that an observer may register another from its callback. The hold timer's callback only tries
    // it, in short steps, so that it can give up when its timer is being killed. An observer called under it may
    // reset, which then takes the machine lock.
    Mutex listenersMutex_ VYN_ACQUIRED_BEFORE(fsmMutex_);
    std::set<std::weak_ptr<InternalConnectivityObserver>, std::owner_less<std::weak_ptr<InternalConnectivityObserver>>>
        listeners_ VYN_GUARDED_BY(listenersMutex_);

    std::atomic<bool> stopped_{true};

    Mutex serviceRecordsMutex_;
    bool thinClientMode_ VYN_GUARDED_BY(serviceRecordsMutex_) = false;
    ServiceRecord cachedInternalServiceRecord_ VYN_GUARDED_BY(serviceRecordsMutex_);
    std::vector<EdgeServiceRecordData> cachedEdgeServiceRecords_ VYN_GUARDED_BY(serviceRecordsMutex_);
};

}  // namespace vyn::edge
