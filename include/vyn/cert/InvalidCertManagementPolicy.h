#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "vyn/cert/CertStatus.h"
#include "vyn/common/Policy.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class CertificateData;

struct InvalidCertManagementPolicyValue {
    enum Value : std::uint32_t {
        /// The failure stands and nobody is told.
        SILENTLY_FAIL = 0,
        /// The certificate is accepted and nobody is told.
        SILENTLY_SUCCEED = 1,
        /// The user is asked; the answer decides.
        PROMPT_USER = 2,
        /// The user is warned, then the certificate is accepted.
        NOTIFY_USER_AND_SUCCEED = 3,
        /// The user is warned, then the failure stands.
        NOTIFY_USER_AND_FAIL = 4,
    };
};

/// What becomes of a certificate that failed verification (nature INVALID_CERT_MANAGEMENT). A policy lets the
/// certificate through by replacing the status set with {VALID} and lets it fail by leaving the set alone. A set that
/// holds INVALID_REVOKED is never let through. Immutable; shared freely between threads.
///
/// This class handles the two silent values; the user-facing ones are UserInteractingInvalidCertManagementPolicy,
/// made by its builders.
class VYN_EXPORT InvalidCertManagementPolicy : public common::Policy {
public:
    using PolicyValue = InvalidCertManagementPolicyValue;

    static const std::shared_ptr<common::Policy>& SILENTLY_FAIL_POLICY;
    static const std::shared_ptr<common::Policy>& SILENTLY_SUCCEED_POLICY;

    InvalidCertManagementPolicy(PolicyValue::Value value, bool userInteracting, FailureClass failureClass);

    /// The base rule, then equal values and equal userInteracting flags.
    bool equals(const common::Policy& other) const override;
    /// The value's name, or its number.
    std::string getName() const override;

    /// Applies a silent value to `statuses`. NOT_ENFORCEABLE, with the set untouched, for the user-facing values,
    /// which need the prompt broker.
    virtual EnforcingResult enforce(std::set<CertStatus::Status>& statuses,
                                    const std::shared_ptr<CertificateData>& certificate) const;
    /// True for the two silent values only.
    virtual bool verifyEnforceability(const std::set<CertStatus::Status>& statuses,
                                      const std::shared_ptr<CertificateData>& certificate) const;

    PolicyValue::Value getValue() const { return value_; }
    /// False on the silent constants, true on every policy that a builder makes.
    bool isUserInteracting() const { return userInteracting_; }

private:
    const PolicyValue::Value value_;
    const bool userInteracting_;
};

/// Writes the value's name, or its number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, InvalidCertManagementPolicy::PolicyValue::Value value);
/// Writes the policy's value as above.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const InvalidCertManagementPolicy& policy);

}  // namespace vyn::cert
