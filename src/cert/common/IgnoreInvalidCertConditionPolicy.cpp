/*
 * Defines policies that remove chosen failure statuses from a certificate's verification result,
 * so that the rest decides. A policy is a fixed set of flags and a name; merge() and stripOut()
 * never alter one but return an existing policy or a new one. The predefined policies live in
 * static storage that is filled early at startup and is reached through constant references in the
 * class. Equality goes by the flags and the base class, not by the name.
 */
#include "vyn/cert/IgnoreInvalidCertConditionPolicy.h"

#include <utility>

#include "common/policy/PolicyConstant.h"
#include "platform/logger/Log.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

using common::PolicyConstant;
using S = CertStatus;

VYN_POLICY_CONSTANT_STORAGE PolicyConstant gDoNotIgnore{nullptr};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gIgnoreRevocationInfoUnavailable{nullptr};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gIgnoreWrongKeyUsage{nullptr};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gIgnoreWeakKey{nullptr};

/// The constants need their shared-from-this link, which only create() gives, so they are made here, right after
/// their storage and still ahead of every ordinary initialiser.
struct ConstantsMaker {
    // noexcept because this runs before main, where nobody could catch an exception; a failed
    // allocation ends the process.
    ConstantsMaker() noexcept;
};
}  // namespace

ConstantsMaker::ConstantsMaker() noexcept {
    // No flag is set, so the policy removes nothing. It is also what stripOut() returns when a
    // policy is stripped of its equal.
    gDoNotIgnore.policy = IgnoreInvalidCertConditionPolicy::create({.name = "DO_NOT_IGNORE_FALURE_CONDITIONS"});
    gIgnoreRevocationInfoUnavailable.policy =
        IgnoreInvalidCertConditionPolicy::create({.ignoreNoRevocationCheck = true,
                                                  .ignoreRevocationOffline = true,
                                                  .ignoreRevocationStatusUnknown = true,
                                                  .name = "IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS"});
    gIgnoreWrongKeyUsage.policy = IgnoreInvalidCertConditionPolicy::create(
        {.ignoreWrongUsage = true, .name = "IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY"});
    gIgnoreWeakKey.policy =
        IgnoreInvalidCertConditionPolicy::create({.ignoreWeakKey = true, .name = "IGNORE_WEAK_KEY_ERRORS_POLICY"});
}

namespace {
// Lower priorities run first, and initialisers without one run after the numbered ones. This keeps
// ordinary static objects that use the policies from finding them empty.
__attribute__((init_priority(1001))) ConstantsMaker gConstantsMaker;
}  // namespace

// The references are bound at compile time to storage that ConstantsMaker fills later. A reader
// goes through to the storage itself and sees the policy once it is made, whereas a copied pointer
// would have to wait for that moment.
constinit const std::shared_ptr<common::Policy>&
    IgnoreInvalidCertConditionPolicy::DO_NOT_IGNORE_FALURE_CONDITIONS_POLICY = gDoNotIgnore.policy;
constinit const std::shared_ptr<common::Policy>&
    IgnoreInvalidCertConditionPolicy::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY =
        gIgnoreRevocationInfoUnavailable.policy;
constinit const std::shared_ptr<common::Policy>&
    IgnoreInvalidCertConditionPolicy::IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY = gIgnoreWrongKeyUsage.policy;
constinit const std::shared_ptr<common::Policy>& IgnoreInvalidCertConditionPolicy::IGNORE_WEAK_KEY_ERRORS_POLICY =
    gIgnoreWeakKey.policy;

IgnoreInvalidCertConditionPolicy::IgnoreInvalidCertConditionPolicy(IgnoredConditions conditions)
    : InputIndependentPolicy(PolicyNature::IGNORE_INVALID_CERT_CONDITION, PolicyFailureClass::HARD_FAILURE),
      conditions_(std::move(conditions)) {}

// Owning the object through a shared_ptr from the start is what makes shared_from_this() work;
// merge() and stripOut() rely on it when they return the policy itself.
std::shared_ptr<common::Policy> IgnoreInvalidCertConditionPolicy::create(IgnoredConditions conditions) {
    return std::shared_ptr<IgnoreInvalidCertConditionPolicy>(
        new IgnoreInvalidCertConditionPolicy(std::move(conditions)));
}

// Leaves out the name, so a merged policy can equal a predefined one. A new flag must be added
// here, in merge(), in stripOut() and in removeIgnoredStatuses().
bool IgnoreInvalidCertConditionPolicy::sameFlags(const IgnoreInvalidCertConditionPolicy& other) const {
    const IgnoredConditions& a = conditions_;
    const IgnoredConditions& b = other.conditions_;
    return a.ignoreNoRevocationCheck == b.ignoreNoRevocationCheck &&
           a.ignoreRevocationOffline == b.ignoreRevocationOffline &&
           a.ignoreRevocationStatusUnknown == b.ignoreRevocationStatusUnknown &&
           a.ignoreWrongUsage == b.ignoreWrongUsage && a.ignoreWeakKey == b.ignoreWeakKey;
}

