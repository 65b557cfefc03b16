/*
 * Keeps the current opinion on whether the internal network and the edge are visible, and tells
 * observers about changes. The opinion has two sources: gatherInitialVisibility(), which runs the
 * sensors when a query finds a side not yet gathered, and the verdict callbacks, which go through
 * onVerdict(). Both change the state under dataMutex_, release it and then notify through two task
 * pools. stop() empties the state, and setDomains() installs new sensors and starts again. Where
 * these locks are nested, stoppedMutex_ and visibilityModeMutex_ are taken before dataMutex_.
 */
#include "edge/detection/EdgeDetectionControllerImpl.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "common/sequence/SequenceNumber.h"
#include "edge/detection/DeliveryTasks.h"
#include "edge/detection/DnsResolutionMonitor.h"
#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/sensing/NetworkSensors.h"
#include "platform/logger/Log.h"
#include "vyn/common/DefaultPoliciesStore.h"
#include "vyn/edge/DetectionParameters.h"
#include "vyn/edge/DirectConnectivityTester.h"
#include "vyn/edge/EdgeTransitionDetectionController.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/edge/HalvicServerManager.h"
#include "vyn/edge/ReachableEdgeServerManager.h"
#include "vyn/platform/Diagnostics.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

constexpr unsigned short kHalvicServerPort = 8443;
// The limit for one probe. isInternalServerAchievable() probes one address after the other, so the
// limits add up: three silent addresses can take 6 seconds.
constexpr int kProbeTimeoutSeconds = 2;

void addVisibilityRecord(const char* label, bool visible) {
    VYNDiagnostics::DiagnosticsWrapper::AddRecord(VYNDiagnostics::RecordType(0), VYNDiagnostics::SectionID(0), label,
                                                  visible ? "Visible" : "Not Visible", 0, "", "");
}

// initData() and onInternalConnectivityAvailable() apply this test before storing a record, so a
// stored internal record has at least one endpoint to probe.
bool usable(const ServiceRecord& record) {
    return !record.recordName.empty() && !record.endpoints.empty();
}

void warnOutOfSequence(std::uint32_t sequenceNumber, std::uint32_t last) {
    VYN_LOG_WARNING(kLogger) << "Events arrived out of sequence (current: " << sequenceNumber
                             << " last processed event: " << last << "), ignoring.";
}

// These names count as network events on their own and are reported even when the mode stays the
// same. HintNetworkInterfaceDropped joins them only while neither side is visible, which
// notifyObserversOnNetworkSensingEvent() checks itself.
bool isNetworkEventName(const std::string& name) {
    return name == "IpInterfaceChanged" || name == "AllIpInterfaceDown" || name == "NetworkAccessOpportunity";
}

const char* modeName(NetworkSensingEvent::VisibilityMode mode) {
    switch (mode) {
        case NetworkSensingEvent::OnPrem:
            return "OnPrem";
        case NetworkSensingEvent::Edge:
            return "Edge";
    }
    return "Undefined";
}

/// What observers are told happened: a change of mode outweighs the event that caused it, except that all
/// interfaces going down is always named as such.
std::string networkSensingEventName(const std::string& eventName, bool modeChanged) {
    if (eventName == "AllIpInterfaceDown") {
        return eventName;
    }
    if (modeChanged) {
        return "VisibilityChanged";
    }
    // Reached only with an unchanged mode: HintNetworkInterfaceDropped then goes out as
    // NetworkLost, while together with a mode change it has already become VisibilityChanged
    // above.
    return eventName == "HintNetworkInterfaceDropped" ? "NetworkLost" : eventName;
}

}  // namespace

// Creation takes two steps because the policy driver and the policies store need a shared_ptr to
// the object, which the constructor cannot supply. registerAsObserver() relies on such an owner
// too, through shared_from_this().
std::shared_ptr<EdgeDetectionControllerImpl> EdgeDetectionControllerImpl::build(const std::string& internalDomain,
                                                                                const std::string& externalDomain,
                                                                                bool edgeOnlyMode) {
    std::shared_ptr<EdgeDetectionControllerImpl> controller(
        new EdgeDetectionControllerImpl(internalDomain, externalDomain, edgeOnlyMode));
    std::shared_ptr<common::PolicyDriven> driver = controller;
    {
        ScopedLock lock(controller->dataMutex_);
        controller->edgeVisibility_.setPolicyDriver(driver);
    }
    common::DefaultPoliciesStore::registerForDefaultPoliciesChanges(driver);
    return controller;
}

// Creates the sensors but evaluates nothing; that is left to the first query, unless a verdict
// arrives before it.
EdgeDetectionControllerImpl::EdgeDetectionControllerImpl(const std::string& internalDomain,
                                                         const std::string& externalDomain, bool edgeOnlyMode)
    : common::PolicyDriven(true),
      internalNetworkSensor_(std::make_shared<EnterpriseNetworkSensor>(
          EnterpriseNetworkSensorStrategy::FindAnyInternalRecordWithLatching, internalDomain)),
      edgeServiceSensorExternal_(std::make_shared<MovraEdgeServiceSensor>(
          MovraEdgeServiceSensorStrategy::FindEdgeServiceRecord, externalDomain)),
      internalDomain_(internalDomain),
      externalDomain_(externalDomain),
      edgeOnlyMode_(edgeOnlyMode),
      visibilityChangePool_(1, 1, "EdgeVisiChange", 60),
      networkSensingPool_(1, 1, "EdgeNetSense", 60),
      reachableEdgeServerManager_(std::make_shared<ReachableEdgeServerManager>()) {}

EdgeDetectionControllerImpl::~EdgeDetectionControllerImpl() = default;

// ---- queries ----

