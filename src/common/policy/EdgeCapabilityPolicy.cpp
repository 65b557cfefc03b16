#include "vyn/common/EdgeCapabilityPolicy.h"

#include <cstdint>

#include "common/policy/PolicyConstant.h"
#include "framework/util/NameTable.h"
#include "platform/logger/Log.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge.capability.EdgeCapabilityPolicy");

using Value = EdgeCapabilityPolicy::PolicyValue;
using common::PolicyConstant;

constexpr auto kValueNames = nameTable<Value::Value>({
    {Value::EDGE_ENABLED, "EDGE_ENABLED"},
    {Value::EDGE_DISABLED, "EDGE_DISABLED"},
});

// The stream operator drops the "EDGE_" of the names.
constexpr auto kStateNames = nameTable<Value::Value>({
    {Value::EDGE_ENABLED, "ENABLED"},
    {Value::EDGE_DISABLED, "DISABLED"},
});

VYN_POLICY_CONSTANT_STORAGE PolicyConstant gEnabled{std::in_place_type<EdgeCapabilityPolicy>, Value::EDGE_ENABLED};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gDisabled{std::in_place_type<EdgeCapabilityPolicy>, Value::EDGE_DISABLED};

}  // namespace

constinit const std::shared_ptr<common::Policy>& EdgeCapabilityPolicy::EDGE_ENABLED_POLICY = gEnabled.policy;
constinit const std::shared_ptr<common::Policy>& EdgeCapabilityPolicy::EDGE_DISABLED_POLICY = gDisabled.policy;

EdgeCapabilityPolicy::EdgeCapabilityPolicy(Value value)
    : ValuePolicy(PolicyNature::EDGE_CAPABILITY, PolicyFailureClass::SOFT_FAILURE, value) {}

std::string EdgeCapabilityPolicy::getName() const {
    return kValueNames.text(getValue());
}

common::Policy::EnforcingResult EdgeCapabilityPolicy::enforce(bool& edgeVisible) const {
    if (!verifyEnforceability()) {
        VYN_LOG_WARNING(kLogger) << "Policy " << static_cast<std::int32_t>(getValue()) << " not enforceable";
        return PolicyEnforcingResult::NOT_ENFORCEABLE;
    }
    switch (getValue()) {
        case PolicyValue::EDGE_ENABLED:
            return PolicyEnforcingResult::SUCCESS;
        case PolicyValue::EDGE_DISABLED:
            edgeVisible = false;
            return PolicyEnforcingResult::SUCCESS;
    }
    VYN_LOG_WARNING(kLogger) << "Policy not managed! Enforcing failed";
    return PolicyEnforcingResult::ENFORCING_FAILURE;
}

std::ostream& operator<<(std::ostream& os, EdgeCapabilityPolicy::PolicyValue::Value value) {
    return kStateNames.print(os, value);
}

}  // namespace vyn::edge
