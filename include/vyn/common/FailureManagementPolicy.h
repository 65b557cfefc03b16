#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "vyn/common/ValuePolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::common {

struct FailureManagementPolicyValue {
    enum Value : std::uint32_t {
        IGNORE_SOFT_FAILURE = 0,
        IGNORE_HARD_FAILURE = 1,
        ALWAYS_IGNORE_FAILURE = 2,
        NEVER_IGNORE_FAILURE = 3,
    };
};

/// Decides whether the failure of another policy may be ignored, from that policy's failure class. Every
/// policy-driven object holds one; it starts with IGNORE_SOFT_FAILURE_POLICY. Immutable, as every policy.
class VYN_EXPORT FailureManagementPolicy : public ValuePolicy<FailureManagementPolicyValue::Value> {
public:
    using PolicyValue = FailureManagementPolicyValue;

    static const std::shared_ptr<Policy>& IGNORE_SOFT_FAILURE_POLICY;
    static const std::shared_ptr<Policy>& IGNORE_HARD_FAILURE_POLICY;
    static const std::shared_ptr<Policy>& ALWAYS_IGNORE_FAILURE_POLICY;
    static const std::shared_ptr<Policy>& NEVER_IGNORE_FAILURE_POLICY;

    /// Of failure class HARD_FAILURE. Hosts use the constants; this is for values of their own.
    explicit FailureManagementPolicy(Value value);

    std::string getName() const override;

    /// Sets `canBeIgnored` to this policy's verdict on `failedPolicy`. A value the rule does not know leaves it as it
    /// was and answers ENFORCING_FAILURE.
    EnforcingResult enforce(const Policy& failedPolicy, bool& canBeIgnored) const;
};

/// Writes the value's name, as getName does; other values as their number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, FailureManagementPolicy::PolicyValue::Value value);

}  // namespace vyn::common