bool EdgeDetectionControllerImpl::isEdgeAvailable() {
    // The first query may run both sensors on the caller's thread and so take a while; later ones
    // answer from the stored opinion. A stopped controller, or one in thin-client mode, gathers
    // nothing and also answers from what is stored.
    gatherInitialVisibility(false);
    bool visible = false;
    {
        ScopedLock lock(dataMutex_);
        visible = edgeVisibility_.isVisible();
    }
    addVisibilityRecord("Edge Visibility", visible);
    return visible;
}

bool EdgeDetectionControllerImpl::isOnPremServerAvailable() {
    gatherInitialVisibility(false);
    const bool visible = internalVisibility_;
    addVisibilityRecord("Internal Visibility", visible);
    return visible;
}

std::vector<EdgeServiceRecordData> EdgeDetectionControllerImpl::getEdgeServiceRecordData() {
    gatherInitialVisibility(false);
    ScopedLock lock(dataMutex_);
    return reachableEdgeServerManager_->getEdgeServiceRecordData(edgeSrvRecords_);
}

std::string EdgeDetectionControllerImpl::findIPbyHost(const std::string& host) {
    gatherInitialVisibility(false);
    return reachableEdgeServerManager_->findIPbyHost(host);
}

bool EdgeDetectionControllerImpl::isWendleVDILUMO() {
    gatherInitialVisibility(false);
    return reachableEdgeServerManager_->isWendleVDILUMO();
}

std::vector<ServiceRecord> EdgeDetectionControllerImpl::getInternalServiceRecords(bool force) {
    // `force` evaluates the internal sensor again even when that side is known; an edge side
    // already gathered is not evaluated again.
    gatherInitialVisibility(force);
    ScopedLock lock(dataMutex_);
    return internalServiceRecords_;
}

std::shared_ptr<EdgeTransitionDetectionController> EdgeDetectionControllerImpl::getEdgeTransitionDetectionController() {
    return transitionController();
}

// Returns a copy of the pointer, so that callers use the controller after dataMutex_ is released;
// the verdict callbacks registered with it take that lock themselves. The copy may be null, so
// callers test it.
std::shared_ptr<EdgeTransitionDetectionController> EdgeDetectionControllerImpl::transitionController() {
    ScopedLock lock(dataMutex_);
    return edgeTransitionDetectionController_;
}

void EdgeDetectionControllerImpl::setLastSucceededEdgeRecordAndServer(const std::string& record,
                                                                      const std::string& server, bool reachable) {
    reachableEdgeServerManager_->setLastSucceededEdgeRecordAndServer(record, server, reachable);
}

void EdgeDetectionControllerImpl::setEdgeRecordAndIp(const std::string& record, const std::string& address) {
    reachableEdgeServerManager_->setEdgeRecordAndIp(record, address);
}

void EdgeDetectionControllerImpl::resetReachableEdgeServer() {
    reachableEdgeServerManager_->resetReachableEdgeServer();
}

void EdgeDetectionControllerImpl::terminateEdgeSession() {
    reachableEdgeServerManager_->terminateEdgeSession();
    // With the stored names empty, a later setDomains() with the same names as before no longer
    // counts as "no change" and goes through a full stop and restart.
    resetDomains();
}

void EdgeDetectionControllerImpl::setInternalNetworkSensor(std::shared_ptr<EnterpriseNetworkSensor> sensor) {
    ScopedLock lock(dataMutex_);
    internalNetworkSensor_ = std::move(sensor);
}

void EdgeDetectionControllerImpl::setEdgeServiceSensorExternal(std::shared_ptr<MovraEdgeServiceSensor> sensor) {
    ScopedLock lock(dataMutex_);
    edgeServiceSensorExternal_ = std::move(sensor);
}

void EdgeDetectionControllerImpl::setDnsResolutionMonitor(std::shared_ptr<DnsResolutionMonitor> monitor) {
    ScopedLock lock(dataMutex_);
    dnsResolutionMonitor_ = std::move(monitor);
}

void EdgeDetectionControllerImpl::updateFailedEdgeSrvRecords() {
    ScopedLock lock(dataMutex_);
    const std::string last = reachableEdgeServerManager_->getLastSucceededEdgeRecordAndServer();
    VYN_LOG_INFO(kLogger) << "Last success edge record is: " << log::pii(last);
    const auto found = std::find_if(edgeSrvRecords_.begin(), edgeSrvRecords_.end(),
                                    [&](const EdgeServiceRecordData& record) { return record.host == last; });
    if (found != edgeSrvRecords_.end()) {
        // Moves the record after the last successful one to the front and keeps the cyclic order:
        // A, B, C with B as the last success becomes C, A, B. With C, the last entry, the order
        // stays as it is, and likewise when the host is not in the list.
        std::rotate(edgeSrvRecords_.begin(), std::next(found), edgeSrvRecords_.end());
    }
}

// ---- gathering ----

