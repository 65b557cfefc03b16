#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <set>

#include "vyn/common/DefaultPoliciesStoreObserver.h"
#include "vyn/common/Policy.h"
#include "vyn/common/PolicySet.h"
#include "vyn/framework/Export.h"

namespace vyn::common {

/// Base of the objects that obey policies. An object holds one policy per nature: it starts with
/// FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY, then the policies it was given, then the store's defaults,
/// a later policy of a nature replacing an earlier one. Its policies may be read and changed from any thread.
///
/// An object follows later changes of the defaults only if it was built to follow them and an owner registered it
/// with DefaultPoliciesStore; construction does not register it.
class VYN_EXPORT PolicyDriven : public DefaultPoliciesStoreObserver {
public:
    ~PolicyDriven() override = default;

    /// Copies the store's defaults in, when the object follows them. Policies the store does not hold stay.
    void onDefaultPoliciesStoreUpdate() override;
    /// Replaces the policy of the same nature.
    virtual void addPolicy(std::shared_ptr<Policy> policy);
    virtual void removePolicy(Policy::Nature nature);
    /// The object's policy of that nature, or Policy::UNKNOWN_POLICY.
    virtual std::shared_ptr<Policy> getPolicy(Policy::Nature nature);
    std::set<std::shared_ptr<Policy>> getAllPolicies();
    virtual PolicySet::VerifyPoliciesResult verifyPolicies();

protected:
    explicit PolicyDriven(bool followsDefaultPolicies);
    PolicyDriven(const std::set<std::shared_ptr<Policy>>& policies, bool followsDefaultPolicies);
    /// Starts with the policies that `model` holds now, instead of the store's defaults.
    PolicyDriven(const PolicyDriven& model, bool followsDefaultPolicies);

    /// Leaves the object with IGNORE_SOFT_FAILURE_POLICY alone; the store's defaults are not taken again.
    virtual void resetForTesting();

    /// Whether the object's failure-management policy lets it go on when `failedPolicy` fails to apply.
    bool policyFailureCanBeIgnored(const Policy& failedPolicy);
    /// As above; an empty pointer cannot be ignored.
    bool policyFailureCanBeIgnored(const std::shared_ptr<Policy>& failedPolicy);
    /// As above, with the object's failure-management policy as the caller read it.
    bool policyFailureCanBeIgnored(const Policy& failedPolicy, const std::shared_ptr<Policy>& failureManagement);

    /// What getPolicy answers for each of `natures`, read under one hold of the set's lock, for an object that does
    /// not override getPolicy. The set logs the look-ups one after the other at debug level, so that a caller whose
    /// own debug lines come between them asks one by one while debug logging is on.
    template <std::size_t N>
    std::array<std::shared_ptr<Policy>, N> getPolicies(const std::array<Policy::Nature, N>& natures) const {
        std::array<std::shared_ptr<Policy>, N> policies;
        policySet_.getPolicies(natures.data(), N, policies.data());
        return policies;
    }

private:
    PolicySet policySet_;
    const bool followsDefaultPolicies_;
};

}  // namespace vyn::common
