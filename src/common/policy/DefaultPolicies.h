#pragma once

#include <cstdint>
#include <memory>

#include "vyn/common/DefaultPoliciesStoreObserver.h"
#include "vyn/common/PolicySet.h"

namespace vyn::common {

/// Copies the default policies into `target`, a later default replacing the target's policy of its nature. Takes the
/// defaults' lock, then the target's; nothing holds a set's lock while it reads the defaults.
void addDefaultPoliciesTo(PolicySet& target);

/// The store's set of defaults, for a set that is built from it.
const PolicySet& defaultPolicies();

/// How many times the store has dropped defaults (removePolicy, reset). An object that took the defaults and has
/// followed them since holds what the store holds now, and also what the store dropped meanwhile: while this count
/// stays, it holds exactly what a copy of the store made now would.
std::uint64_t defaultPoliciesDropCount();

/// DefaultPoliciesStore::registerForDefaultPoliciesChanges for an observer that its owner has just made and nobody has
/// registered yet, so that the look-up for an earlier registration is skipped.
void registerNewDefaultPoliciesObserver(std::weak_ptr<DefaultPoliciesStoreObserver> observer);

}  // namespace vyn::common