void EdgeDetectionControllerImpl::gatherInitialVisibility(bool force) {
    if (stopped_) {
        return;
    }
    // Besides saving work, this ends a recursion: notifyObserversOnVisibilityChanged() reaches
    // isOnPremServerAvailable() and through it this method again, by which time both flags are
    // normally set.
    if (!force && internalVisibilityGathered_ && edgeVisibilityGathered_) {
        stopIfStopped();
        return;
    }
    // In thin-client mode the opinion comes from the verdicts, and the local sensors must not
    // overwrite it.
    if (thinClientMode_) {
        return;
    }
    bool internalChanged = false;
    bool edgeChanged = false;
    bool orderChanged = false;
    {
        ScopedLock lock(dataMutex_);
        // The old values are read under the same lock as the gathering, so a change made by a
        // verdict on another thread is not taken for one made here.
        const bool internalBefore = internalVisibility_;
        const bool edgeBefore = edgeVisibility_.isVisible();
        initData(force);
        orderChanged = reachableEdgeServerManager_->updateEdgeSrvRecordsWithSucceededRecord(edgeSrvRecords_);
        internalChanged = internalBefore != internalVisibility_;
        edgeChanged = edgeBefore != edgeVisibility_.isVisible();
    }
    // Has to wait until dataMutex_ is released: stop() takes stoppedMutex_ first and dataMutex_
    // second, and the opposite order here could deadlock.
    if (stopIfStopped()) {
        return;
    }
    if (internalChanged || edgeChanged) {
        notifyObserversOnVisibilityChanged(orderChanged);
    }
    // Called even without a change. GatherInitialVisibility is no network event name, so the
    // method drops it unless the mode turns out different.
    notifyObserversOnNetworkSensingEvent(internalChanged, edgeChanged, "GatherInitialVisibility");
}

// Expects dataMutex_ to be held. Unforced with the internal side known, it gathers just a missing
// edge side. Otherwise it evaluates the internal sensor, and the edge sensor too if that side is
// still missing.
void EdgeDetectionControllerImpl::initData(bool force) {
    if (!force && internalVisibilityGathered_) {
        if (!edgeVisibilityGathered_) {
            // The flag is set whatever comes out, so that a "not visible" answer or a missing
            // sensor is not tried again by each following query.
            edgeVisibilityGathered_ = true;
            gatherEdgeConnectivityInfo(common::SequenceNumber::getSequenceNumber());
        }
        return;
    }
    internalVisibilityGathered_ = true;
    ServiceRecord record;
    if (internalNetworkSensor_) {
        internalVisibility_ = internalNetworkSensor_->evaluate(record);
    } else {
        VYN_LOG_WARNING(kLogger)
            << "The internalNetworkSensor_ object was NULL. The default value of internalVisibility_ will be used:"
            << (internalVisibility_ ? 1 : 0);
    }
    // The list is replaced, not extended, and ends with one record or none. The sensor's answer
    // and its record are judged separately, so internalVisibility_ can be true while the list is
    // empty.
    internalServiceRecords_.clear();
    if (usable(record)) {
        internalServiceRecords_.push_back(std::move(record));
    } else {
        VYN_LOG_WARNING(kLogger)
            << "No internal service records have been found while initialising data in EdgeDetectionController.";
    }
    if (!edgeVisibilityGathered_) {
        edgeVisibilityGathered_ = true;
        gatherEdgeConnectivityInfo(common::SequenceNumber::getSequenceNumber());
    }
}

// Expects dataMutex_ to be held, also while the sensor runs; queries and verdicts that need the
// lock wait for it. Without a sensor the visibility and the sequence mark stay as they were.
void EdgeDetectionControllerImpl::gatherEdgeConnectivityInfo(std::uint32_t sequenceNumber) {
    if (!edgeServiceSensorExternal_) {
        VYN_LOG_ERROR(kLogger) << "MovraEdgeServiceSensor is NULL!";
        return;
    }
    // Makes this evaluation the latest edge news: with 7 stored here, a verdict numbered 7 or
    // lower is later dropped by updateEdgeConnectivity().
    lastEdgeSequenceNumber_ = sequenceNumber;
    std::vector<EdgeServiceRecordData> found;
    edgeVisibility_.setVisible(edgeServiceSensorExternal_->evaluate(std::back_inserter(found)));
    VYN_LOG_INFO(kLogger) << "Finished evaluation with MovraEdgeServiceSensor. Edge Connectivity is "
                          << (edgeVisibility_.isVisible() ? 1 : 0);
    // isVisible() can be false although the sensor found the edge, because policy has a say in it.
    // The records found are then not stored.
    if (!edgeVisibility_.isVisible()) {
        return;
    }
    if (found.empty()) {
        VYN_LOG_WARNING(kLogger) << "Unexpected Condition: Edge Server information is not available, setting Edge "
                                    "connectivity to be unavailable";
        edgeVisibility_.setVisible(false);
        return;
    }
    for (const EdgeServiceRecordData& record : found) {
        EdgeServiceRecordData copy(record.host, record.host, record.port, record.priority, record.weight);
        // Records already listed keep their place, and only unknown ones are added at the end, so
        // an order set up earlier is not disturbed.
        if (!ReachableEdgeServerManager::edgeServerRecordExists(copy, edgeSrvRecords_)) {
            edgeSrvRecords_.push_back(std::move(copy));
        }
    }
}

// Tries to recognise the inside by connecting, and stops at the first address that answers. The
// servers of the HalvicServerManager come first, all on port 8443, then the endpoints of the first
// internal record. The probes block, and notifyObserversOnNetworkSensingEvent() gets here with
// visibilityModeMutex_ held, so other mode decisions wait meanwhile.
bool EdgeDetectionControllerImpl::isInternalServerAchievable() {
    VYN_LOG_INFO(kLogger) << "Entered";
    // Before the global edge state is published there is simply no server manager to ask.
    if (const std::shared_ptr<GlobalEdgeState> state = GlobalEdgeStateSlot::peek()) {
        if (const std::shared_ptr<HalvicServerManager> manager = state->getHalvicServerManager()) {
            for (const std::string& host : manager->getServers()) {
                if (isEndpointReachable(TcpEndpoint(host, kHalvicServerPort))) {
                    return true;
                }
            }
        }
    }
    // Copied so that the connection attempts run without dataMutex_; holding it would keep queries
    // and verdicts waiting for the length of the time-outs.
    std::vector<TcpEndpoint> endpoints;
    {
        ScopedLock lock(dataMutex_);
        if (!internalServiceRecords_.empty()) {
            endpoints = internalServiceRecords_.front().endpoints;
        }
    }
    for (const TcpEndpoint& endpoint : endpoints) {
        if (isEndpointReachable(endpoint)) {
            return true;
        }
    }
    VYN_LOG_INFO(kLogger) << "Could not connect internal server";
    return false;
}

