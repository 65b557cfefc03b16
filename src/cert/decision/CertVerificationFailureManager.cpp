#include "cert/decision/CertVerificationFailureManager.h"

#include "platform/logger/Log.h"
#include "vyn/cert/CertificateCacheAccessor.h"
#include "vyn/cert/InvalidCertManagementPolicy.h"
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

using Decision = CertAcceptanceDecision::Decision;

bool isUnknown(const std::shared_ptr<common::Policy>& policy) {
    return !policy || policy->getNature() == common::Policy::PolicyNature::UNKNOWN;
}

std::string fingerprintOf(const std::shared_ptr<CertificateData>& data) {
    return data ? data->getFingerprint() : std::string();
}
}  // namespace

Decision CertVerificationFailureManager::manageCertValidationFailure(
    const std::shared_ptr<CertificateData>& certificateData, const std::string& referenceIdentifier,
    const std::string& identifierToDisplay, std::set<CertStatus::Status>& statuses,
    const std::shared_ptr<common::Policy>& policy) {
    VYN_LOG_DEBUG(kLogger) << "About to manage Invalid Cert.";
    if (CertStatus::representsVerificationSuccess(statuses)) {
        VYN_LOG_DEBUG(kLogger) << "Accepting the provided cert because its status represents a valid cert.";
        return Decision::YES;
    }
    if (isUnknown(policy)) {
        VYN_LOG_WARNING(kLogger) << "Invalid certificate management policy not available, cannot take any action, "
                                    "rejecting";
        return Decision::NO;
    }
    auto managementPolicy = std::dynamic_pointer_cast<InvalidCertManagementPolicy>(policy);
    if (!managementPolicy) {
        VYN_LOG_WARNING(kLogger) << "Invalid certificate management policy not enforced";
        return Decision::POLICY_ENFORCEMENT_ERROR;
    }
    const CertificateCacheAccessor accessor(fingerprintOf(certificateData), statuses, managementPolicy);
    if (const Decision cached = accessor.buildDecisionFromCache(); cached != Decision::UNKNOWN) {
        VYN_LOG_DEBUG(kLogger) << "Cert Acceptance decision: " << cached;
        return cached;
    }
    return canBeAccepted(certificateData, referenceIdentifier, identifierToDisplay, statuses, managementPolicy,
                         accessor);
}

Decision CertVerificationFailureManager::checkCertificateCachedDecision(
    const std::shared_ptr<CertificateData>& certificateData, std::set<CertStatus::Status>& statuses,
    const std::shared_ptr<common::Policy>& policy) {
    VYN_LOG_DEBUG(kLogger) << "About to check cached decision for an Invalid Cert.";
    if (isUnknown(policy)) {
        VYN_LOG_WARNING(kLogger) << "Invalid certificate management policy not available";
        return Decision::UNKNOWN;
    }
    auto managementPolicy = std::dynamic_pointer_cast<InvalidCertManagementPolicy>(policy);
    if (!managementPolicy || !managementPolicy->isUserInteracting()) {
        VYN_LOG_WARNING(kLogger) << "Invalid certificate management policy not interacting with the cache";
        return Decision::UNKNOWN;
    }
    const CertificateCacheAccessor accessor(fingerprintOf(certificateData), statuses, std::move(managementPolicy));
    const Decision decision = accessor.buildDecisionFromCache();
    VYN_LOG_DEBUG(kLogger) << "Cert Acceptance decision: " << decision;
    return decision;
}

Decision CertVerificationFailureManager::canBeAccepted(const std::shared_ptr<CertificateData>& certificateData,
                                                       const std::string& referenceIdentifier,
                                                       const std::string& identifierToDisplay,
                                                       std::set<CertStatus::Status>& statuses,
                                                       const std::shared_ptr<InvalidCertManagementPolicy>& policy,
                                                       const CertificateCacheAccessor& accessor) {
    VYN_LOG_DEBUG(kLogger) << "About to check if the Invalid Cert can be accepted.";
    common::Policy::EnforcingResult enforced;
    const auto userPolicy = policy->isUserInteracting()
                                ? std::dynamic_pointer_cast<UserInteractingInvalidCertManagementPolicy>(policy)
                                : nullptr;
    if (!userPolicy) {
        VYN_LOG_DEBUG(kLogger) << "About to enforce InvalidCertManagementPolicy.";
        enforced = policy->enforce(statuses, certificateData);
        VYN_LOG_DEBUG(kLogger) << "InvalidCertManagementPolicy enforced with result: " << enforced;
    } else {
        std::string commonName = certificateData ? certificateData->getCommonName() : std::string();
        if (commonName.empty()) {
            VYN_LOG_WARNING(kLogger) << "The certificate common name is empty, replacing with Unknown.";
            commonName = "Unknown";
        }
        std::vector<std::string> chain =
            certificateData ? certificateData->getCertificateChain() : std::vector<std::string>();
        std::string leaf;
        if (chain.empty()) {
            VYN_LOG_WARNING(kLogger) << "The certificate data PEM list is empty.";
        } else {
            leaf = std::move(chain.front());
            chain.erase(chain.begin());
        }
        VYN_LOG_DEBUG(kLogger) << "About to enforce UserInteractingInvalidCertManagementPolicy.";
        enforced = userPolicy->enforce(statuses, commonName, referenceIdentifier, identifierToDisplay,
                                       fingerprintOf(certificateData), leaf, chain, accessor);
        VYN_LOG_DEBUG(kLogger) << "UserInteractingInvalidCertManagementPolicy enforced with result: " << enforced;
    }
    return managePolicyEnforcementResult(enforced, statuses);
}

Decision CertVerificationFailureManager::managePolicyEnforcementResult(common::Policy::EnforcingResult result,
                                                                       const std::set<CertStatus::Status>& statuses) {
    if (result != common::Policy::PolicyEnforcingResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Invalid certificate management policy not enforced";
        return Decision::POLICY_ENFORCEMENT_ERROR;
    }
    // A revoked certificate is refused whatever the policy made of the set.
    if (statuses.contains(CertStatus::INVALID_REVOKED)) {
        return Decision::NO;
    }
    return CertStatus::representsVerificationSuccess(statuses) ? Decision::YES : Decision::NO;
}

}  // namespace vyn::cert
