#pragma once

#include <memory>

#include "vyn/common/DefaultPoliciesStoreObserver.h"
#include "vyn/common/PolicySet.h"

namespace vyn::common {

/// Copies the default policies into `target`, a later default replacing the target's policy of its nature. Takes the
/// defaults' lock, then the target's; nothing holds a set's lock while it reads the defaults.
void addDefaultPoliciesTo(PolicySet& target);

/// The store's set of defaults, for a set that is built from it.
const PolicySet& defaultPolicies();

/// DefaultPoliciesStore::registerForDefaultPoliciesChanges for an observer that its owner has just made and nobody has
/// registered yet, so that the look-up for an earlier registration is skipped.
void registerNewDefaultPoliciesObserver(std::weak_ptr<DefaultPoliciesStoreObserver> observer);

}  // namespace vyn::common
