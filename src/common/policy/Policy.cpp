#include "vyn/common/Policy.h"

#include "common/policy/PolicyConstant.h"
#include "framework/util/NameTable.h"

namespace vyn::common {

namespace {

using Nature = Policy::PolicyNature;
using Result = Policy::PolicyEnforcingResult;

// Nature 8 has no printed name: it is written as its number.
constexpr auto kNatureNames = nameTable<Policy::Nature>({
    {Nature::EDGE_USAGE, "EDGE_USAGE"},
    {Nature::FAILURE_MANAGEMENT, "FAILURE_MANAGEMENT"},
    {Nature::INVALID_CERT_MANAGEMENT, "INVALID_CERT_MANAGEMENT"},
    {Nature::IGNORE_INVALID_CERT_CONDITION, "IGNORE_INVALID_CERT_CONDITION"},
    {Nature::EDGE_CAPABILITY, "EDGE_CAPABILITY"},
    {Nature::PERSIST_INVALID_CERT_DECISION, "PERSIST_INVALID_CERT_DECISION"},
    {Nature::IP_FAMILY_PREFERENCE, "IP_FAMILY_PREFERENCE"},
    {Nature::SYSTEM_PROXY_USAGE, "SYSTEM_PROXY_USAGE"},
    {Nature::UNKNOWN, "UNKNOWN"},
});

constexpr auto kResultNames = nameTable<Policy::EnforcingResult>({
    {Result::SUCCESS, "SUCCESS"},
    {Result::NOT_ENFORCEABLE, "NOT_ENFORCEABLE"},
    {Result::ENFORCING_FAILURE, "ENFORCING_FAILURE"},
});

// A plain policy; the subclass only reaches the protected constructor.
struct UnknownPolicy final : Policy {
    UnknownPolicy() : Policy(PolicyNature::UNKNOWN, PolicyFailureClass::HARD_FAILURE, true) {}
};

VYN_POLICY_CONSTANT_STORAGE PolicyConstant gUnknownPolicy{std::in_place_type<UnknownPolicy>};

}  // namespace

constinit const std::shared_ptr<Policy>& Policy::UNKNOWN_POLICY = gUnknownPolicy.policy;

Policy::Policy(Nature nature, FailureClass failureClass, bool inputIndependent)
    : nature_(nature), failureClass_(failureClass), inputIndependent_(inputIndependent) {}

Policy::Policy(Nature nature, bool inputIndependent)
    : Policy(nature, PolicyFailureClass::HARD_FAILURE, inputIndependent) {}

bool Policy::equals(const Policy& other) const {
    return nature_ == other.nature_ && inputIndependent_ == other.inputIndependent_ &&
           failureClass_ == other.failureClass_;
}

std::string Policy::getName() const {
    return "UNKNOWN";
}

std::ostream& operator<<(std::ostream& os, Policy::Nature nature) {
    return kNatureNames.print(os, nature);
}

std::ostream& operator<<(std::ostream& os, Policy::EnforcingResult result) {
    return kResultNames.print(os, result);
}

}  // namespace vyn::common
