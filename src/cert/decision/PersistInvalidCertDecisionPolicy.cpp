/*
 * Settles whether the decision on an invalid certificate is to be stored, as a policy that writes
 * a bool for its caller. Two constant policies sit in file-local storage and are reached through
 * the class's static references. enforce() switches on the held value, while getName() and the
 * stream operators take their text from one shared table.
 */
#include "vyn/cert/PersistInvalidCertDecisionPolicy.h"

#include "common/policy/PolicyConstant.h"
#include "framework/util/NameTable.h"
#include "platform/logger/Log.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

using Value = PersistInvalidCertDecisionPolicy::PolicyValue;
using common::PolicyConstant;

constexpr auto kValueNames = nameTable<Value::Value>({
    {Value::PERSIST_DECISION, "PERSIST_DECISION"},
    {Value::DO_NOT_PERSIST_DECISION, "DO_NOT_PERSIST_DECISION"},
});

VYN_POLICY_CONSTANT_STORAGE PolicyConstant gPersist{std::in_place_type<PersistInvalidCertDecisionPolicy>,
                                                    Value::PERSIST_DECISION};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gDoNotPersist{std::in_place_type<PersistInvalidCertDecisionPolicy>,
                                                         Value::DO_NOT_PERSIST_DECISION};
}  // namespace

// constinit demands static initialization, so the reference is already bound when dynamic
// initializers in other source files run. It refers to the pointer held inside gPersist and makes
// no copy of it.
constinit const std::shared_ptr<common::Policy>& PersistInvalidCertDecisionPolicy::PERSIST_DECISION_POLICY =
    gPersist.policy;
constinit const std::shared_ptr<common::Policy>& PersistInvalidCertDecisionPolicy::DO_NOT_PERSIST_DECISION_POLICY =
    gDoNotPersist.policy;

// The failure class is fixed here, so both values carry SOFT_FAILURE.
PersistInvalidCertDecisionPolicy::PersistInvalidCertDecisionPolicy(Value value)
    : ValuePolicy(PolicyNature::PERSIST_INVALID_CERT_DECISION, PolicyFailureClass::SOFT_FAILURE, value) {}

std::string PersistInvalidCertDecisionPolicy::getName() const {
    return kValueNames.text(getValue());
}

common::Policy::EnforcingResult PersistInvalidCertDecisionPolicy::enforce(bool& persistDecision) const {
    switch (getValue()) {
        case PolicyValue::PERSIST_DECISION:
            persistDecision = true;
            break;
        case PolicyValue::DO_NOT_PERSIST_DECISION:
            persistDecision = false;
            break;
        // persistDecision keeps the caller's value on this path, so it has a meaning only after
        // SUCCESS.
        default:
            VYN_LOG_WARNING(kLogger) << "Policy not managed! Enforcing failed";
            return PolicyEnforcingResult::ENFORCING_FAILURE;
    }
    VYN_LOG_DEBUG(kLogger) << "Policy enforced";
    return PolicyEnforcingResult::SUCCESS;
}

std::ostream& operator<<(std::ostream& os, PersistInvalidCertDecisionPolicy::PolicyValue::Value value) {
    return kValueNames.print(os, value);
}

std::ostream& operator<<(std::ostream& os, const PersistInvalidCertDecisionPolicy& policy) {
    return os << policy.getValue();
}

}  // namespace vyn::cert
