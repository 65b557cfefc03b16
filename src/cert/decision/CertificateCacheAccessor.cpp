/*
 * Answers from the certificate validity caches, found by fingerprint, whether a certificate may be
 * accepted without asking the user again, and records new decisions there. buildDecisionFromCache
 * looks for an earlier rejection, then for an earlier acceptance; both lookups end in
 * hasBeenAlreadyDecided, which compares the cached failures with the present ones and lets the
 * policy judge any difference. An acceptance changes statuses_ to {VALID}, even though the methods
 * are const. The update methods store statuses_ as it stands, so they have to run while it still
 * holds the failures.
 */
#include "vyn/cert/CertificateCacheAccessor.h"

#include <algorithm>

#include "platform/logger/Log.h"
#include "vyn/cert/CertificateValidityCache.h"
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.common");

using Decision = CertAcceptanceDecision::Decision;

// True when each current status is already among the cached ones. With cached {a, b} and current
// {a} it holds; with cached {a} and current {a, b} it does not, since b was never decided on. An
// empty cached set counts as no entry, because std::includes alone would report that it covers an
// empty current set. Both sets are sorted by the same order, which std::includes needs.
bool covers(const std::set<CertStatus::Status>& cached, const std::set<CertStatus::Status>& current) {
    return !cached.empty() && std::includes(cached.begin(), cached.end(), current.begin(), current.end());
}
}  // namespace

CertificateCacheAccessor::CertificateCacheAccessor(const std::string& fingerprint,
                                                   std::set<CertStatus::Status>& statuses,
                                                   std::shared_ptr<InvalidCertManagementPolicy> policy)
    : fingerprint_(fingerprint), statuses_(statuses), policy_(std::move(policy)) {}

// UNKNOWN means that the caches settle nothing and the caller has to apply the policy itself. That
// is the answer at once for a policy without user interaction, and for one whose interaction is
// not avoidable, before any cache is read.
Decision CertificateCacheAccessor::buildDecisionFromCache() const {
    if (!policy_ || !policy_->isUserInteracting()) {
        VYN_LOG_DEBUG(kLogger) << "Policy does not interact with the user";
        return Decision::UNKNOWN;
    }
    const auto policy = std::dynamic_pointer_cast<UserInteractingInvalidCertManagementPolicy>(policy_);
    if (!policy || !policy->isAvoidable()) {
        VYN_LOG_DEBUG(kLogger) << "User interaction is unavoidable";
        return Decision::UNKNOWN;
    }

    // The rejected cache is asked first, so a certificate that both caches would cover is refused.
    // YES here means "was rejected" and therefore turns into NO for the caller.
    switch (hasBeenAlreadyRejectedByUser(policy)) {
        case Decision::YES:
            VYN_LOG_DEBUG(kLogger) << "Certificate cached as rejected for fingerprint [" << fingerprint_ << "]";
            return Decision::NO;
        case Decision::POLICY_ENFORCEMENT_ERROR:
            VYN_LOG_WARNING(kLogger) << "Unable to check rejected certificate cache content: "
                                     << static_cast<int>(Decision::POLICY_ENFORCEMENT_ERROR) << " Fingerprint: ["
                                     << fingerprint_ << "]";
            return Decision::POLICY_ENFORCEMENT_ERROR;
        // Not rejected before says nothing about acceptance, so the second lookup has to follow.
        default:
            break;
    }
    switch (hasBeenAlreadyAcceptedByUser(policy)) {
        case Decision::YES:
            VYN_LOG_DEBUG(kLogger) << "Certificate cached as accepted for fingerprint [" << fingerprint_ << "]";
            return Decision::YES;
        case Decision::POLICY_ENFORCEMENT_ERROR:
            VYN_LOG_WARNING(kLogger) << "Unable to check accepted certificate cache content: "
                                     << static_cast<int>(Decision::POLICY_ENFORCEMENT_ERROR) << " Fingerprint: ["
                                     << fingerprint_ << "]";
            return Decision::POLICY_ENFORCEMENT_ERROR;
        // A NO from the accepted lookup means that no earlier acceptance applies, not that the
        // certificate is refused. It becomes UNKNOWN so that the caller goes on to the policy.
        default:
            return Decision::UNKNOWN;
    }
}

Decision CertificateCacheAccessor::hasBeenAlreadyRejectedByUser(
    const std::shared_ptr<UserInteractingInvalidCertManagementPolicy>& policy) const {
    return hasBeenAlreadyDecided(Cache::REJECTED, policy);
}

