#pragma once

#include <memory>
#include <set>

#include "vyn/common/DefaultPoliciesStoreObserver.h"
#include "vyn/common/Policy.h"
#include "vyn/framework/Export.h"

namespace vyn::common {

/// The process-wide default policies, which every policy-driven object takes when it is built, and which registered
/// observers take again whenever a default changes. Safe on any thread; the store lives until the process ends.
///
/// Observers are held weakly: one that dies is skipped, and its entry is dropped at the next notification.
class VYN_EXPORT DefaultPoliciesStore {
public:
    DefaultPoliciesStore() = delete;

    /// Makes the policy the default of its nature and notifies the observers on this thread, unless an equal policy
    /// is already the default.
    static void setPolicy(std::shared_ptr<Policy> policy);
    /// Drops the default of that nature; notifies nobody.
    static void removePolicy(Policy::Nature nature);
    /// Drops every default and forgets every observer; notifies nobody.
    static void reset();
    /// The default of that nature, or Policy::UNKNOWN_POLICY.
    static std::shared_ptr<Policy> getPolicy(Policy::Nature nature);
    static std::set<std::shared_ptr<Policy>> getAllPolicies();

    /// Registering the same observer again changes nothing.
    static void registerForDefaultPoliciesChanges(std::weak_ptr<DefaultPoliciesStoreObserver> observer);
    static void unregister(const std::weak_ptr<DefaultPoliciesStoreObserver>& observer);
    /// The registered observers, those that died since the last notification included.
    static unsigned int getNumObservers();

private:
    static void notifyObservers();
};

}  // namespace vyn::common
