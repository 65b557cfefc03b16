#include "vyn/common/FailureManagementPolicy.h"

#include "common/policy/PolicyConstant.h"
#include "framework/util/NameTable.h"

namespace vyn::common {

namespace {

using Value = FailureManagementPolicy::PolicyValue;

constexpr auto kValueNames = nameTable<Value::Value>({
    {Value::IGNORE_SOFT_FAILURE, "IGNORE_SOFT_FAILURE"},
    {Value::IGNORE_HARD_FAILURE, "IGNORE_HARD_FAILURE"},
    {Value::ALWAYS_IGNORE_FAILURE, "ALWAYS_IGNORE_FAILURE"},
    {Value::NEVER_IGNORE_FAILURE, "NEVER_IGNORE_FAILURE"},
});

VYN_POLICY_CONSTANT_STORAGE PolicyConstant gIgnoreSoft{std::in_place_type<FailureManagementPolicy>,
                                                       Value::IGNORE_SOFT_FAILURE};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gIgnoreHard{std::in_place_type<FailureManagementPolicy>,
                                                       Value::IGNORE_HARD_FAILURE};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gAlwaysIgnore{std::in_place_type<FailureManagementPolicy>,
                                                         Value::ALWAYS_IGNORE_FAILURE};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gNeverIgnore{std::in_place_type<FailureManagementPolicy>,
                                                        Value::NEVER_IGNORE_FAILURE};

}  // namespace

constinit const std::shared_ptr<Policy>& FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY = gIgnoreSoft.policy;
constinit const std::shared_ptr<Policy>& FailureManagementPolicy::IGNORE_HARD_FAILURE_POLICY = gIgnoreHard.policy;
constinit const std::shared_ptr<Policy>& FailureManagementPolicy::ALWAYS_IGNORE_FAILURE_POLICY = gAlwaysIgnore.policy;
constinit const std::shared_ptr<Policy>& FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY = gNeverIgnore.policy;

FailureManagementPolicy::FailureManagementPolicy(Value value)
    : ValuePolicy(PolicyNature::FAILURE_MANAGEMENT, PolicyFailureClass::HARD_FAILURE, value) {}

std::string FailureManagementPolicy::getName() const {
    return kValueNames.text(getValue());
}

Policy::EnforcingResult FailureManagementPolicy::enforce(const Policy& failedPolicy, bool& canBeIgnored) const {
    const auto failureClass = failedPolicy.getFailureClass();
    switch (getValue()) {
        case PolicyValue::IGNORE_SOFT_FAILURE:
            canBeIgnored = failureClass == PolicyFailureClass::SOFT_FAILURE;
            return PolicyEnforcingResult::SUCCESS;
        case PolicyValue::IGNORE_HARD_FAILURE:
            canBeIgnored = failureClass == PolicyFailureClass::HARD_FAILURE;
            return PolicyEnforcingResult::SUCCESS;
        case PolicyValue::ALWAYS_IGNORE_FAILURE:
            canBeIgnored = true;
            return PolicyEnforcingResult::SUCCESS;
        case PolicyValue::NEVER_IGNORE_FAILURE:
            canBeIgnored = false;
            return PolicyEnforcingResult::SUCCESS;
    }
    return PolicyEnforcingResult::ENFORCING_FAILURE;
}

std::ostream& operator<<(std::ostream& os, FailureManagementPolicy::PolicyValue::Value value) {
    return kValueNames.print(os, value);
}

}  // namespace vyn::common