Decision CertificateCacheAccessor::hasBeenAlreadyAcceptedByUser(
    const std::shared_ptr<UserInteractingInvalidCertManagementPolicy>& policy) const {
    // An earlier acceptance never covers a revocation found since: a revoked certificate fails under every policy.
    if (statuses_.contains(CertStatus::INVALID_REVOKED)) {
        VYN_LOG_DEBUG(kLogger) << "The certificate is revoked, an earlier acceptance does not apply";
        return Decision::NO;
    }
    // This cache is asked by fingerprint alone: a hit accepts the certificate whatever failures
    // statuses_ holds. The revocation test therefore has to come before it.
    if (CertificateValidityCache::findInAcceptedValidCache(fingerprint_)) {
        VYN_LOG_TRACE(kLogger) << "The certificate has been found in accepted valid cache";
        statuses_ = {CertStatus::VALID};
        return Decision::YES;
    }
    return hasBeenAlreadyDecided(Cache::ACCEPTED, policy);
}

// Shared by both caches: YES means that the earlier decision, acceptance or rejection, also holds
// for the present failures. NO means that it does not, and POLICY_ENFORCEMENT_ERROR that the
// policy could not tell.
Decision CertificateCacheAccessor::hasBeenAlreadyDecided(
    Cache cache, const std::shared_ptr<UserInteractingInvalidCertManagementPolicy>& policy) const {
    const bool accepted = cache == Cache::ACCEPTED;
    const auto cached = accepted ? CertificateValidityCache::getAcceptedInvalidCacheValue(fingerprint_)
                                 : CertificateValidityCache::getRejectedInvalidCacheValue(fingerprint_);
    // Failures that were all decided on before need no policy. A covered acceptance clears them to
    // {VALID}, while a covered rejection leaves them in place for the caller to report.
    if (covers(cached, statuses_)) {
        VYN_LOG_TRACE(kLogger) << (accepted ? "The certificate has been found in accepted invalid cache, the failure "
                                              "reason have already been accepted"
                                            : "The certificate has been found in rejected cache, the failure reason "
                                              "have already been accepted");
        if (accepted) {
            statuses_ = {CertStatus::VALID};
        }
        return Decision::YES;
    }

    VYN_LOG_TRACE(kLogger) << (accepted ? "The certificate has been found in accepted invalid cache, not all the "
                                          "failure reason have already been accepted. Enforcing invalid certificate "
                                          "management policy on the result"
                                        : "The certificate has been found in rejected cache, not all the failure "
                                          "reason have already been accepted. Enforcing invalid certificate "
                                          "management policy on the result");
    // Starts as false, so the earlier decision is carried over to the new failures only if the
    // policy says so. A certificate with no cache entry comes this way too, with an empty cached
    // set.
    bool transitionAccepted = false;
    const auto enforced = policy ? policy->enforceWithoutUserInteraction(cached, statuses_, transitionAccepted)
                                 : common::Policy::PolicyEnforcingResult::NOT_ENFORCEABLE;
    // An error leaves the cache entry as it was, unlike the refusal below, which removes it.
    if (enforced != common::Policy::PolicyEnforcingResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "UserInteractingInvalidCertManagementPolicy not enforced: " << enforced;
        return Decision::POLICY_ENFORCEMENT_ERROR;
    }
    // The earlier decision does not stretch to the present failures, so its entry is dropped from
    // the cache that was asked; the other cache is not touched.
    if (!transitionAccepted) {
        VYN_LOG_DEBUG(kLogger) << "Invalid Certificate management Policy rejected the failure reason give the cached "
                                  "ones, removing cache entry if any";
        if (accepted) {
            CertificateValidityCache::removeFromAcceptedInvalidCache(fingerprint_);
        } else {
            CertificateValidityCache::removeFromRejectedInvalidCache(fingerprint_);
        }
        return Decision::NO;
    }
    VYN_LOG_DEBUG(kLogger) << "Invalid Certificate management Policy accepted the failure reason give the cached "
                              "ones, updating the cache with those reasons";
    if (accepted) {
        // The failures have to be stored before statuses_ is overwritten. In the other order the
        // cache would record {VALID} instead of what was accepted.
        CertificateValidityCache::addAcceptedInvalidCertificate(fingerprint_, statuses_);
        statuses_ = {CertStatus::VALID};
    } else {
        CertificateValidityCache::addRejectedInvalidCertificate(fingerprint_, statuses_);
    }
    return Decision::YES;
}

void CertificateCacheAccessor::updateCacheAccepted() const {
    VYN_LOG_INFO(kLogger) << "Adding the certificate to accepted invalid certificate cache, fingerprint ["
                          << fingerprint_ << "]";
    CertificateValidityCache::addAcceptedInvalidCertificate(fingerprint_, statuses_);
}

void CertificateCacheAccessor::updateCacheRejected() const {
    VYN_LOG_INFO(kLogger) << "Adding the certificate to rejected invalid certificate cache, fingerprint ["
                          << fingerprint_ << "]";
    CertificateValidityCache::addRejectedInvalidCertificate(fingerprint_, statuses_);
}

}  // namespace vyn::cert
