#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vyn/framework/Export.h"
#include "vyn/netutils/NetworkEventReporter.h"
#include "vyn/netutils/NetworkEventReporterObserver.h"

namespace vyn::netutils {

/// The library's network event reporter. It holds only the observer, so any number may exist; all of them queue on
/// one process-wide single-thread pool, "NetEventReport", which runs the reports in the order they were made.
class VYN_EXPORT NetworkEventReporterImpl : public NetworkEventReporter {
public:
    explicit NetworkEventReporterImpl(std::shared_ptr<NetworkEventReporterObserver> observer);
    ~NetworkEventReporterImpl() override;

    void hintNetworkInterfaceMightHaveDropped(const std::string& label) override;
    void hintNetworkStackNotReady(const std::string& label) override;
    void hintNetworkIsInUse(const std::string& label) override;
    void hintHostOsIpInterfaceChanged(const std::string& label) override;
    void edgeInfrastructureEvent(const std::string& label, const std::string& server) override;

    /// Drops the reports still queued; the one running finishes.
    static void stop();
    /// Replace the pool by one with a worker (enable) or none (disable: reports queue and nothing runs them).
    static void enableNetworkEventReporterForTesting();
    static void disableNetworkEventReporterForTesting();

private:
    friend class NetworkEventTask;

    enum class Hint { INTERFACE_DROPPED, STACK_NOT_READY, NETWORK_IN_USE, INTERFACE_CHANGED };

    void hintNetworkInterfaceMightHaveDroppedImpl(std::string_view label);
    void hintNetworkStackNotReadyImpl(std::string_view label);
    void hintNetworkIsInUseImpl(std::string_view label);
    void hintHostOsIpInterfaceChangedImpl(std::string_view label);
    void edgeInfrastructureEventImpl(std::string_view label, const std::string& server);
    /// Tells the host's callbacks `eventName` and, once the edge state is up, edge detection.
    void deliverHint(std::string_view label, const char* eventName, Hint hint);

    const std::shared_ptr<NetworkEventReporterObserver> observer_;
};

}  // namespace vyn::netutils