bool EdgeDetectionControllerImpl::isEndpointReachable(const TcpEndpoint& endpoint) {
    DirectConnectivityTester tester(endpoint, kProbeTimeoutSeconds);
    return tester.test();
}

// Repeats stop() when the controller was stopped while the caller was at work. Example: a verdict
// passes its stopped_ check, another thread runs stop(), and the verdict then writes visibility
// and records; the second stop() throws these away. As stop() locks stoppedMutex_ again, that
// mutex has to be re-entrant. True tells the caller not to notify.
bool EdgeDetectionControllerImpl::stopIfStopped() {
    ScopedLock lock(stoppedMutex_);
    if (!stopped_) {
        return false;
    }
    stop();
    return true;
}

// ---- verdicts ----

bool EdgeDetectionControllerImpl::updateInternalConnectivity(std::uint32_t sequenceNumber, bool available) {
    VYN_LOG_DEBUG(kLogger) << "Processing event: " << sequenceNumber;
    // An equal number is refused too: after event 5, another 5 or a late 4 leaves the visibility
    // alone. The internal and edge sides keep separate marks, because a verdict about both passes
    // the same number to both updates.
    if (lastInternalSequenceNumber_ >= sequenceNumber) {
        warnOutOfSequence(sequenceNumber, lastInternalSequenceNumber_);
        return false;
    }
    lastInternalSequenceNumber_ = sequenceNumber;
    const bool changed = internalVisibility_ != available;
    internalVisibility_ = available;
    return changed;
}

EdgeDetectionControllerImpl::EdgeConnectivityUpdate EdgeDetectionControllerImpl::updateEdgeConnectivity(
    std::uint32_t sequenceNumber, bool available, const std::vector<EdgeServiceRecordData>& records) {
    VYN_LOG_DEBUG(kLogger) << "Processing event: " << sequenceNumber;
    EdgeConnectivityUpdate update;
    if (lastEdgeSequenceNumber_ >= sequenceNumber) {
        warnOutOfSequence(sequenceNumber, lastEdgeSequenceNumber_);
    } else {
        // Compared before setVisible() overwrites the old state. The other operand is built from
        // `available`, so both sides are of the policy-driven type.
        update.edgeConnectivityChanged = edgeVisibility_ != PolicyDrivenEdgeVisibility(available);
        lastEdgeSequenceNumber_ = sequenceNumber;
        edgeVisibility_.setVisible(available);
        // Only an available edge brings new records; on an unavailable one the known list stays
        // for later use.
        if (available) {
            std::vector<EdgeServiceRecordData> ordered =
                ReachableEdgeServerManager::getOrderedListOfUpdatedEdgeHosts(edgeSrvRecords_, records);
            if (ordered != edgeSrvRecords_) {
                edgeSrvRecords_ = std::move(ordered);
                // The new list is stored even while policy hides the edge, but it is reported as a
                // change only when the edge is visible.
                if (edgeVisibility_.isVisible()) {
                    update.srvRecordsUpdated = true;
                } else {
                    VYN_LOG_DEBUG(kLogger) << "not setting edgeSrvRecordsChanged when Edge is disabled";
                }
            }
        }
    }
    // Building the list text takes a pass over all records, so it is left out when the info level
    // is off.
    if (log::isEnabled(VYN_LOG_LEVEL_INFO)) {
        std::ostringstream list;
        for (std::size_t i = 0; i < edgeSrvRecords_.size(); ++i) {
            list << (i == 0 ? "" : ", ") << '[' << edgeSrvRecords_[i] << ']';
        }
        VYN_LOG_INFO(kLogger) << "Edge Connectivity Changed: " << (update.edgeConnectivityChanged ? 1 : 0)
                              << " Srv Records Updated: " << (update.srvRecordsUpdated ? 1 : 0)
                              << " Srv Records: " << list.str();
    }
    return update;
}

// The common path of the verdicts. `update` changes the state under dataMutex_, and the edge
// records are reordered under the same lock, so no query sees the step in between. Notification
// starts after the lock is released, because the notify methods take other locks and may run
// sensors and connection probes.
template <typename Update>
void EdgeDetectionControllerImpl::onVerdict(Side side, bool releaseDnsWaiter, const std::string& eventName,
                                            Update update) {
    if (stopped_) {
        return;
    }
    VerdictOutcome outcome;
    bool orderChanged = false;
    {
        ScopedLock lock(dataMutex_);
        // A verdict stands in for the first gathering of its side, so the next query does not run
        // that sensor. The other side's flag is left alone: after a Side::Internal verdict, an
        // edge side not yet known is still gathered.
        if (side != Side::Edge) {
            internalVisibilityGathered_ = true;
        }
        if (side != Side::Internal) {
            edgeVisibilityGathered_ = true;
        }
        outcome = update();
        orderChanged = reachableEdgeServerManager_->updateEdgeSrvRecordsWithSucceededRecord(edgeSrvRecords_);
    }
    if (stopIfStopped()) {
        return;
    }
    // A changed record list is reason enough to call the visibility observers. The network-sensing
    // event below is given only edgeConnectivityChanged, without the record change.
    const bool edgeFlags = outcome.edge.edgeConnectivityChanged || outcome.edge.srvRecordsUpdated;
    if (outcome.internalChanged || edgeFlags) {
        notifyObserversOnVisibilityChanged(orderChanged);
    }
    notifyObserversOnNetworkSensingEvent(outcome.internalChanged, outcome.edge.edgeConnectivityChanged, eventName);
    // notifyObserversOnVisibilityChanged() releases the waiter as well, but it is skipped when
    // nothing changed. An edge that starts as not visible and is then reported unavailable is such
    // a case; without this call the waiter would sit out its whole time limit.
    if (releaseDnsWaiter) {
        notifyDnsResolutionMonitor();
    }
}

