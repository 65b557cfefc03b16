#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "vyn/common/Policy.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"

namespace vyn::common {

/// At most one policy per nature. Safe on any thread; results leave the set as copies, so callers use them without
/// its lock. An empty pointer is never stored and never handed out.
class VYN_EXPORT PolicySet {
public:
    /// The outcome of checking the input-independent policies of a set.
    struct VYN_EXPORT VerifyPoliciesResult {
        VerifyPoliciesResult() = default;
        VerifyPoliciesResult(const VerifyPoliciesResult& other);
        /// Holds both results' locks while it copies.
        VerifyPoliciesResult& operator=(const VerifyPoliciesResult& other);

        bool succeeded = false;
        /// Ordered by pointer value.
        std::set<std::shared_ptr<Policy>> failedPolicies;
        /// Held by the copies only: the fields are the owner's to read and fill.
        mutable Mutex mutex;
    };

    PolicySet() = default;
    PolicySet(const PolicySet&) = delete;
    PolicySet& operator=(const PolicySet&) = delete;

    /// Stores the policy under its nature, replacing whatever that nature held. An empty pointer changes nothing.
    void addPolicy(std::shared_ptr<Policy> policy);
    /// addPolicy for each element, in the set's order.
    void addAll(const std::set<std::shared_ptr<Policy>>& policies);
    /// Whether a policy equal to the given one is stored.
    bool contains(const std::shared_ptr<Policy>& policy);
    /// The stored policy of that nature, or Policy::UNKNOWN_POLICY.
    std::shared_ptr<Policy> getPolicy(Policy::Nature nature) const;
    std::set<std::shared_ptr<Policy>> getAll();
    void removePolicy(Policy::Nature nature);
    void removeAll();
    /// Asks every input-independent policy whether it can be applied; the policies are asked outside the set's lock.
    VerifyPoliciesResult verifyInputIndependentPolicies();
    /// "NATURE[name], NATURE[name]" in ascending nature, for logs.
    std::string toString() const;

private:
    mutable Mutex mutex_;
    std::map<Policy::Nature, std::shared_ptr<Policy>> policies_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn::common
