/*
 * Settles what becomes of an invalid certificate by asking or telling the user, or by a list of
 * accepted status changes. enforce() checks that it can run, leaves valid and revoked status sets
 * as they are, then calls the notification manager and may replace the caller's set with VALID.
 * The verdict travels in that set, while the returned result says whether the policy could be
 * applied. enforceWithoutUserInteraction() is the silent path: it compares old and new statuses
 * against transitions that a builder collected before the policy was made.
 */
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"

#include <stdexcept>

#include "platform/logger/Log.h"
#include "vyn/cert/InvalidCertNotificationManager.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

using UserPolicy = UserInteractingInvalidCertManagementPolicy;
using Value = InvalidCertManagementPolicy::PolicyValue;
using Decision = InvalidCertNotificationManager::PromptDecision::Decision;

// Keep this list in step with the switch in enforce(): a value added here without a case there
// passes verifyEnforceability() and then ends in ENFORCING_FAILURE.
bool isUserFacing(Value::Value value) {
    return value == Value::PROMPT_USER || value == Value::NOTIFY_USER_AND_SUCCEED ||
           value == Value::NOTIFY_USER_AND_FAIL;
}

void logUnmanaged(Value::Value value) {
    VYN_LOG_WARNING(kLogger) << "Unable to enforce this " << static_cast<std::uint32_t>(value)
                             << " InvalidCertManagementPolicy, unmanaged policy";
}

void logRevoked() {
    VYN_LOG_WARNING(kLogger) << "Invalid certificate management policy enforcement does not manage failures "
                                "reporting INVALID_REVOKED error";
}

/// Applies the user's answer to the status set; false when the answer is none the policy can apply.
bool manageUserDecision(Decision decision, std::set<CertStatus::Status>& statuses) {
    // Accepting replaces the whole set, so the error statuses are gone afterwards. DENY also
    // returns true, because the answer was applied: the untouched set is what keeps the
    // certificate invalid.
    switch (decision) {
        case Decision::ACCEPT_FOR_SESSION:
            statuses = {CertStatus::VALID};
            return true;
        case Decision::DENY:
            return true;
        default:
            VYN_LOG_WARNING(kLogger) << "Unable to manage user decision " << decision;
            return false;
    }
}
}  // namespace

UserPolicy::UserInteractingInvalidCertManagementPolicy(PolicyValue::Value value, FailureClass failureClass,
                                                       bool prompting, Transitions acceptedTransitions)
    : InvalidCertManagementPolicy(value, true, failureClass),
      prompting_(prompting),
      acceptedTransitions_(std::move(acceptedTransitions)) {}

// Two policies with the same value still differ when their transitions do, since they would answer
// differently without the user. dynamic_cast gives null for another policy class, which the null
// test below turns into false.
bool UserPolicy::equals(const common::Policy& other) const {
    if (!InvalidCertManagementPolicy::equals(other)) {
        return false;
    }
    const auto* same = dynamic_cast<const UserPolicy*>(&other);
    return same != nullptr && same->avoidable_ == avoidable_ && same->prompting_ == prompting_ &&
           same->acceptedTransitions_ == acceptedTransitions_;
}

// None of the arguments matter here. The answer rests on the policy value and on whether the
// notification manager is initialized, so it can change from one call to the next.
bool UserPolicy::verifyEnforceability(std::set<CertStatus::Status>& /*statuses*/, const std::string& /*commonName*/,
                                      const std::string& /*referenceIdentifier*/,
                                      const std::string& /*identifierToDisplay*/, const std::string& /*fingerprint*/,
                                      const std::string& /*leafCertificate*/,
                                      const std::vector<std::string>& /*certificateChain*/) const {
    if (!isUserFacing(getValue())) {
        logUnmanaged(getValue());
        return false;
    }
    return InvalidCertNotificationManager::getInstance()->isInitialized();
}