void EdgeDetectionControllerImpl::onInternalConnectivityAvailable(unsigned int sequenceNumber,
                                                                  const ServiceRecord& record,
                                                                  const std::string& eventName) {
    onVerdict(Side::Internal, false, eventName, [&]() VYN_REQUIRES(dataMutex_) {
        // A verdict without a usable record keeps the record already known, and with it the internal port.
        if (usable(record)) {
            internalServiceRecords_.assign(1, record);
        } else {
            VYN_LOG_WARNING(kLogger) << "No internal service records are available after receiving the "
                                        "onInternalConnectivityAvailable callback.";
        }
        return VerdictOutcome{updateInternalConnectivity(sequenceNumber, true), {}};
    });
}

void EdgeDetectionControllerImpl::onInternalConnectivityUnavailable(unsigned int sequenceNumber,
                                                                    const std::string& eventName) {
    onVerdict(Side::Internal, false, eventName, [&]() VYN_REQUIRES(dataMutex_) {
        // With the record gone, isInternalServerAchievable() has only the servers of the
        // HalvicServerManager left to try.
        internalServiceRecords_.clear();
        return VerdictOutcome{updateInternalConnectivity(sequenceNumber, false), {}};
    });
}

void EdgeDetectionControllerImpl::onEdgeConnectivityAvailable(unsigned int sequenceNumber,
                                                              const std::vector<EdgeServiceRecordData>& edgeRecords,
                                                              const std::string& eventName) {
    onVerdict(Side::Edge, false, eventName, [&]() VYN_REQUIRES(dataMutex_) {
        // An edge verdict leaves the internal side alone, hence the fixed false for its change
        // flag.
        return VerdictOutcome{false, updateEdgeConnectivity(sequenceNumber, true, edgeRecords)};
    });
}

void EdgeDetectionControllerImpl::onEdgeConnectivityUnavailable(unsigned int sequenceNumber,
                                                                const std::string& eventName) {
    // The true releases the DNS waiter: that the edge is unavailable is an opinion too.
    onVerdict(Side::Edge, true, eventName, [&]() VYN_REQUIRES(dataMutex_) {
        return VerdictOutcome{false, updateEdgeConnectivity(sequenceNumber, false, {})};
    });
}

void EdgeDetectionControllerImpl::onInternalAndEdgeConnectivityUnavailable(unsigned int sequenceNumber,
                                                                           const std::string& eventName) {
    onVerdict(Side::Both, true, eventName, [&]() VYN_REQUIRES(dataMutex_) {
        internalServiceRecords_.clear();
        // Both updates get the same number, and each checks it against its own side's mark, so one
        // may be accepted while the other is dropped.
        const bool internalChanged = updateInternalConnectivity(sequenceNumber, false);
        return VerdictOutcome{internalChanged, updateEdgeConnectivity(sequenceNumber, false, {})};
    });
}

void EdgeDetectionControllerImpl::onInternalConnectivityUnavailableAndEdgeConnectivityAvailable(
    unsigned int sequenceNumber, const std::vector<EdgeServiceRecordData>& edgeRecords, const std::string& eventName) {
    onVerdict(Side::Both, false, eventName, [&]() VYN_REQUIRES(dataMutex_) {
        internalServiceRecords_.clear();
        const bool internalChanged = updateInternalConnectivity(sequenceNumber, false);
        return VerdictOutcome{internalChanged, updateEdgeConnectivity(sequenceNumber, true, edgeRecords)};
    });
}

// Changes no visibility. It moves the internal mark forward, so that an older internal verdict
// arriving later is refused, and passes the event name on with both change flags false. The
// notification follows for an out-of-sequence number as well.
void EdgeDetectionControllerImpl::onConfirmingDirectConnectivity(unsigned int sequenceNumber,
                                                                 const std::string& eventName) {
    if (stopped_) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Processing event: " << sequenceNumber;
    {
        ScopedLock lock(dataMutex_);
        if (lastInternalSequenceNumber_ >= sequenceNumber) {
            warnOutOfSequence(sequenceNumber, lastInternalSequenceNumber_);
        } else {
            lastInternalSequenceNumber_ = sequenceNumber;
        }
    }
    notifyObserversOnNetworkSensingEvent(false, false, eventName);
}

// ---- notifications ----

void EdgeDetectionControllerImpl::notifyDnsResolutionMonitor() {
    // The pointer is copied first, so that the monitor's own mutex is not taken while dataMutex_
    // is held.
    std::shared_ptr<DnsResolutionMonitor> monitor;
    {
        ScopedLock lock(dataMutex_);
        monitor = dnsResolutionMonitor_;
    }
    if (monitor) {
        monitor->notifyDNSQueryResolutionComplete();
    }
}

