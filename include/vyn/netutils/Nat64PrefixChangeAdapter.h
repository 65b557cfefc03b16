#pragma once

#include <memory>

#include "vyn/edge/NetworkSensingEvent.h"
#include "vyn/framework/Export.h"
#include "vyn/ip/Nat64Prefix.h"

namespace vyn::netutils::adapters {

/// Forgets the cached NAT64 prefix whenever an interface or the visibility changed, so that the next use discovers
/// it again on the new network. Called on the edge detection controller's "EdgeNetSense" thread.
class VYN_EXPORT Nat64PrefixChangeAdapter : public edge::NetworkSensingObserver {
public:
    /// Over the process-wide NAT64 prefix.
    static std::shared_ptr<Nat64PrefixChangeAdapter> buildNat64PrefixChangeAdapter();
    static std::shared_ptr<Nat64PrefixChangeAdapter> buildNat64PrefixChangeAdapter(
        std::shared_ptr<ip::Nat64Prefix> prefix);

    explicit Nat64PrefixChangeAdapter(std::shared_ptr<ip::Nat64Prefix> prefix);
    ~Nat64PrefixChangeAdapter() override;

    void onNetworkSensingEvent(const edge::NetworkSensingEvent& event) override;

private:
    const std::shared_ptr<ip::Nat64Prefix> prefix_;
};

}  // namespace vyn::netutils::adapters
