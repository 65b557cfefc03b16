#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "vyn/common/ValuePolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

struct EdgeCapabilityPolicyValue {
    enum Value : std::uint32_t {
        EDGE_ENABLED = 0,
        EDGE_DISABLED = 1,
    };
};

/// Switches the edge off: applied to the edge visibility that detection found, so that a disabled edge is never
/// reported as visible. It never makes a missing edge visible. Immutable, as every policy.
class VYN_EXPORT EdgeCapabilityPolicy : public common::ValuePolicy<EdgeCapabilityPolicyValue::Value> {
public:
    using PolicyValue = EdgeCapabilityPolicyValue;

    static const std::shared_ptr<common::Policy>& EDGE_ENABLED_POLICY;
    static const std::shared_ptr<common::Policy>& EDGE_DISABLED_POLICY;

    /// Of failure class SOFT_FAILURE. Hosts use the constants; this is for values of their own.
    explicit EdgeCapabilityPolicy(Value value);

    std::string getName() const override;

    /// Leaves in `edgeVisible` what the edge's visibility is under this policy.
    EnforcingResult enforce(bool& edgeVisible) const;
};

/// Writes "ENABLED" or "DISABLED"; other values as their number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, EdgeCapabilityPolicy::PolicyValue::Value value);

}  // namespace vyn::edge