bool IgnoreInvalidCertConditionPolicy::equals(const common::Policy& other) const {
    // Gives null for a policy of another class, which then counts as unequal.
    const auto* same = dynamic_cast<const IgnoreInvalidCertConditionPolicy*>(&other);
    return same != nullptr && Policy::equals(other) && sameFlags(*same);
}

std::string IgnoreInvalidCertConditionPolicy::getName() const {
    return conditions_.name;
}

namespace {
void removeIgnoredStatuses(const IgnoredConditions& conditions, std::set<CertStatus::Status>& statuses) {
    const std::pair<bool, S::Status> ignored[] = {
        {conditions.ignoreNoRevocationCheck, S::NO_REVOCATION_CHECK},
        {conditions.ignoreRevocationOffline, S::REVOCATION_OFFLINE},
        {conditions.ignoreRevocationStatusUnknown, S::REVOCATION_STATUS_UNKNOWN},
        {conditions.ignoreWrongUsage, S::WRONG_USAGE},
        {conditions.ignoreWeakKey, S::WEAK_KEY},
    };
    unsigned removed = 0;
    for (const auto& [ignore, status] : ignored) {
        if (ignore) {
            // erase() returns 1 if the status was there and 0 if not, so this counts what was
            // really removed. With the revocation policy, {REVOCATION_OFFLINE, WEAK_KEY} becomes
            // {WEAK_KEY} and the count is 1, although three flags are set.
            removed += static_cast<unsigned>(statuses.erase(status));
        }
    }
    if (removed != 0) {
        VYN_LOG_DEBUG(kLogger) << "Ignored statuses have been removed from the verification status. Removed statuses: "
                               << removed;
    } else {
        VYN_LOG_DEBUG(kLogger) << "No statuses have been removed from the verification status.";
    }
}
}  // namespace

// Changes the caller's set in place and succeeds whether or not anything was removed. If the set
// ends up empty it stays so; no success status is put in, and the caller must treat empty as
// nothing left to object to.
common::Policy::EnforcingResult IgnoreInvalidCertConditionPolicy::enforce(
    std::set<CertStatus::Status>& statuses) const {
    removeIgnoredStatuses(conditions_, statuses);
    VYN_LOG_DEBUG(kLogger) << "Policy enforced";
    return PolicyEnforcingResult::SUCCESS;
}

// Combines the flags of both, so the result ignores whatever either one ignores. The revocation
// and weak key policies together give four flags and a name joined with " merge ".
std::shared_ptr<common::Policy> IgnoreInvalidCertConditionPolicy::merge(
    const std::shared_ptr<IgnoreInvalidCertConditionPolicy>& other) {
    // Merging with nothing (a policy that was not one of these, say) ignores what this one ignores, as stripping
    // nothing out does; an empty answer would reach the host as a policy it cannot use.
    if (!other) {
        return shared_from_this();
    }
    if (equals(*other)) {
        return other;
    }
    const IgnoredConditions& a = conditions_;
    const IgnoredConditions& b = other->conditions_;
    // These initialisers go by position and must follow the declared order of the fields; two
    // flags swapped by mistake would still compile.
    auto candidate = create(
        {a.ignoreNoRevocationCheck || b.ignoreNoRevocationCheck, a.ignoreRevocationOffline || b.ignoreRevocationOffline,
         a.ignoreRevocationStatusUnknown || b.ignoreRevocationStatusUnknown, a.ignoreWrongUsage || b.ignoreWrongUsage,
         a.ignoreWeakKey || b.ignoreWeakKey, a.name + " merge " + b.name});
    // If the other policy adds nothing, this one is returned, which avoids a duplicate and keeps
    // names from growing with each merge. The next check does the same the other way round.
    if (equals(*candidate)) {
        return shared_from_this();
    }
    if (other->equals(*candidate)) {
        return other;
    }
    return candidate;
}

// Keeps the flags that are set here and not in `other`. Revocation plus weak key, stripped of weak
// key, leaves the three revocation flags.
std::shared_ptr<common::Policy> IgnoreInvalidCertConditionPolicy::stripOut(
    const std::shared_ptr<IgnoreInvalidCertConditionPolicy>& other) {
    if (!other) {
        return shared_from_this();
    }
    if (equals(*other)) {
        return DO_NOT_IGNORE_FALURE_CONDITIONS_POLICY;
    }
    const IgnoredConditions& a = conditions_;
    const IgnoredConditions& b = other->conditions_;
    auto candidate = create({a.ignoreNoRevocationCheck && !b.ignoreNoRevocationCheck,
                             a.ignoreRevocationOffline && !b.ignoreRevocationOffline,
                             a.ignoreRevocationStatusUnknown && !b.ignoreRevocationStatusUnknown,
                             a.ignoreWrongUsage && !b.ignoreWrongUsage, a.ignoreWeakKey && !b.ignoreWeakKey,
                             a.name + " stripOut " + b.name});
    // Nothing in common, so nothing was taken away and this policy is returned with its name
    // unchanged.
    if (equals(*candidate)) {
        return shared_from_this();
    }
    // If `other` has all the flags of this policy and more, the result is a new policy with no
    // flags set, not the predefined constant; compare with equals(), not by pointer.
    return candidate;
}

}  // namespace vyn::cert
