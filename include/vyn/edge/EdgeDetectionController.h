#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/ServiceRecord.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

class EdgeTransitionDetectionController;
class NetworkSensingObserver;
class VisibilityChangeObserver;

/// The one place that knows whether the client sees its enterprise network and whether it sees the edge.
///
/// The first query gathers both visibilities by DNS on the caller's thread; afterwards queries answer from
/// memory. Visibility-change observers are told on the controller's "EdgeVisiChange" thread and network-sensing
/// observers on its "EdgeNetSense" thread, one notification at a time, with none of the controller's locks held;
/// the controller holds both kinds of observer until they unregister. `stop` drops notifications not yet
/// delivered. An observer that blocks holds back the later notifications of its kind. Safe on any thread.
class VYN_EXPORT EdgeDetectionController {
public:
    EdgeDetectionController() = default;
    EdgeDetectionController(const EdgeDetectionController&) = default;
    EdgeDetectionController& operator=(const EdgeDetectionController&) = default;
    virtual ~EdgeDetectionController();

    /// The edge is visible, after the edge-capability policy has had its say. May block on DNS.
    virtual bool isEdgeAvailable() = 0;
    /// An internal server is visible. May block on DNS.
    virtual bool isOnPremServerAvailable() = 0;
    /// The edge SRV records of the external domain in the order to try them, the server that last answered
    /// first. May block on DNS.
    virtual std::vector<EdgeServiceRecordData> getEdgeServiceRecordData() = 0;
    /// The address the host recorded for an edge record, or "" when none was.
    virtual std::string findIPbyHost(const std::string& host) = 0;
    /// Whether the host has recorded any address for an edge record.
    virtual bool isWendleVDILUMO() = 0;
    virtual void setLastSucceededEdgeRecordAndServer(const std::string& record, const std::string& server,
                                                     bool reachable) = 0;
    virtual void setEdgeRecordAndIp(const std::string& record, const std::string& address) = 0;
    virtual void terminateEdgeSession() = 0;
    virtual void resetReachableEdgeServer() = 0;
    /// The internal service record last found; with `force` the internal side is looked up again.
    virtual std::vector<ServiceRecord> getInternalServiceRecords(bool force) = 0;
    virtual void enqueueProperEdgeTransitionEvent() = 0;
    virtual void registerVisibilityChangeObserver(std::shared_ptr<VisibilityChangeObserver> observer) = 0;
    virtual void unregisterVisibilityChangeObserver(std::shared_ptr<VisibilityChangeObserver> observer) = 0;
    virtual void registerNetworkSensingObserver(std::shared_ptr<NetworkSensingObserver> observer) = 0;
    virtual void unregisterNetworkSensingObserver(std::shared_ptr<NetworkSensingObserver> observer) = 0;
    /// Installs new domains and restarts detection, which gathers both visibilities again: blocks on DNS. The same
    /// domains again change only the edge-only flag.
    virtual void setDomains(const std::string& internalDomain, const std::string& externalDomain,
                            bool edgeOnlyMode) = 0;
    virtual void setEdgeTransitionDetectionController(
        std::shared_ptr<EdgeTransitionDetectionController> controller) = 0;
    virtual std::shared_ptr<EdgeTransitionDetectionController> getEdgeTransitionDetectionController() = 0;
    /// Empties the controller and drops the notifications not yet delivered; verdicts are ignored until
    /// setDomains.
    virtual void stop() = 0;
    virtual void setServiceRecordsFromThinClient(const ServiceRecord& internalRecord,
                                                 const std::vector<EdgeServiceRecordData>& edgeRecords) = 0;
    virtual void clearServiceRecordsFromThinClient() = 0;
    virtual void updateFailedEdgeSrvRecords() = 0;
    virtual void stopIpInterfaceChangeMonitor() = 0;
};

}  // namespace vyn::edge
