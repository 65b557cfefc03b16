#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyn/common/PolicyDriven.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/InternalConnectivityObserver.h"
#include "vyn/edge/NetworkSensingEvent.h"
#include "vyn/edge/PolicyDrivenEdgeVisibility.h"
#include "vyn/edge/ServiceRecord.h"
#include "vyn/edge/TcpEndpoint.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/ThreadPool.h"

namespace vyn::edge {

class DnsResolutionMonitor;
class EnterpriseNetworkSensor;
class MovraEdgeServiceSensor;
class ReachableEdgeServerManager;

/// Keeps the internal and edge visibility and the records behind them. The first query gathers both by DNS on
/// the caller's thread while holding the data lock, so concurrent callers wait for that one gathering; afterwards
/// the transition controller's verdicts keep the state current. Observers are told on the two single-thread pools
/// "EdgeVisiChange" and "EdgeNetSense"; the values a notification carries are read and queued under one lock, so
/// the last task queued always carries the newest state.
///
/// Always owned by a std::shared_ptr (see build). Destruction neither stops nor waits: the pools drop their waiting
/// tasks, and tasks hold their observers, never the controller.
///
/// Lock order: stoppedMutex_ before dataMutex_; visibilityModeMutex_ before dataMutex_ and the sensing observers'
/// mutex; the visibility observers' mutex is taken with no other controller lock held. A first gathering runs its DNS
/// queries under dataMutex_, and the choice of a visibility mode may probe the internal servers under
/// visibilityModeMutex_. The reachable-edge-server manager's lock is taken under dataMutex_.
class VYN_EXPORT EdgeDetectionControllerImpl : public EdgeDetectionController,
                                               public InternalConnectivityObserver,
                                               public std::enable_shared_from_this<EdgeDetectionControllerImpl>,
                                               public common::PolicyDriven {
public:
    static std::shared_ptr<EdgeDetectionControllerImpl> build(const std::string& internalDomain,
                                                              const std::string& externalDomain, bool edgeOnlyMode);

    ~EdgeDetectionControllerImpl() override;

    bool isEdgeAvailable() override;
    bool isOnPremServerAvailable() override;
    std::vector<EdgeServiceRecordData> getEdgeServiceRecordData() override;
    std::string findIPbyHost(const std::string& host) override;
    bool isWendleVDILUMO() override;
    void setLastSucceededEdgeRecordAndServer(const std::string& record, const std::string& server,
                                             bool reachable) override;
    void setEdgeRecordAndIp(const std::string& record, const std::string& address) override;
    void terminateEdgeSession() override;
    void resetReachableEdgeServer() override;
    std::vector<ServiceRecord> getInternalServiceRecords(bool force) override;
    void enqueueProperEdgeTransitionEvent() override;
    void registerVisibilityChangeObserver(std::shared_ptr<VisibilityChangeObserver> observer) override;
    void unregisterVisibilityChangeObserver(std::shared_ptr<VisibilityChangeObserver> observer) override;
    void registerNetworkSensingObserver(std::shared_ptr<NetworkSensingObserver> observer) override;
    void unregisterNetworkSensingObserver(std::shared_ptr<NetworkSensingObserver> observer) override;
    void setDomains(const std::string& internalDomain, const std::string& externalDomain, bool edgeOnlyMode) override;
    void setEdgeTransitionDetectionController(std::shared_ptr<EdgeTransitionDetectionController> controller) override;
    std::shared_ptr<EdgeTransitionDetectionController> getEdgeTransitionDetectionController() override;
    void stop() override;
    void setServiceRecordsFromThinClient(const ServiceRecord& internalRecord,
                                         const std::vector<EdgeServiceRecordData>& edgeRecords) override;
    void clearServiceRecordsFromThinClient() override;
    void updateFailedEdgeSrvRecords() override;
    void stopIpInterfaceChangeMonitor() override;

    void onInternalConnectivityAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                         const std::string& eventName) override;
    void onInternalConnectivityUnavailable(unsigned int sequenceNumber, const std::string& eventName) override;
    void onEdgeConnectivityAvailable(unsigned int sequenceNumber, const std::vector<EdgeServiceRecordData>& edgeRecords,
                                     const std::string& eventName) override;
    void onEdgeConnectivityUnavailable(unsigned int sequenceNumber, const std::string& eventName) override;
    void onInternalAndEdgeConnectivityUnavailable(unsigned int sequenceNumber, const std::string& eventName) override;
    void onInternalConnectivityUnavailableAndEdgeConnectivityAvailable(
        unsigned int sequenceNumber, const std::vector<EdgeServiceRecordData>& edgeRecords,
        const std::string& eventName) override;
    void onConfirmingDirectConnectivity(unsigned int sequenceNumber, const std::string& eventName) override;

    /// Re-announces the edge visibility when a new edge-capability policy changes it.
    void onDefaultPoliciesStoreUpdate() override;
    /// Back to the initial detection state; domains, sensors, observers and the stop flag stay.
    void resetForTesting() override;

