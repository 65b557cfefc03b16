#include "vyn/edge/PolicyDrivenEdgeVisibility.h"

#include "platform/logger/Log.h"
#include "vyn/common/EdgeCapabilityPolicy.h"
#include "vyn/common/PolicyDriven.h"

namespace vyn::edge {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");
}  // namespace

bool PolicyDrivenEdgeVisibility::isVisible() const {
    const auto driver = policyDriver_.lock();
    if (!driver) {
        VYN_LOG_WARNING(kLogger)
            << "unable to get a strong reference for policyDriver, edgeVisibility will be unchanged";
        return visible_;
    }
    const auto policy = driver->getPolicy(common::Policy::PolicyNature::EDGE_CAPABILITY);
    // The set answers UNKNOWN_POLICY for a nature it does not hold, so the nature is tested before the cast.
    const bool found = policy && policy->getNature() == common::Policy::PolicyNature::EDGE_CAPABILITY;
    if (policy && !found) {
        VYN_LOG_WARNING(kLogger) << "No Edge Capability Policy found, edgeVisibility will be unchanged";
        return visible_;
    }
    const auto* capability = found ? dynamic_cast<const EdgeCapabilityPolicy*>(policy.get()) : nullptr;
    if (capability == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Edge Capability Policy cast failed, edgeVisibility will be unchanged";
        return visible_;
    }
    bool visible = visible_;
    capability->enforce(visible);
    return visible;
}

}  // namespace vyn::edge