// Callers must not hold dataMutex_. The transition event comes first because it may gather a side
// that is still missing; the values read at the end then include that result.
void EdgeDetectionControllerImpl::notifyObserversOnVisibilityChanged(bool srvRecordsOrderChanged) {
    if (stopped_) {
        return;
    }
    enqueueProperEdgeTransitionEvent();
    std::vector<std::shared_ptr<VisibilityChangeObserver>> observers;
    {
        // The task gets a copy of the set, so observers can be registered or removed while it
        // waits in the pool.
        ScopedLock lock(visibilityObserversMutex_);
        observers.assign(visibilityObservers_.begin(), visibilityObservers_.end());
    }
    notifyDnsResolutionMonitor();
    // Reading the values and queueing the task under one lock keeps the tasks in the order of the states they
    // carry, so observers always end on the newest one.
    ScopedLock lock(dataMutex_);
    const bool internal = internalVisibility_;
    const bool edge = edgeVisibility_.isVisible();
    VYN_LOG_DEBUG(kLogger) << "Notifying Observers, onVisibilityChanged, count is " << observers.size()
                           << " isInternalVisible is " << std::boolalpha << internal << " isEdgeVisible is " << edge
                           << " isEdgeSrvRecordsOrderChanged is " << srvRecordsOrderChanged;
    // stopped_ is read again because a stop may have come in since the first check, and a task
    // queued after stop() cleared the pool could still be delivered.
    if (!observers.empty() && !stopped_) {
        visibilityChangePool_.enqueue(
            std::make_shared<VisibilityChangedTask>(observers, internal, edge, srvRecordsOrderChanged));
    }
}

// Internal visibility outweighs edge visibility, and with neither the last mode stays unless a
// probe succeeds. Example: the last mode is Edge, IpInterfaceChanged arrives and neither side is
// visible; one answering internal server gives OnPrem, none leaves Edge. The cheap conditions
// stand before isInternalServerAchievable(), so the blocking probes run only when they could
// change the mode.
NetworkSensingEvent::VisibilityMode EdgeDetectionControllerImpl::chooseVisibilityMode(bool internal, bool edge,
                                                                                      bool networkEvent,
                                                                                      const std::string& eventName) {
    if (internal) {
        return NetworkSensingEvent::OnPrem;
    }
    if (edge) {
        return NetworkSensingEvent::Edge;
    }
    // Seeing neither side after a network event, a reachable internal server still counts as being inside.
    if (lastVisibilityMode_ != NetworkSensingEvent::OnPrem && networkEvent && eventName != "AllIpInterfaceDown" &&
        isInternalServerAchievable()) {
        return NetworkSensingEvent::OnPrem;
    }
    return lastVisibilityMode_;
}

void EdgeDetectionControllerImpl::notifyObserversOnNetworkSensingEvent(bool internalChanged, bool edgeChanged,
                                                                       const std::string& eventName) {
    // Held to the end, so that two threads cannot compare their result with the same
    // lastVisibilityMode_. dataMutex_ is taken inside it, so callers must have released that one.
    ScopedLock modeLock(visibilityModeMutex_);
    const bool internal = internalVisibility_;
    bool edge = false;
    {
        ScopedLock lock(dataMutex_);
        edge = edgeVisibility_.isVisible();
    }
    VYN_LOG_INFO(kLogger) << " internalVisibilityChanged:" << (internalChanged ? 1 : 0)
                          << " edgeVisibilityChanged: " << (edgeChanged ? 1 : 0)
                          << " internalVisibility: " << (internal ? 1 : 0) << " edgeVisibility: " << (edge ? 1 : 0)
                          << " eventName: " << eventName << " lastVisibilityMode: " << lastVisibilityMode_;
    if (stopped_) {
        return;
    }
    std::vector<std::shared_ptr<NetworkSensingObserver>> observers;
    {
        ScopedLock lock(networkSensingObserversMutex_);
        observers.assign(networkSensingObservers_.begin(), networkSensingObservers_.end());
    }
    // In edge-only mode the event reports the edge as visible whatever was sensed, while
    // edgeVisibility_ stays as it is and onVisibilityChange() still gets its value. The step has
    // to precede the tests below: with `edge` true, the dropped-interface hint is no network event
    // and chooseVisibilityMode() does not probe.
    if (edgeOnlyMode_ && !edge) {
        VYN_LOG_INFO(kLogger) << "Working in Edge Only Mode, set edgeVisibility to true";
        edge = true;
    }
    const bool networkEvent =
        isNetworkEventName(eventName) || (eventName == "HintNetworkInterfaceDropped" && !internal && !edge);
    const NetworkSensingEvent::VisibilityMode previous = lastVisibilityMode_;
    const NetworkSensingEvent::VisibilityMode mode = chooseVisibilityMode(internal, edge, networkEvent, eventName);
    lastVisibilityMode_ = mode;
    // Without a change of mode only network events go out: GatherInitialVisibility with the mode
    // still OnPrem ends here, while IpInterfaceChanged is delivered under its own name.
    if (!networkEvent && mode == previous) {
        return;
    }
    const std::string name = networkSensingEventName(eventName, mode != previous);
    VYN_LOG_INFO(kLogger) << "Notifying onNetworkSensingEvent, number of observers: " << observers.size()
                          << " visibilityMode: " << modeName(mode) << " eventName: " << name;
    // Queued under the mode lock, so the tasks follow the order in which the modes were decided.
    networkSensingPool_.enqueue(std::make_shared<NetworkSensingEventTask>(
        observers, NetworkSensingEvent(internalChanged, edgeChanged, internal, edge, mode, name)));
}

// ---- observers ----

void EdgeDetectionControllerImpl::registerVisibilityChangeObserver(std::shared_ptr<VisibilityChangeObserver> observer) {
    // Null is ignored, since the delivery tasks call each pointer unchecked.
    if (observer) {
        ScopedLock lock(visibilityObserversMutex_);
        visibilityObservers_.insert(std::move(observer));
    }
}

void EdgeDetectionControllerImpl::unregisterVisibilityChangeObserver(
    std::shared_ptr<VisibilityChangeObserver> observer) {
    ScopedLock lock(visibilityObserversMutex_);
    // Tasks already queued hold their own copies, so the observer may still be called after this
    // returns.
    visibilityObservers_.erase(observer);
}

