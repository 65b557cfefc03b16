#pragma once

#include <string>

#include "vyn/framework/Export.h"

namespace vyn::netutils {

/// How the host and the HTTP layer report what they saw on the network. Each call queues the report and returns at
/// once; one process-wide thread, "NetEventReport", hands its name to the host's callbacks and, once the edge state
/// is initialised, forwards it into edge detection (the hints) or to the edge infrastructure controller (edge events).
/// Safe on any thread.
// Made only inside std::shared_ptr, which deletes through the implementation, so the destructor stays protected.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class VYN_EXPORT NetworkEventReporter {
public:
    NetworkEventReporter(const NetworkEventReporter&) = default;
    NetworkEventReporter& operator=(const NetworkEventReporter&) = default;

    virtual void hintNetworkInterfaceMightHaveDropped(const std::string& label) = 0;
    virtual void hintNetworkStackNotReady(const std::string& label) = 0;
    virtual void hintNetworkIsInUse(const std::string& label) = 0;
    virtual void hintHostOsIpInterfaceChanged(const std::string& label) = 0;
    /// `label` names the failure ("vynnetutils.edge.connectionTimeout", "edge.successful.failover....").
    virtual void edgeInfrastructureEvent(const std::string& label, const std::string& server) = 0;

protected:
    NetworkEventReporter() = default;
    virtual ~NetworkEventReporter();
};

}  // namespace vyn::netutils
