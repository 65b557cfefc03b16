#pragma once

#include <string>
#include <vector>

#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/ServiceRecord.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// Receives the verdicts of the direct-connectivity state machines. Each verdict carries a number from the
/// process-wide sequence counter, so that a receiver can drop one that is older than a verdict it already took, and
/// the name of the machine event that led to it ("IpInterfaceChanged", "NetworkAccessOpportunity", ...).
///
/// Called on the "Edge Tran Ctrl" thread, and onConfirmingDirectConnectivity on a timer thread, with the transition
/// controller's listener lock held: an implementation returns promptly and never waits for another thread that
/// verdicts may need.
class VYN_EXPORT InternalConnectivityObserver {
public:
    InternalConnectivityObserver() = default;
    InternalConnectivityObserver(const InternalConnectivityObserver&) = default;
    InternalConnectivityObserver& operator=(const InternalConnectivityObserver&) = default;
    virtual ~InternalConnectivityObserver();

    virtual void onInternalConnectivityAvailable(unsigned int sequenceNumber, const ServiceRecord& record,
                                                 const std::string& eventName) = 0;
    virtual void onInternalConnectivityUnavailable(unsigned int sequenceNumber, const std::string& eventName) = 0;
    virtual void onEdgeConnectivityAvailable(unsigned int sequenceNumber,
                                             const std::vector<EdgeServiceRecordData>& edgeRecords,
                                             const std::string& eventName) = 0;
    virtual void onEdgeConnectivityUnavailable(unsigned int sequenceNumber, const std::string& eventName) = 0;
    virtual void onInternalAndEdgeConnectivityUnavailable(unsigned int sequenceNumber,
                                                          const std::string& eventName) = 0;
    virtual void onInternalConnectivityUnavailableAndEdgeConnectivityAvailable(
        unsigned int sequenceNumber, const std::vector<EdgeServiceRecordData>& edgeRecords,
        const std::string& eventName) = 0;
    /// The internal network was seen again and the tests that confirm it are still running.
    virtual void onConfirmingDirectConnectivity(unsigned int sequenceNumber, const std::string& eventName) = 0;
};

}  // namespace vyn::edge