common::Policy::EnforcingResult UserPolicy::enforce(
    std::set<CertStatus::Status>& statuses, const std::string& commonName, const std::string& referenceIdentifier,
    const std::string& identifierToDisplay, const std::string& fingerprint, const std::string& leafCertificate,
    const std::vector<std::string>& certificateChain, const CertificateCacheAccessor& accessor) const {
    // This runs before the status set is looked at, so even a set that is already valid yields
    // NOT_ENFORCEABLE while the manager is not initialized.
    if (!verifyEnforceability(statuses, commonName, referenceIdentifier, identifierToDisplay, fingerprint,
                              leafCertificate, certificateChain)) {
        VYN_LOG_WARNING(kLogger) << "The policy can't be enforced.";
        return PolicyEnforcingResult::NOT_ENFORCEABLE;
    }
    if (CertStatus::representsVerificationSuccess(statuses)) {
        return PolicyEnforcingResult::SUCCESS;
    }
    // A revoked certificate is never put to the user, whatever other statuses stand beside it. The
    // set stays as it was, so SUCCESS here goes with a certificate that is still invalid.
    if (statuses.contains(CertStatus::INVALID_REVOKED)) {
        logRevoked();
        return PolicyEnforcingResult::SUCCESS;
    }
    // Only logic_error is turned into a result; other exceptions reach the caller. VALID is
    // written after the manager call has returned, so a throw from that call cannot leave the
    // certificate accepted by this method.
    try {
        const auto manager = InvalidCertNotificationManager::getInstance();
        switch (getValue()) {
            case PolicyValue::PROMPT_USER: {
                const Decision decision =
                    manager->promptUserForAction(commonName, referenceIdentifier, identifierToDisplay, statuses,
                                                 fingerprint, leafCertificate, certificateChain, accessor);
                // False means an answer other than ACCEPT_FOR_SESSION or DENY. The set has not
                // been changed then, and the caller gets ENFORCING_FAILURE instead of a verdict.
                if (manageUserDecision(decision, statuses)) {
                    return PolicyEnforcingResult::SUCCESS;
                }
                VYN_LOG_WARNING(kLogger) << "Unable to enforce user decision. Policy enforcement failed.";
                return PolicyEnforcingResult::ENFORCING_FAILURE;
            }
            // The warning comes before the set is overwritten, because the manager is handed the
            // statuses that explain the problem. The other way round it would be given VALID.
            case PolicyValue::NOTIFY_USER_AND_SUCCEED:
                manager->displayCertWarning(commonName, referenceIdentifier, identifierToDisplay, statuses, fingerprint,
                                            leafCertificate, certificateChain, true, accessor);
                statuses = {CertStatus::VALID};
                return PolicyEnforcingResult::SUCCESS;
            // The set is left alone, so the certificate stays invalid. The bool handed to the
            // manager is false here and true in the succeeding case, in line with the outcome.
            case PolicyValue::NOTIFY_USER_AND_FAIL:
                manager->displayCertWarning(commonName, referenceIdentifier, identifierToDisplay, statuses, fingerprint,
                                            leafCertificate, certificateChain, false, accessor);
                return PolicyEnforcingResult::SUCCESS;
            default:
                break;
        }
    } catch (const std::logic_error& error) {
        VYN_LOG_ERROR(kLogger) << "Unable to enforce the policy, received a logic_error from "
                                  "InvalidCertNotificationManager: "
                               << error.what();
        return PolicyEnforcingResult::ENFORCING_FAILURE;
    }
    logUnmanaged(getValue());
    VYN_LOG_WARNING(kLogger) << "Fail to enforce this " << static_cast<std::uint32_t>(getValue())
                             << " InvalidCertManagementPolicy.";
    return PolicyEnforcingResult::ENFORCING_FAILURE;
}

// Both sets serve the log line alone; the result is the policy's own avoidable_ flag.
bool UserPolicy::verifyEnforceabilityWithoutUserInteraction(const std::set<CertStatus::Status>& oldStatuses,
                                                            const std::set<CertStatus::Status>& newStatuses) const {
    VYN_LOG_DEBUG(kLogger) << "About to verify enforceability without user interaction- old status:" << oldStatuses
                           << " and new status:" << newStatuses;
    return avoidable_;
}

