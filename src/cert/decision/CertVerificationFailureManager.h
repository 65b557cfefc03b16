#pragma once

#include <memory>
#include <set>
#include <string>

#include "vyn/cert/CertAcceptanceDecision.h"
#include "vyn/cert/CertStatus.h"
#include "vyn/cert/CertificateData.h"
#include "vyn/common/Policy.h"

namespace vyn::cert {

class CertificateCacheAccessor;
class InvalidCertManagementPolicy;

/// Decides what becomes of a certificate whose verification failed: from the decision caches when they cover its
/// statuses, else from the invalid-certificate management policy, which may warn or ask the user. The status set may
/// be changed in place, to {VALID} when the certificate is accepted. A set holding INVALID_REVOKED is always refused.
/// Keeps no state; runs on the caller's thread.
class CertVerificationFailureManager {
public:
    CertVerificationFailureManager() = delete;

    /// The full decision. Under PROMPT_USER this blocks, without a time-out, until the host answers.
    static CertAcceptanceDecision::Decision manageCertValidationFailure(
        const std::shared_ptr<CertificateData>& certificateData, const std::string& referenceIdentifier,
        const std::string& identifierToDisplay, std::set<CertStatus::Status>& statuses,
        const std::shared_ptr<common::Policy>& policy);
    /// The caches' decision alone; never asks anybody. UNKNOWN for silent policies, which use no cache.
    static CertAcceptanceDecision::Decision checkCertificateCachedDecision(
        const std::shared_ptr<CertificateData>& certificateData, std::set<CertStatus::Status>& statuses,
        const std::shared_ptr<common::Policy>& policy);

private:
    static CertAcceptanceDecision::Decision canBeAccepted(const std::shared_ptr<CertificateData>& certificateData,
                                                          const std::string& referenceIdentifier,
                                                          const std::string& identifierToDisplay,
                                                          std::set<CertStatus::Status>& statuses,
                                                          const std::shared_ptr<InvalidCertManagementPolicy>& policy,
                                                          const CertificateCacheAccessor& accessor);
    static CertAcceptanceDecision::Decision managePolicyEnforcementResult(common::Policy::EnforcingResult result,
                                                                          const std::set<CertStatus::Status>& statuses);
};

}  // namespace vyn::cert
