/*
 * Applies the policy for invalid certificates that needs no user: SILENTLY_FAIL keeps the
 * failures, SILENTLY_SUCCEED replaces them with {VALID}. enforce first asks verifyEnforceability
 * whether the value can be handled here, then edits the caller's status set, which carries the
 * verdict; its return value tells only whether the policy could be applied. The values that prompt
 * or notify the user are named here but not enforced by this class's own methods. Two shared
 * constants provide the silent policies.
 */
#include "vyn/cert/InvalidCertManagementPolicy.h"

#include "common/policy/PolicyConstant.h"
#include "framework/util/NameTable.h"
#include "platform/logger/Log.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

using Value = InvalidCertManagementPolicy::PolicyValue;
using common::PolicyConstant;

constexpr auto kValueNames = nameTable<Value::Value>({
    {Value::SILENTLY_FAIL, "SILENTLY_FAIL"},
    {Value::SILENTLY_SUCCEED, "SILENTLY_SUCCEED"},
    {Value::PROMPT_USER, "PROMPT_USER"},
    {Value::NOTIFY_USER_AND_SUCCEED, "NOTIFY_USER_AND_SUCCEED"},
    {Value::NOTIFY_USER_AND_FAIL, "NOTIFY_USER_AND_FAIL"},
});

// The arguments after the type are those of the constructor below: the value, whether the user is
// involved, and the failure class.
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gSilentlyFail{std::in_place_type<InvalidCertManagementPolicy>,
                                                         Value::SILENTLY_FAIL, false,
                                                         common::Policy::PolicyFailureClass::SOFT_FAILURE};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gSilentlySucceed{std::in_place_type<InvalidCertManagementPolicy>,
                                                            Value::SILENTLY_SUCCEED, false,
                                                            common::Policy::PolicyFailureClass::SOFT_FAILURE};
}  // namespace

// constinit makes the compiler refuse anything but static initialisation, so these references are
// bound before dynamic initialisers in other sources run and may name them.
constinit const std::shared_ptr<common::Policy>& InvalidCertManagementPolicy::SILENTLY_FAIL_POLICY =
    gSilentlyFail.policy;
constinit const std::shared_ptr<common::Policy>& InvalidCertManagementPolicy::SILENTLY_SUCCEED_POLICY =
    gSilentlySucceed.policy;

InvalidCertManagementPolicy::InvalidCertManagementPolicy(PolicyValue::Value value, bool userInteracting,
                                                         FailureClass failureClass)
    : Policy(PolicyNature::INVALID_CERT_MANAGEMENT, failureClass, false),
      value_(value),
      userInteracting_(userInteracting) {}

// The cast also rejects policies of unrelated types. An object of a derived class can pass it, so
// the base comparison and both fields have to agree as well.
bool InvalidCertManagementPolicy::equals(const common::Policy& other) const {
    const auto* same = dynamic_cast<const InvalidCertManagementPolicy*>(&other);
    return same != nullptr && Policy::equals(other) && same->value_ == value_ &&
           same->userInteracting_ == userInteracting_;
}

std::string InvalidCertManagementPolicy::getName() const {
    return kValueNames.text(value_);
}

// Decides by the value alone; statuses and certificate play no part. PROMPT_USER, for example,
// gives false here, and enforce then returns NOT_ENFORCEABLE with the statuses untouched.
bool InvalidCertManagementPolicy::verifyEnforceability(const std::set<CertStatus::Status>& /*statuses*/,
                                                       const std::shared_ptr<CertificateData>& /*certificate*/) const {
    if (value_ == PolicyValue::SILENTLY_FAIL || value_ == PolicyValue::SILENTLY_SUCCEED) {
        return true;
    }
    VYN_LOG_WARNING(kLogger) << "Unable to enforce this " << static_cast<std::uint32_t>(value_)
                             << " InvalidCertManagementPolicy, unmanaged policy";
    return false;
}

// SUCCESS means that the policy was applied, not that the certificate is accepted: SILENTLY_FAIL
// returns it too. Callers have to read the verdict from statuses afterwards.
common::Policy::EnforcingResult InvalidCertManagementPolicy::enforce(
    std::set<CertStatus::Status>& statuses, const std::shared_ptr<CertificateData>& certificate) const {
    if (!verifyEnforceability(statuses, certificate)) {
        return PolicyEnforcingResult::NOT_ENFORCEABLE;
    }
    // Nothing failed, so there is nothing to forgive, and SILENTLY_FAIL does not turn a good
    // result into a bad one.
    if (CertStatus::representsVerificationSuccess(statuses)) {
        return PolicyEnforcingResult::SUCCESS;
    }
    // Has to stand before the switch: otherwise SILENTLY_SUCCEED would turn a set such as
    // {INVALID_REVOKED} into {VALID}. The set keeps its failures here, so the certificate stays
    // refused.
    if (statuses.contains(CertStatus::INVALID_REVOKED)) {
        VYN_LOG_WARNING(kLogger) << "Invalid certificate management policy enforcement does not manage failures "
                                    "reporting INVALID_REVOKED error";
        return PolicyEnforcingResult::SUCCESS;
    }
    switch (value_) {
        case PolicyValue::SILENTLY_FAIL:
            return PolicyEnforcingResult::SUCCESS;
        case PolicyValue::SILENTLY_SUCCEED:
            statuses = {CertStatus::VALID};
            return PolicyEnforcingResult::SUCCESS;
        // Reached only if verifyEnforceability lets through a value without a case above, which
        // the version in this class does not. A new silent value needs a change in both places.
        default:
            VYN_LOG_WARNING(kLogger) << "Unable to enforce this " << static_cast<std::uint32_t>(value_)
                                     << " InvalidCertManagementPolicy, unmanaged policy";
            return PolicyEnforcingResult::ENFORCING_FAILURE;
    }
}

std::ostream& operator<<(std::ostream& os, InvalidCertManagementPolicy::PolicyValue::Value value) {
    return kValueNames.print(os, value);
}

std::ostream& operator<<(std::ostream& os, const InvalidCertManagementPolicy& policy) {
    return os << policy.getValue();
}

}  // namespace vyn::cert
