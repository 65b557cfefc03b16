#pragma once

#include "vyn/framework/Export.h"

namespace vyn::common {

/// Told when a default policy changes. Called on the thread that changed the store, with none of the store's locks
/// held, so an observer may call back into the store.
class VYN_EXPORT DefaultPoliciesStoreObserver {
public:
    virtual ~DefaultPoliciesStoreObserver() = default;
    virtual void onDefaultPoliciesStoreUpdate() = 0;
};

}  // namespace vyn::common
