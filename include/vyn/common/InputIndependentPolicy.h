#pragma once

#include "vyn/common/Policy.h"
#include "vyn/framework/Export.h"

namespace vyn::common {

/// A policy whose enforceability can be tested without an input, so that a policy set can check it up front.
/// verifyEnforceability may be asked on any thread; it answers from what is known already and starts no I/O.
class VYN_EXPORT InputIndependentPolicy : public Policy {
public:
    /// Whether the policy can be applied now.
    virtual bool verifyEnforceability() const = 0;

protected:
    explicit InputIndependentPolicy(Nature nature) : Policy(nature, true) {}
    InputIndependentPolicy(Nature nature, FailureClass failureClass) : Policy(nature, failureClass, true) {}
};

}  // namespace vyn::common
