#pragma once

#include <memory>

#include "vyn/framework/Export.h"
#include "vyn/http/HttpNetworkEventReporter.h"
#include "vyn/netutils/NetworkEventReporter.h"

namespace vyn::netutils::adapters {

/// The HTTP layer's outcome reports, passed on to a network event reporter. Runs on the thread that finished the
/// request; the reporter only queues, so each call returns at once.
class VYN_EXPORT HttpEventReporterAdapter : public http::HttpNetworkEventReporter {
public:
    explicit HttpEventReporterAdapter(std::shared_ptr<NetworkEventReporter> reporter);
    ~HttpEventReporterAdapter() override;

    void hintNetworkInterfaceMightHaveDropped(const std::string& label) override;
    void hintNetworkStackNotReady(const std::string& label) override;
    void hintNetworkIsInUse(const std::string& label) override;
    void edgeInfrastructureEvent(const std::string& label, const std::string& server) override;

private:
    const std::shared_ptr<NetworkEventReporter> reporter_;
};

}  // namespace vyn::netutils::adapters
