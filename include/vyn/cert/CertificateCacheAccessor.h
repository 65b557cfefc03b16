#pragma once

#include <memory>
#include <set>
#include <string>

#include "vyn/cert/CertAcceptanceDecision.h"
#include "vyn/cert/CertStatus.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class InvalidCertManagementPolicy;
class UserInteractingInvalidCertManagementPolicy;

/// The decision caches (CertificateValidityCache) as one verification sees them: what was decided for its
/// certificate, read through the policy's transition table, and where a new decision is recorded. Lives for one
/// decision and refers to the caller's status set, which it may replace with {VALID}.
///
/// Each step locks one cache at a time, so concurrent decisions about one certificate may interleave; the prompt
/// broker joins their prompts.
class VYN_EXPORT CertificateCacheAccessor {
public:
    CertificateCacheAccessor(const std::string& fingerprint, std::set<CertStatus::Status>& statuses,
                             std::shared_ptr<InvalidCertManagementPolicy> policy);

    /// YES or NO when a remembered decision covers the statuses, else UNKNOWN, or POLICY_ENFORCEMENT_ERROR when the
    /// policy could not judge a change of statuses. A rejection is looked for first. A revoked certificate is never
    /// answered YES. Silent policies do not use the caches: UNKNOWN.
    CertAcceptanceDecision::Decision buildDecisionFromCache() const;
    CertAcceptanceDecision::Decision hasBeenAlreadyRejectedByUser(
        const std::shared_ptr<UserInteractingInvalidCertManagementPolicy>& policy) const;
    CertAcceptanceDecision::Decision hasBeenAlreadyAcceptedByUser(
        const std::shared_ptr<UserInteractingInvalidCertManagementPolicy>& policy) const;

    /// Remembers the current statuses as accepted, or as rejected, for the certificate.
    void updateCacheAccepted() const;
    void updateCacheRejected() const;

private:
    enum class Cache { ACCEPTED, REJECTED };
    CertAcceptanceDecision::Decision hasBeenAlreadyDecided(
        Cache cache, const std::shared_ptr<UserInteractingInvalidCertManagementPolicy>& policy) const;

    std::string fingerprint_;
    std::set<CertStatus::Status>& statuses_;
    std::shared_ptr<InvalidCertManagementPolicy> policy_;
};

}  // namespace vyn::cert