void EdgeDetectionControllerImpl::registerNetworkSensingObserver(std::shared_ptr<NetworkSensingObserver> observer) {
    if (observer) {
        ScopedLock lock(networkSensingObserversMutex_);
        networkSensingObservers_.insert(std::move(observer));
    }
}

void EdgeDetectionControllerImpl::unregisterNetworkSensingObserver(std::shared_ptr<NetworkSensingObserver> observer) {
    ScopedLock lock(networkSensingObserversMutex_);
    networkSensingObservers_.erase(observer);
}

// ---- domains, restart, stop, thin-client mode ----

void EdgeDetectionControllerImpl::enqueueProperEdgeTransitionEvent() {
    // Thin-client mode queues its own event in setServiceRecordsFromThinClient(), so none is added
    // here.
    if (stopped_ || thinClientMode_) {
        return;
    }
    VYN_LOG_INFO(kLogger) << "About to enqueue Proper Edge Transition Event.";
    const std::shared_ptr<EdgeTransitionDetectionController> controller = transitionController();
    if (!controller) {
        VYN_LOG_ERROR(kLogger) << "EdgeTransitionDetectionController not initialised!. ";
        return;
    }
    DetectionParameters parameters;
    {
        // Names and sensor are copied under one lock, so that they belong to the same setDomains()
        // call.
        ScopedLock lock(dataMutex_);
        parameters.internalDomainName = internalDomain_;
        parameters.externalDomainName = externalDomain_;
        parameters.enterpriseNetworkSensor = internalNetworkSensor_;
    }
    EdgeTransitionDetectionController::ControllerEvent* event = nullptr;
    // Asked without dataMutex_, because it may gather a missing side and notify observers before
    // it answers.
    if (isOnPremServerAvailable()) {
        VYN_LOG_DEBUG(kLogger) << "OnPremServer available. About to create and enqueue StartMonitoringFromInside "
                                  "Event. ";
        event = controller->createStartMonitoringFromInsideEvent(parameters);
    } else {
        VYN_LOG_DEBUG(kLogger) << "OnPremServer unavailable. About to create and enqueue StartPollingFromOutside "
                                  "Event. ";
        event = controller->createStartPollingFromOutsideEvent(parameters);
    }
    controller->enqueue(event);
}

void EdgeDetectionControllerImpl::registerAsObserver(
    const std::shared_ptr<EdgeTransitionDetectionController>& controller) {
    // The transition controller gets a weak_ptr: this object already holds it by shared_ptr, and a
    // strong reference back would keep both alive for good.
    std::shared_ptr<EdgeDetectionControllerImpl> self = shared_from_this();
    controller->registerInternalConnectivityObserver(std::weak_ptr<InternalConnectivityObserver>(self));
}

// The order matters: registering follows reset(), so it does not depend on what reset() keeps, and
// precedes the new event, so that verdicts resulting from it find this observer.
// gatherInitialVisibility() queues an event of its own only when the visibility changed; the last
// call covers the unchanged case.
void EdgeDetectionControllerImpl::restartEdgeTransitionDetection() {
    const std::shared_ptr<EdgeTransitionDetectionController> controller = transitionController();
    if (controller) {
        controller->reset();
        registerAsObserver(controller);
    }
    gatherInitialVisibility(false);
    enqueueProperEdgeTransitionEvent();
}

// Names and sensors change under one lock, so no reader pairs an old name with a new sensor.
void EdgeDetectionControllerImpl::installDomains(const std::string& internalDomain, const std::string& externalDomain) {
    ScopedLock lock(dataMutex_);
    internalDomain_ = internalDomain;
    externalDomain_ = externalDomain;
    internalNetworkSensor_ = std::make_shared<EnterpriseNetworkSensor>(
        EnterpriseNetworkSensorStrategy::FindAnyInternalRecordWithLatching, internalDomain);
    edgeServiceSensorExternal_ =
        std::make_shared<MovraEdgeServiceSensor>(MovraEdgeServiceSensorStrategy::FindEdgeServiceRecord, externalDomain);
}

void EdgeDetectionControllerImpl::setDomains(const std::string& internalDomain, const std::string& externalDomain,
                                             bool edgeOnlyMode) {
    // Stored before the comparison below, so that a call with unchanged domains can still switch
    // this mode.
    edgeOnlyMode_ = edgeOnlyMode;
    std::string previousInternal;
    std::string previousExternal;
    {
        ScopedLock lock(dataMutex_);
        // After stop() the stored names are empty, so any non-empty name passes this test and
        // starts the controller again, even with the domains used before.
        if (internalDomain == internalDomain_ && externalDomain == externalDomain_) {
            VYN_LOG_DEBUG(kLogger) << "No change in domain, returning";
            return;
        }
        previousInternal = internalDomain_;
        previousExternal = externalDomain_;
    }
    {
        // The new domains and sensors are in place before the controller accepts work again, so that no verdict
        // or query in between finds a stopped controller's empty sensors.
        ScopedLock lock(stoppedMutex_);
        // stop() locks stoppedMutex_ a second time here. Holding it over all three steps also
        // makes stopIfStopped() on other threads wait until stopped_ is false again, so that it
        // does not wipe the sensors just installed.
        stop();
        installDomains(internalDomain, externalDomain);
        stopped_ = false;
    }
    VYN_LOG_INFO(kLogger) << "Domains are changed: Previous values: internal domain: " << log::pii(previousInternal)
                          << ", external domain: " << log::pii(previousExternal)
                          << " New values: internal domain: " << log::pii(internalDomain)
                          << ", external domain: " << log::pii(externalDomain);
    // In thin-client mode the restart is left to clearServiceRecordsFromThinClient().
    if (!thinClientMode_) {
        restartEdgeTransitionDetection();
    }
}

