#include "vyn/netutils/Nat64PrefixChangeAdapter.h"

#include "platform/logger/Log.h"

namespace vyn::netutils::adapters {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.adapter");

}  // namespace

std::shared_ptr<Nat64PrefixChangeAdapter> Nat64PrefixChangeAdapter::buildNat64PrefixChangeAdapter() {
    return buildNat64PrefixChangeAdapter(ip::Nat64Prefix::buildNat64Prefix());
}

std::shared_ptr<Nat64PrefixChangeAdapter> Nat64PrefixChangeAdapter::buildNat64PrefixChangeAdapter(
    std::shared_ptr<ip::Nat64Prefix> prefix) {
    return std::make_shared<Nat64PrefixChangeAdapter>(std::move(prefix));
}

Nat64PrefixChangeAdapter::Nat64PrefixChangeAdapter(std::shared_ptr<ip::Nat64Prefix> prefix)
    : prefix_(std::move(prefix)) {}

Nat64PrefixChangeAdapter::~Nat64PrefixChangeAdapter() = default;

void Nat64PrefixChangeAdapter::onNetworkSensingEvent(const edge::NetworkSensingEvent& event) {
    if (event.eventName != "IpInterfaceChanged" && event.eventName != "VisibilityChanged") {
        return;
    }
    VYN_LOG_INFO(kLogger) << "resetting nat64 prefix due to network change";
    prefix_->clearCache();
}

}  // namespace vyn::netutils::adapters