// `accepted` is written only on the paths that return SUCCESS. After NOT_ENFORCEABLE it still
// holds what the caller put there.
common::Policy::EnforcingResult UserPolicy::enforceWithoutUserInteraction(
    const std::set<CertStatus::Status>& oldStatuses, const std::set<CertStatus::Status>& newStatuses,
    bool& accepted) const {
    if (!verifyEnforceabilityWithoutUserInteraction(oldStatuses, newStatuses)) {
        VYN_LOG_WARNING(kLogger) << "Policy is not enforceable.";
        return PolicyEnforcingResult::NOT_ENFORCEABLE;
    }
    // Tested ahead of the transitions, so a registered transition to INVALID_REVOKED has no
    // effect. A revoked status in the old set alone does not stop the evaluation.
    if (newStatuses.contains(CertStatus::INVALID_REVOKED)) {
        logRevoked();
        accepted = false;
        return PolicyEnforcingResult::SUCCESS;
    }
    accepted = evaluateTransition(oldStatuses, newStatuses);
    return PolicyEnforcingResult::SUCCESS;
}

// Gathers the targets of all old statuses into one set, then demands that each new status is in
// it. With the single transition A to B and old {A}, new {B} is accepted, while new {B, C} is
// refused because nothing leads to C.
bool UserPolicy::evaluateTransition(const std::set<CertStatus::Status>& oldStatuses,
                                    const std::set<CertStatus::Status>& newStatuses) const {
    VYN_LOG_DEBUG(kLogger) << "About to evaluate transition with old status:" << oldStatuses
                           << " and new status:" << newStatuses << ".";
    std::set<CertStatus::Status> permitted;
    for (const auto status : oldStatuses) {
        // An old status without an entry adds nothing and is no failure in itself. find() is
        // needed because operator[] cannot be used on a const map.
        if (const auto entry = acceptedTransitions_.find(status); entry != acceptedTransitions_.end()) {
            permitted.insert(entry->second.begin(), entry->second.end());
        }
    }
    for (const auto status : newStatuses) {
        if (!permitted.contains(status)) {
            return false;
        }
    }
    return true;
}

// The builders.

using Builder = UserPolicy::AvoidableUserInteractingInvalidCertManagementPolicyBuilder;

// The constructor takes the transitions by value, so the policy owns its copy. Later
// acceptTransaction() calls on the builder do not alter a policy already built.
std::shared_ptr<common::Policy> Builder::buildPolicy(PolicyValue::Value value, FailureClass failureClass) {
    return std::make_shared<UserPolicy>(value, failureClass, prompting_, acceptedTransitions_);
}

// Transitions have a direction: A to B does not permit B to A. Several targets may be added for
// one status, and repeating a pair changes nothing because the targets form a set.
Builder& Builder::acceptTransaction(CertStatus::Status from, CertStatus::Status to) {
    if (from != to) {
        acceptedTransitions_[from].insert(to);
    }
    return *this;
}

UserPolicy::PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder::
    PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder()
    : Builder(true) {}

std::shared_ptr<common::Policy>
UserPolicy::PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder::build() {
    return buildPolicy(PolicyValue::PROMPT_USER, PolicyFailureClass::HARD_FAILURE);
}

UserPolicy::NotifyingSucceedingAvoidableUserInteractingInvalidCertManagementPolicyBuilder::
    NotifyingSucceedingAvoidableUserInteractingInvalidCertManagementPolicyBuilder()
    : Builder(false) {}

// enforce() on the built policy warns the user and then marks the certificate VALID without
// waiting for a choice.
std::shared_ptr<common::Policy>
UserPolicy::NotifyingSucceedingAvoidableUserInteractingInvalidCertManagementPolicyBuilder::build() {
    return buildPolicy(PolicyValue::NOTIFY_USER_AND_SUCCEED, PolicyFailureClass::HARD_FAILURE);
}

UserPolicy::NotifyingFailingAvoidableUserInteractingInvalidCertManagementPolicyBuilder::
    NotifyingFailingAvoidableUserInteractingInvalidCertManagementPolicyBuilder()
    : Builder(false) {}

// enforce() on the built policy warns the user and leaves the error statuses in place.
std::shared_ptr<common::Policy>
UserPolicy::NotifyingFailingAvoidableUserInteractingInvalidCertManagementPolicyBuilder::build() {
    return buildPolicy(PolicyValue::NOTIFY_USER_AND_FAIL, PolicyFailureClass::HARD_FAILURE);
}

}  // namespace vyn::cert
