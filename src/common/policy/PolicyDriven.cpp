#include "vyn/common/PolicyDriven.h"

#include <utility>

#include "common/policy/DefaultPolicies.h"
#include "common/policy/PolicyCast.h"
#include "platform/logger/Log.h"
#include "vyn/common/FailureManagementPolicy.h"

namespace vyn::common {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.common.PolicyDriven");

/// The failure-management policy's verdict on `failedPolicy`, with its log lines.
bool judgeFailure(const Policy& failedPolicy, const std::shared_ptr<Policy>& policy) {
    if (policy->getNature() == Policy::PolicyNature::UNKNOWN) {
        VYN_LOG_WARNING(kLogger) << "FailureManagementPolicy policy not available, the failure can't be ignored";
        return false;
    }
    bool canBeIgnored = false;
    const auto* failureManagement = policyAs<FailureManagementPolicy>(policy.get());
    if (failureManagement == nullptr ||
        failureManagement->enforce(failedPolicy, canBeIgnored) != Policy::PolicyEnforcingResult::SUCCESS) {
        canBeIgnored = false;
    }
    VYN_LOG_DEBUG(kLogger) << "The policy failure can" << (canBeIgnored ? "" : "not") << " be ignored";
    return canBeIgnored;
}

}  // namespace

PolicyDriven::PolicyDriven(bool followsDefaultPolicies)
    : policySet_(FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY, defaultPolicies()),
      followsDefaultPolicies_(followsDefaultPolicies) {
    VYN_LOG_DEBUG(kLogger) << "PolicySet : " << policySet_.toString();
}

PolicyDriven::PolicyDriven(const PolicyDriven& model, bool followsDefaultPolicies)
    : policySet_(FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY, model.policySet_),
      followsDefaultPolicies_(followsDefaultPolicies) {
    VYN_LOG_DEBUG(kLogger) << "PolicySet : " << policySet_.toString();
}

// The store's defaults win over the policies given, where both name a nature.
PolicyDriven::PolicyDriven(const std::set<std::shared_ptr<Policy>>& policies, bool followsDefaultPolicies)
    : policySet_(FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY, policies, defaultPolicies()),
      followsDefaultPolicies_(followsDefaultPolicies) {
    VYN_LOG_DEBUG(kLogger) << "PolicySet : " << policySet_.toString();
}

void PolicyDriven::onDefaultPoliciesStoreUpdate() {
    if (!followsDefaultPolicies_) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "DefaultPolicyStore has been updated, storing all the available policies";
    addDefaultPoliciesTo(policySet_);
}

void PolicyDriven::addPolicy(std::shared_ptr<Policy> policy) {
    policySet_.addPolicy(std::move(policy));
}

void PolicyDriven::removePolicy(Policy::Nature nature) {
    VYN_LOG_DEBUG(kLogger) << "Removing policy with nature " << nature;
    policySet_.removePolicy(nature);
}

std::shared_ptr<Policy> PolicyDriven::getPolicy(Policy::Nature nature) {
    return policySet_.getPolicy(nature);
}

std::set<std::shared_ptr<Policy>> PolicyDriven::getAllPolicies() {
    return policySet_.getAll();
}

PolicySet::VerifyPoliciesResult PolicyDriven::verifyPolicies() {
    return policySet_.verifyInputIndependentPolicies();
}

void PolicyDriven::resetForTesting() {
    policySet_.removeAll();
    policySet_.addPolicy(FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY);
}

bool PolicyDriven::policyFailureCanBeIgnored(const Policy& failedPolicy) {
    VYN_LOG_DEBUG(kLogger) << "Checking if the failure of a policy can be ignored by this object";
    return judgeFailure(failedPolicy, getPolicy(Policy::PolicyNature::FAILURE_MANAGEMENT));
}

bool PolicyDriven::policyFailureCanBeIgnored(const Policy& failedPolicy,
                                             const std::shared_ptr<Policy>& failureManagement) {
    VYN_LOG_DEBUG(kLogger) << "Checking if the failure of a policy can be ignored by this object";
    return judgeFailure(failedPolicy, failureManagement);
}

bool PolicyDriven::policyFailureCanBeIgnored(const std::shared_ptr<Policy>& failedPolicy) {
    return failedPolicy && policyFailureCanBeIgnored(*failedPolicy);
}

}  // namespace vyn::common
