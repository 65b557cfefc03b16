#pragma once

#include <memory>
#include <set>
#include <string>

#include "vyn/cert/CertStatus.h"
#include "vyn/common/InputIndependentPolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// Failure statuses that do not count. Only these five can be ignored; revocation, expiry, trust and names always
/// count.
struct IgnoredConditions {
    bool ignoreNoRevocationCheck = false;
    bool ignoreRevocationOffline = false;
    bool ignoreRevocationStatusUnknown = false;
    bool ignoreWrongUsage = false;
    bool ignoreWeakKey = false;
    std::string name{};
};

/// The policy of nature IGNORE_INVALID_CERT_CONDITION: removes the statuses it ignores from a verification's set, so
/// that a set left empty (or holding VALID alone) is a success. Immutable; shared freely between threads.
class VYN_EXPORT IgnoreInvalidCertConditionPolicy
    : public common::InputIndependentPolicy,
      public std::enable_shared_from_this<IgnoreInvalidCertConditionPolicy> {
public:
    static const std::shared_ptr<common::Policy>& DO_NOT_IGNORE_FALURE_CONDITIONS_POLICY;
    /// NO_REVOCATION_CHECK, REVOCATION_OFFLINE and REVOCATION_STATUS_UNKNOWN: what a certificate without reachable
    /// revocation data shows.
    static const std::shared_ptr<common::Policy>& IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY;
    static const std::shared_ptr<common::Policy>& IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY;
    static const std::shared_ptr<common::Policy>& IGNORE_WEAK_KEY_ERRORS_POLICY;

    static std::shared_ptr<common::Policy> create(IgnoredConditions conditions);

    /// Equal flags; names are not compared.
    bool equals(const common::Policy& other) const override;
    std::string getName() const override;
    bool verifyEnforceability() const override { return true; }
    /// Always SUCCESS.
    virtual EnforcingResult enforce(std::set<CertStatus::Status>& statuses) const;

    /// Ignores what either ignores; answers an operand itself when the other adds nothing. An empty `other` adds
    /// nothing, for both operations.
    std::shared_ptr<common::Policy> merge(const std::shared_ptr<IgnoreInvalidCertConditionPolicy>& other);
    /// Ignores what this one ignores and `other` does not.
    std::shared_ptr<common::Policy> stripOut(const std::shared_ptr<IgnoreInvalidCertConditionPolicy>& other);

    const IgnoredConditions& conditions() const { return conditions_; }

private:
    explicit IgnoreInvalidCertConditionPolicy(IgnoredConditions conditions);
    bool sameFlags(const IgnoreInvalidCertConditionPolicy& other) const;

    const IgnoredConditions conditions_;
};

}  // namespace vyn::cert
