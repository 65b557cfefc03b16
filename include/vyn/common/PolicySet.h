#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
    /// addAll(source.getAll()) without the copy: holds `source`'s lock, then this set's. Sets that take each other's
    /// policies this way must always do so in the same direction.
    void addAllOf(const PolicySet& source);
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
    friend class PolicyDriven;
    using Entry = std::pair<Policy::Nature, std::shared_ptr<Policy>>;

    /// A set of `first`, then `given`, then every policy of `defaults`, each replacing an earlier one of its nature.
    /// Holds only `defaults`' lock: nobody else sees a set while it is built.
    PolicySet(const std::shared_ptr<Policy>& first, const std::set<std::shared_ptr<Policy>>& given,
              const PolicySet& defaults);
    /// As above with nothing given: the slots are taken from `defaults` as a whole, `first` filling its nature's
    /// slot only where `defaults` leave it empty. Every policy-driven object that is given no policies (one of
    /// them is built for each request) is built this way.
    PolicySet(const std::shared_ptr<Policy>& first, const PolicySet& defaults);
    /// What getPolicy answers for each of the `count` natures, into `policies`, under one hold of the lock; the
    /// look-ups are logged one after the other.
    void getPolicies(const Policy::Nature* natures, std::size_t count, std::shared_ptr<Policy>* policies) const;
    /// getPolicy's answer and its debug line, for a caller that holds the lock.
    const std::shared_ptr<Policy>& lookUp(Policy::Nature nature) const VYN_REQUIRES(mutex_);

    /// The natures that the library names, UNKNOWN included, have a slot each: a look-up is an index, and a set
    /// holds them without a block of its own. Any other nature, which only a host's own policy can have, is kept in
    /// `others_`, in ascending nature.
    static constexpr std::size_t kNamedNatures = Policy::PolicyNature::UNKNOWN + 1;

    /// The slot of a named nature; null for any other.
    std::shared_ptr<Policy>* slot(Policy::Nature nature) VYN_REQUIRES(mutex_);
    const std::shared_ptr<Policy>* find(Policy::Nature nature) const VYN_REQUIRES(mutex_);
    void store(std::shared_ptr<Policy> policy) VYN_REQUIRES(mutex_);
    /// Stores every policy of `source`.
    void copyFrom(const PolicySet& source) VYN_REQUIRES(mutex_, source.mutex_);
    /// Calls `visit` with each stored policy, in ascending nature.
    template <class Visit>
    void forEach(Visit visit) const VYN_REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::array<std::shared_ptr<Policy>, kNamedNatures> named_ VYN_GUARDED_BY(mutex_);
    std::vector<Entry> others_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn::common