void EdgeDetectionControllerImpl::resetDomains() {
    VYN_LOG_DEBUG(kLogger) << "reset Edge Domain";
    ScopedLock lock(dataMutex_);
    internalDomain_.clear();
    externalDomain_.clear();
}

void EdgeDetectionControllerImpl::setEdgeTransitionDetectionController(
    std::shared_ptr<EdgeTransitionDetectionController> controller) {
    {
        ScopedLock lock(dataMutex_);
        edgeTransitionDetectionController_ = controller;
    }
    // Registration calls into the other controller and so happens after dataMutex_ is released. A
    // stopped controller is not registered now; restartEdgeTransitionDetection() does that once
    // setDomains() has started it again.
    if (!stopped_ && controller) {
        registerAsObserver(controller);
    }
}

// May run repeatedly, which stopIfStopped() relies on. stopped_ is set before the pools are
// cleared, so that methods checking it add no further tasks. Domain names and sensors are dropped,
// and setDomains() is what clears stopped_ again; the pointer to the transition controller is kept
// for that restart.
void EdgeDetectionControllerImpl::stop() {
    VYN_LOG_DEBUG(kLogger) << "Stopping EdgeDetectionController";
    reachableEdgeServerManager_->reset();
    ScopedLock stoppedLock(stoppedMutex_);
    stopped_ = true;
    visibilityChangePool_.clear();
    networkSensingPool_.clear();
    ScopedLock lock(dataMutex_);
    internalDomain_.clear();
    externalDomain_.clear();
    internalNetworkSensor_.reset();
    edgeServiceSensorExternal_.reset();
    forgetVisibility();
}

// Expects dataMutex_ to be held. With both flags down, the next query senses again. The sequence
// marks are not touched, so a late verdict numbered at or below them is still refused after a
// restart.
void EdgeDetectionControllerImpl::forgetVisibility() {
    internalVisibilityGathered_ = false;
    edgeVisibilityGathered_ = false;
    edgeVisibility_.setVisible(false);
    internalVisibility_ = false;
    edgeSrvRecords_.clear();
    internalServiceRecords_.clear();
}

void EdgeDetectionControllerImpl::setServiceRecordsFromThinClient(
    const ServiceRecord& internalRecord, const std::vector<EdgeServiceRecordData>& edgeRecords) {
    if (stopped_) {
        return;
    }
    // A delivery without any data does not switch to thin-client mode; data for one side is
    // enough.
    if (internalRecord.endpoints.empty() && edgeRecords.empty()) {
        VYN_LOG_DEBUG(kLogger) << "No data";
        return;
    }
    // Set before the event is queued, so that a query arriving in between does not start the local
    // sensors.
    thinClientMode_ = true;
    if (const std::shared_ptr<EdgeTransitionDetectionController> controller = transitionController()) {
        // The records have to be in place before the event is queued, since its handling may begin
        // at once on another thread.
        controller->setServiceRecordsFromThinClient(internalRecord, edgeRecords);
        controller->enqueue(controller->createIpInterfaceChangedEvent());
    }
}

void EdgeDetectionControllerImpl::clearServiceRecordsFromThinClient() {
    // exchange() lets just one of several simultaneous callers go on to the restart and makes a
    // call outside thin-client mode do nothing. The mode also ends when the controller is stopped,
    // though without a restart.
    if (!thinClientMode_.exchange(false) || stopped_) {
        return;
    }
    {
        ScopedLock lock(dataMutex_);
        // Flags and records are cleared, but the two visibility values stay. The gathering that
        // follows compares with them and so reports only a real difference from the thin client's
        // opinion.
        internalVisibilityGathered_ = false;
        edgeVisibilityGathered_ = false;
        edgeSrvRecords_.clear();
        internalServiceRecords_.clear();
    }
    restartEdgeTransitionDetection();
}

void EdgeDetectionControllerImpl::stopIpInterfaceChangeMonitor() {
    if (const std::shared_ptr<EdgeTransitionDetectionController> controller = transitionController()) {
        controller->stopIpInterfaceChangeMonitor();
    }
}

// ---- policies ----

void EdgeDetectionControllerImpl::onDefaultPoliciesStoreUpdate() {
    VYN_LOG_DEBUG(kLogger) << "Default Policy Store has been updated";
    bool before = false;
    {
        ScopedLock lock(dataMutex_);
        before = edgeVisibility_.isVisible();
    }
    // The policy update can turn isVisible() without a call of setVisible(), so the value is read
    // before and after it. dataMutex_ is not held across the base-class call.
    common::PolicyDriven::onDefaultPoliciesStoreUpdate();
    bool after = false;
    {
        ScopedLock lock(dataMutex_);
        after = edgeVisibility_.isVisible();
    }
    if (before != after) {
        VYN_LOG_INFO(kLogger) << "Edge Visibility Changed due to Policy, notifying observers";
        notifyObserversOnVisibilityChanged(false);
        // Internal visibility does not depend on policy, hence the false. EdgeCapabilityChange is
        // no network event name, so observers hear of it only when the mode changes, and then as
        // VisibilityChanged.
        notifyObserversOnNetworkSensingEvent(false, true, "EdgeCapabilityChange");
    }
}

// Unlike stop(), this keeps the domains, the sensors and stopped_, so the next query on a running
// controller gathers anew.
void EdgeDetectionControllerImpl::resetForTesting() {
    {
        ScopedLock lock(dataMutex_);
        forgetVisibility();
        // Internal verdicts are accepted again from number 1 on; lastEdgeSequenceNumber_ keeps its
        // value.
        lastInternalSequenceNumber_ = 0;
    }
    visibilityChangePool_.clear();
    networkSensingPool_.clear();
    thinClientMode_ = false;
}

}  // namespace vyn::edge
