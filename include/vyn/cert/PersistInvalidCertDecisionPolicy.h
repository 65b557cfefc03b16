#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "vyn/common/ValuePolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

struct PersistInvalidCertDecisionPolicyValue {
    enum Value : std::uint32_t {
        PERSIST_DECISION = 0,
        DO_NOT_PERSIST_DECISION = 1,
    };
};

/// Whether the host may keep a user's decision on an invalid certificate beyond the running process (nature
/// PERSIST_INVALID_CERT_DECISION). The prompt broker passes it on in every prompt record; the library itself keeps
/// decisions in memory only. Immutable; shared freely between threads.
class VYN_EXPORT PersistInvalidCertDecisionPolicy
    : public common::ValuePolicy<PersistInvalidCertDecisionPolicyValue::Value>,
      public std::enable_shared_from_this<PersistInvalidCertDecisionPolicy> {
public:
    using PolicyValue = PersistInvalidCertDecisionPolicyValue;

    static const std::shared_ptr<common::Policy>& PERSIST_DECISION_POLICY;
    static const std::shared_ptr<common::Policy>& DO_NOT_PERSIST_DECISION_POLICY;

    /// Of failure class SOFT_FAILURE. Hosts use the constants; this is for values of their own.
    explicit PersistInvalidCertDecisionPolicy(Value value);

    std::string getName() const override;
    /// Sets `persistDecision`; a value the policy does not know leaves it alone and answers ENFORCING_FAILURE.
    EnforcingResult enforce(bool& persistDecision) const;
};

/// Writes the value's name, or its number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, PersistInvalidCertDecisionPolicy::PolicyValue::Value value);
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const PersistInvalidCertDecisionPolicy& policy);

}  // namespace vyn::cert