    /// Replace the sensors until the next change of domains; nothing is evaluated here.
    void setInternalNetworkSensor(std::shared_ptr<EnterpriseNetworkSensor> sensor);
    void setEdgeServiceSensorExternal(std::shared_ptr<MovraEdgeServiceSensor> sensor);
    /// Released whenever a visibility change is announced and after an unavailable-edge verdict; never waited on.
    void setDnsResolutionMonitor(std::shared_ptr<DnsResolutionMonitor> monitor);

private:
    struct EdgeConnectivityUpdate {
        bool srvRecordsUpdated = false;
        bool edgeConnectivityChanged = false;
    };
    enum class Side { Internal, Edge, Both };
    // What one verdict changes under the data lock, given as a step of the shared callback frame.
    struct VerdictOutcome {
        bool internalChanged = false;
        EdgeConnectivityUpdate edge;
    };

    EdgeDetectionControllerImpl(const std::string& internalDomain, const std::string& externalDomain,
                                bool edgeOnlyMode);

    void gatherInitialVisibility(bool force);
    void initData(bool force) VYN_REQUIRES(dataMutex_);
    void gatherEdgeConnectivityInfo(std::uint32_t sequenceNumber) VYN_REQUIRES(dataMutex_);
    bool isInternalServerAchievable();
    static bool isEndpointReachable(const TcpEndpoint& endpoint);
    bool stopIfStopped();
    void restartEdgeTransitionDetection();
    void resetDomains();
    /// Forgets what is known of both sides, as if nothing had been gathered.
    void forgetVisibility() VYN_REQUIRES(dataMutex_);
    void installDomains(const std::string& internalDomain, const std::string& externalDomain);
    void registerAsObserver(const std::shared_ptr<EdgeTransitionDetectionController>& controller);

    template <typename Update>
    void onVerdict(Side side, bool releaseDnsWaiter, const std::string& eventName, Update update);
    bool updateInternalConnectivity(std::uint32_t sequenceNumber, bool available) VYN_REQUIRES(dataMutex_);
    EdgeConnectivityUpdate updateEdgeConnectivity(std::uint32_t sequenceNumber, bool available,
                                                  const std::vector<EdgeServiceRecordData>& records)
        VYN_REQUIRES(dataMutex_);
    void notifyObserversOnVisibilityChanged(bool srvRecordsOrderChanged) VYN_EXCLUDES(dataMutex_);
    void notifyObserversOnNetworkSensingEvent(bool internalChanged, bool edgeChanged, const std::string& eventName)
        VYN_EXCLUDES(dataMutex_, visibilityModeMutex_);
    /// The mode after a sensing event; may probe the internal servers.
    NetworkSensingEvent::VisibilityMode chooseVisibilityMode(bool internal, bool edge, bool networkEvent,
                                                             const std::string& eventName)
        VYN_REQUIRES(visibilityModeMutex_);
    void notifyDnsResolutionMonitor();
    std::shared_ptr<EdgeTransitionDetectionController> transitionController();

    Mutex dataMutex_;
    std::atomic<bool> internalVisibilityGathered_{false};
    std::atomic<bool> edgeVisibilityGathered_{false};
    std::uint32_t lastInternalSequenceNumber_ VYN_GUARDED_BY(dataMutex_) = 0;
    std::uint32_t lastEdgeSequenceNumber_ VYN_GUARDED_BY(dataMutex_) = 0;
    std::atomic<bool> internalVisibility_{false};
    PolicyDrivenEdgeVisibility edgeVisibility_ VYN_GUARDED_BY(dataMutex_){false};
    std::vector<EdgeServiceRecordData> edgeSrvRecords_ VYN_GUARDED_BY(dataMutex_);
    std::vector<ServiceRecord> internalServiceRecords_ VYN_GUARDED_BY(dataMutex_);
    std::shared_ptr<EnterpriseNetworkSensor> internalNetworkSensor_ VYN_GUARDED_BY(dataMutex_);
    std::shared_ptr<MovraEdgeServiceSensor> edgeServiceSensorExternal_ VYN_GUARDED_BY(dataMutex_);
    std::string internalDomain_ VYN_GUARDED_BY(dataMutex_);
    std::string externalDomain_ VYN_GUARDED_BY(dataMutex_);
    std::atomic<bool> edgeOnlyMode_;
    Mutex visibilityModeMutex_ VYN_ACQUIRED_BEFORE(dataMutex_, networkSensingObserversMutex_);
    NetworkSensingEvent::VisibilityMode lastVisibilityMode_ VYN_GUARDED_BY(visibilityModeMutex_) =
        NetworkSensingEvent::OnPrem;
    Mutex visibilityObserversMutex_;
    std::set<std::shared_ptr<VisibilityChangeObserver>> visibilityObservers_ VYN_GUARDED_BY(visibilityObserversMutex_);
    Mutex networkSensingObserversMutex_;
    std::set<std::shared_ptr<NetworkSensingObserver>> networkSensingObservers_
        VYN_GUARDED_BY(networkSensingObserversMutex_);
    // Set from host threads while verdict threads read it.
    std::shared_ptr<EdgeTransitionDetectionController> edgeTransitionDetectionController_ VYN_GUARDED_BY(dataMutex_);
    ThreadPool visibilityChangePool_;
    ThreadPool networkSensingPool_;
    Mutex stoppedMutex_ VYN_ACQUIRED_BEFORE(dataMutex_);
    std::atomic<bool> stopped_{false};
    std::shared_ptr<ReachableEdgeServerManager> reachableEdgeServerManager_;
    std::shared_ptr<DnsResolutionMonitor> dnsResolutionMonitor_ VYN_GUARDED_BY(dataMutex_);
    std::atomic<bool> thinClientMode_{false};
};

}  // namespace vyn::edge
