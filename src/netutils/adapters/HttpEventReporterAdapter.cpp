#include "vyn/netutils/HttpEventReporterAdapter.h"

namespace vyn::netutils::adapters {

HttpEventReporterAdapter::HttpEventReporterAdapter(std::shared_ptr<NetworkEventReporter> reporter)
    : reporter_(std::move(reporter)) {}

HttpEventReporterAdapter::~HttpEventReporterAdapter() = default;

void HttpEventReporterAdapter::hintNetworkInterfaceMightHaveDropped(const std::string& label) {
    reporter_->hintNetworkInterfaceMightHaveDropped(label);
}

void HttpEventReporterAdapter::hintNetworkStackNotReady(const std::string& label) {
    reporter_->hintNetworkStackNotReady(label);
}

void HttpEventReporterAdapter::hintNetworkIsInUse(const std::string& label) {
    reporter_->hintNetworkIsInUse(label);
}

void HttpEventReporterAdapter::edgeInfrastructureEvent(const std::string& label, const std::string& server) {
    reporter_->edgeInfrastructureEvent(label, server);
}

}  // namespace vyn::netutils::adapters
