#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn::common {

/// One setting of one kind, its nature, through which the host configures the library. A policy never changes after
/// construction, so one instance is shared freely between objects and threads.
///
/// The named policy constants of the library (this class's `UNKNOWN_POLICY` and those of the concrete policies) exist
/// before any static initialiser of the library runs and are never destroyed, so they may be used during load, and by
/// threads still running while the process exits.
class VYN_EXPORT Policy {
public:
    struct PolicyNature {
        enum Nature : std::uint32_t {
            EDGE_USAGE = 0,
            FAILURE_MANAGEMENT = 1,
            INVALID_CERT_MANAGEMENT = 2,
            IGNORE_INVALID_CERT_CONDITION = 3,
            EDGE_CAPABILITY = 4,
            PERSIST_INVALID_CERT_DECISION = 5,
            IP_FAMILY_PREFERENCE = 6,
            SYSTEM_PROXY_USAGE = 7,
            COMMON_CRITERIA_USAGE = 8,
            UNKNOWN = 9,
        };
    };

    /// How grave the failure of a policy is; the failure-management policy decides from it whether a failure may be
    /// ignored.
    struct PolicyFailureClass {
        enum FailureClass : std::uint32_t {
            HARD_FAILURE = 0,
            SOFT_FAILURE = 1,
        };
    };

    /// The outcome of applying a policy.
    struct PolicyEnforcingResult {
        enum EnforcingResult : std::uint32_t {
            /// Applied, which may mean that nothing had to change.
            SUCCESS = 0,
            /// Cannot be applied in the present circumstances.
            NOT_ENFORCEABLE = 1,
            /// Applying it failed, or the policy holds a value that the operation does not know.
            ENFORCING_FAILURE = 2,
        };
    };

    using Nature = PolicyNature::Nature;
    using FailureClass = PolicyFailureClass::FailureClass;
    using EnforcingResult = PolicyEnforcingResult::EnforcingResult;

    /// What a policy set hands out for a nature it does not hold: nature UNKNOWN, named "UNKNOWN". Never empty.
    static const std::shared_ptr<Policy>& UNKNOWN_POLICY;

    Policy(const Policy&) = delete;
    Policy& operator=(const Policy&) = delete;

    /// Equal when nature, input independence and failure class are equal; concrete policies also compare values.
    virtual bool equals(const Policy& other) const;
    /// The name of the policy's value; "UNKNOWN" for a policy without one.
    virtual std::string getName() const;
    virtual ~Policy() = default;

    Nature getNature() const { return nature_; }
    FailureClass getFailureClass() const { return failureClass_; }
    /// Whether the policy's enforceability can be tested without an input.
    bool isInputIndependent() const { return inputIndependent_; }

protected:
    Policy(Nature nature, FailureClass failureClass, bool inputIndependent);
    Policy(Nature nature, bool inputIndependent);

private:
    const Nature nature_;
    const FailureClass failureClass_;
    const bool inputIndependent_;
};

/// Writes the nature's name; natures without one as their number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, Policy::Nature nature);
/// Writes "SUCCESS", "NOT_ENFORCEABLE" or "ENFORCING_FAILURE"; other values as their number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, Policy::EnforcingResult result);

}  // namespace vyn::common
