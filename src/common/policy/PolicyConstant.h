#pragma once

#include <memory>
#include <utility>

#include "vyn/common/Policy.h"

namespace vyn::common {

/// The storage behind an exported policy constant. The constant itself is a reference bound to it at compile time:
///
///     VYN_POLICY_CONSTANT_STORAGE PolicyConstant gNeverPolicy{std::in_place_type<ExamplePolicy>,
///                                                             ExamplePolicy::PolicyValue::NEVER};
///     constinit const std::shared_ptr<Policy>& ExamplePolicy::NEVER_POLICY = gNeverPolicy.policy;
///
/// The storage is built ahead of every ordinary static initialiser of the library, so those may use any constant
/// whichever file they sit in, and it is never destroyed, so threads still running at exit may use them too. Its
/// constructor must read no other static.
union PolicyConstant {
    // These run while the library loads, where an allocation failure cannot be handled: it ends the process.
    explicit PolicyConstant(Policy* value) noexcept : policy(value) {}
    template <class P, class... Args>
    explicit PolicyConstant(std::in_place_type_t<P> /*type*/, Args... args) noexcept
        : policy(static_cast<Policy*>(new P(args...))) {}  // NOLINT(bugprone-unhandled-exception-at-new)
    // Deliberately leaves `policy` alone: the constant outlives the exit handlers. A union's destructor cannot be
    // defaulted here, since the member's is not trivial.
    ~PolicyConstant() {}  // NOLINT(modernize-use-equals-default)
    PolicyConstant(const PolicyConstant&) = delete;
    PolicyConstant& operator=(const PolicyConstant&) = delete;

    std::shared_ptr<Policy> policy;
};

}  // namespace vyn::common

/// Runs the initialiser of a PolicyConstant before the default-priority initialisers of every file of the library.
#define VYN_POLICY_CONSTANT_STORAGE __attribute__((init_priority(1000)))
