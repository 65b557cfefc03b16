#pragma once

#include <memory>

#include "vyn/framework/Export.h"

namespace vyn::common {
class PolicyDriven;
}

namespace vyn::edge {

/// A visibility flag read through the edge-capability policy of the object it lives in (its policy driver):
/// with the policy at EDGE_DISABLED it reads false whatever was stored; without a policy, or at EDGE_ENABLED, it
/// reads as stored. No lock of its own: the holder guards it. isVisible takes the driver's policy lock.
class VYN_EXPORT PolicyDrivenEdgeVisibility {
public:
    explicit PolicyDrivenEdgeVisibility(bool visible) : visible_(visible) {}

    void setVisible(bool visible) { visible_ = visible; }
    void setPolicyDriver(std::weak_ptr<common::PolicyDriven> policyDriver) { policyDriver_ = std::move(policyDriver); }

    /// The stored flag after the policy has had its say; the stored flag itself never changes here.
    bool isVisible() const;

    /// Compare what the two values read, not what they store.
    bool operator==(const PolicyDrivenEdgeVisibility& other) const { return isVisible() == other.isVisible(); }
    bool operator!=(const PolicyDrivenEdgeVisibility& other) const { return !(*this == other); }

private:
    bool visible_;
    std::weak_ptr<common::PolicyDriven> policyDriver_;
};

}  // namespace vyn::edge
