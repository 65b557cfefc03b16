/*
 * Checks how policies print, compare and enforce, mostly by running a table of cases through one
 * loop. Enforcement returns a result code and delivers its decision through a bool reference, so
 * the tests look at both. Numbers cast to the enum types stand for values without a name: they are
 * expected to print as digits and, when enforced, to report ENFORCING_FAILURE and leave the bool
 * as it was. The shared constants are checked for their attributes and for equality by value with
 * freshly built policies.
 */
#include "vyn/common/Policy.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/policy/TestPolicies.h"
#include "support/LogCapture.h"
#include "vyn/common/EdgeCapabilityPolicy.h"
#include "vyn/common/FailureManagementPolicy.h"

namespace vyn::common {
namespace {

using edge::EdgeCapabilityPolicy;
using test::PlainPolicy;
using test::TestPolicy;
using test::TestPolicyValue;
using Nature = Policy::PolicyNature;
using Class = Policy::PolicyFailureClass;
using Result = Policy::PolicyEnforcingResult;

// Goes through operator<<, so it tests the stream form of a value, which can differ from what
// getName() returns.
template <class T>
std::string printed(T value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

TEST(PolicyTest, PrintsNaturesAndResultsByNameAndOthersAsNumbers) {
    // COMMON_CRITERIA_USAGE is an enumerator that still prints as its number. The last entry lies
    // above 2147483647, the largest signed 32-bit value, so printing it through a signed 32-bit
    // type would give -294967296.
    const std::pair<Policy::Nature, const char*> natures[] = {
        {Nature::EDGE_USAGE, "EDGE_USAGE"},
        {Nature::FAILURE_MANAGEMENT, "FAILURE_MANAGEMENT"},
        {Nature::INVALID_CERT_MANAGEMENT, "INVALID_CERT_MANAGEMENT"},
        {Nature::IGNORE_INVALID_CERT_CONDITION, "IGNORE_INVALID_CERT_CONDITION"},
        {Nature::EDGE_CAPABILITY, "EDGE_CAPABILITY"},
        {Nature::PERSIST_INVALID_CERT_DECISION, "PERSIST_INVALID_CERT_DECISION"},
        {Nature::IP_FAMILY_PREFERENCE, "IP_FAMILY_PREFERENCE"},
        {Nature::SYSTEM_PROXY_USAGE, "SYSTEM_PROXY_USAGE"},
        {Nature::COMMON_CRITERIA_USAGE, "8"},
        {Nature::UNKNOWN, "UNKNOWN"},
        {static_cast<Policy::Nature>(4000000000U), "4000000000"},
    };
    for (const auto& [nature, name] : natures) {
        EXPECT_EQ(printed(nature), name);
    }
    EXPECT_EQ(printed(Result::SUCCESS), "SUCCESS");
    EXPECT_EQ(printed(Result::NOT_ENFORCEABLE), "NOT_ENFORCEABLE");
    EXPECT_EQ(printed(Result::ENFORCING_FAILURE), "ENFORCING_FAILURE");
    EXPECT_EQ(printed(static_cast<Policy::EnforcingResult>(5)), "5");
}

TEST(PolicyTest, UnknownPolicyIsAHardInputIndependentPlaceholder) {
    const auto& unknown = Policy::UNKNOWN_POLICY;
    // An ASSERT ends the test here on null, before the lines below dereference the pointer.
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->getNature(), Nature::UNKNOWN);
    EXPECT_EQ(unknown->getFailureClass(), Class::HARD_FAILURE);
    EXPECT_TRUE(unknown->isInputIndependent());
    EXPECT_EQ(unknown->getName(), "UNKNOWN");
    // The other object is a separate PlainPolicy, so equality here rests on the attributes and not
    // on identity.
    EXPECT_TRUE(unknown->equals(PlainPolicy(Nature::UNKNOWN, true)));
}

TEST(PolicyTest, EqualityComparesNatureIndependenceClassAndValue) {
    const TestPolicy soft(Nature::EDGE_USAGE, Class::SOFT_FAILURE);
    struct Case {
        const char* what;
        // A reference to the base lets one table hold both TestPolicy and PlainPolicy objects
        // without slicing them. The objects must outlive the table, so they are declared as locals
        // ahead of it.
        const Policy& other;
        bool equal;
    };
    const TestPolicy same(Nature::EDGE_USAGE, Class::SOFT_FAILURE);
    // This policy and the next two each differ from the reference policy in one attribute, so a
    // comparison that skips that attribute fails on its own row.
    const TestPolicy otherValue(Nature::EDGE_USAGE, Class::SOFT_FAILURE, TestPolicyValue::SECOND);
    const TestPolicy otherClass(Nature::EDGE_USAGE, Class::HARD_FAILURE);
    const TestPolicy otherNature(Nature::SYSTEM_PROXY_USAGE, Class::SOFT_FAILURE);
    // Shares the nature but has no value to compare, and its failure class is the base default,
    // which is hard.
    const PlainPolicy notAValuePolicy(Nature::EDGE_USAGE, true);
    const Case cases[] = {
        {"same nature, class and value", same, true},         {"another value", otherValue, false},
        {"another failure class", otherClass, false},         {"another nature", otherNature, false},
        {"a policy without a value", notAValuePolicy, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(soft.equals(c.other), c.equal) << c.what;
    }
    // Only the input independence differs between these two, which must be enough to make them
    // unequal.
    EXPECT_FALSE(PlainPolicy(Nature::EDGE_USAGE, true).equals(PlainPolicy(Nature::EDGE_USAGE, false)));
    EXPECT_EQ(PlainPolicy(Nature::EDGE_USAGE).getFailureClass(), Class::HARD_FAILURE);
}

TEST(PolicyTest, ConstantsCarryTheirNatureClassAndName) {
    struct Case {
        // Refers to the constant itself, so the table takes no further share in its ownership.
        const std::shared_ptr<Policy>& constant;
        Policy::Nature nature;
        Policy::FailureClass failureClass;
        const char* name;
    };
    const Case cases[] = {
        {FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY, Nature::FAILURE_MANAGEMENT, Class::HARD_FAILURE,
         "IGNORE_SOFT_FAILURE"},
        {FailureManagementPolicy::IGNORE_HARD_FAILURE_POLICY, Nature::FAILURE_MANAGEMENT, Class::HARD_FAILURE,
         "IGNORE_HARD_FAILURE"},
        {FailureManagementPolicy::ALWAYS_IGNORE_FAILURE_POLICY, Nature::FAILURE_MANAGEMENT, Class::HARD_FAILURE,
         "ALWAYS_IGNORE_FAILURE"},
        {FailureManagementPolicy::NEVER_IGNORE_FAILURE_POLICY, Nature::FAILURE_MANAGEMENT, Class::HARD_FAILURE,
         "NEVER_IGNORE_FAILURE"},
        {EdgeCapabilityPolicy::EDGE_ENABLED_POLICY, Nature::EDGE_CAPABILITY, Class::SOFT_FAILURE, "EDGE_ENABLED"},
        {EdgeCapabilityPolicy::EDGE_DISABLED_POLICY, Nature::EDGE_CAPABILITY, Class::SOFT_FAILURE, "EDGE_DISABLED"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.constant, nullptr) << c.name;
        EXPECT_EQ(c.constant->getNature(), c.nature) << c.name;
        EXPECT_EQ(c.constant->getFailureClass(), c.failureClass) << c.name;
        EXPECT_EQ(c.constant->getName(), c.name);
        // The pointer form of dynamic_cast gives null when the constant's type does not offer
        // verifyEnforceability(), and the ASSERT below turns that into a failure naming the
        // constant.
        const auto* checkable = dynamic_cast<const InputIndependentPolicy*>(c.constant.get());
        ASSERT_NE(checkable, nullptr) << c.name;
        EXPECT_TRUE(checkable->verifyEnforceability()) << c.name;
    }
    EXPECT_FALSE(FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY->equals(
        *FailureManagementPolicy::IGNORE_HARD_FAILURE_POLICY));
    // Compares the constant with a temporary built from the same value, so a match cannot come
    // from comparing addresses.
    EXPECT_TRUE(FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY->equals(
        FailureManagementPolicy(FailureManagementPolicy::PolicyValue::IGNORE_SOFT_FAILURE)));
    EXPECT_EQ(FailureManagementPolicy(static_cast<FailureManagementPolicy::Value>(7)).getName(), "7");
}

TEST(FailureManagementPolicyTest, DecidesFromTheFailedPolicysClass) {
    using Value = FailureManagementPolicy::PolicyValue;
    // The two policies stand for the two failure classes. The expected decisions follow the class:
    // IGNORE_SOFT_FAILURE gives true for the first and false for the second.
    const TestPolicy softPolicy(Nature::IP_FAMILY_PREFERENCE, Class::SOFT_FAILURE);
    const TestPolicy hardPolicy(Nature::INVALID_CERT_MANAGEMENT, Class::HARD_FAILURE);
    struct Case {
        FailureManagementPolicy::Value value;
        bool softIgnored;
        bool hardIgnored;
    };
    const Case cases[] = {
        {Value::IGNORE_SOFT_FAILURE, true, false},
        {Value::IGNORE_HARD_FAILURE, false, true},
        {Value::ALWAYS_IGNORE_FAILURE, true, true},
        {Value::NEVER_IGNORE_FAILURE, false, false},
    };
    for (const auto& c : cases) {
        const FailureManagementPolicy policy(c.value);
        // Both starting values are tried because enforce() must write its decision in either
        // direction. With NEVER_IGNORE_FAILURE and a start of false, an enforce() that wrote
        // nothing would go unnoticed; a start of true exposes it.
        for (const bool start : {false, true}) {
            bool canBeIgnored = start;
            EXPECT_EQ(policy.enforce(softPolicy, canBeIgnored), Result::SUCCESS);
            EXPECT_EQ(canBeIgnored, c.softIgnored) << policy.getName() << " on a soft failure";
            // The call above has overwritten the variable, so it is set back before the second
            // policy is tried.
            canBeIgnored = start;
            EXPECT_EQ(policy.enforce(hardPolicy, canBeIgnored), Result::SUCCESS);
            EXPECT_EQ(canBeIgnored, c.hardIgnored) << policy.getName() << " on a hard failure";
        }
    }

    // The value 4 matches none of the four named ones. The call must fail and keep the caller's
    // bool, whichever value it held.
    const FailureManagementPolicy unknownValue(static_cast<FailureManagementPolicy::Value>(4));
    for (const bool start : {false, true}) {
        bool canBeIgnored = start;
        EXPECT_EQ(unknownValue.enforce(softPolicy, canBeIgnored), Result::ENFORCING_FAILURE);
        EXPECT_EQ(canBeIgnored, start);
    }
    EXPECT_EQ(printed(Value::NEVER_IGNORE_FAILURE), "NEVER_IGNORE_FAILURE");
    EXPECT_EQ(printed(static_cast<FailureManagementPolicy::Value>(4)), "4");
}

TEST(EdgeCapabilityPolicyTest, NeverMakesAMissingEdgeVisible) {
    // The enforce() taking just a bool is called on the derived type. The reference form of
    // dynamic_cast throws std::bad_cast if a constant is of another type, which fails the test.
    const auto& enabled = dynamic_cast<const EdgeCapabilityPolicy&>(*EdgeCapabilityPolicy::EDGE_ENABLED_POLICY);
    const auto& disabled = dynamic_cast<const EdgeCapabilityPolicy&>(*EdgeCapabilityPolicy::EDGE_DISABLED_POLICY);
    struct Case {
        const EdgeCapabilityPolicy& policy;
        bool visible;
        bool expected;
    };
    // The expected result is true only if the edge was visible and the policy is enabled. In the
    // second row an enabled policy leaves false as false.
    const Case cases[] = {
        {enabled, true, true},
        {enabled, false, false},
        {disabled, true, false},
        {disabled, false, false},
    };
    for (const auto& c : cases) {
        // enforce() changes its argument in place, so it works on a copy and the table entry stays
        // intact for the failure message.
        bool visible = c.visible;
        EXPECT_EQ(c.policy.enforce(visible), Result::SUCCESS);
        EXPECT_EQ(visible, c.expected) << c.policy.getName() << " applied to " << c.visible;
    }
}

TEST(EdgeCapabilityPolicyTest, RefusesAValueItDoesNotKnow) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    const EdgeCapabilityPolicy unknownValue(static_cast<EdgeCapabilityPolicy::Value>(2));
    bool visible = true;
    EXPECT_EQ(unknownValue.enforce(visible), Result::ENFORCING_FAILURE);
    // Visibility starts as true so that a value wrongly treated as disabled would show up here as
    // false.
    EXPECT_TRUE(visible);
    EXPECT_TRUE(log.contains("Policy not managed! Enforcing failed")) << log.text();
}

TEST(EdgeCapabilityPolicyTest, StreamDropsTheEdgePrefixOfTheName) {
    using Value = EdgeCapabilityPolicy::PolicyValue;
    EXPECT_EQ(printed(Value::EDGE_DISABLED), "DISABLED");
    EXPECT_EQ(printed(Value::EDGE_ENABLED), "ENABLED");
    EXPECT_EQ(printed(static_cast<EdgeCapabilityPolicy::Value>(9)), "9");
    EXPECT_EQ(EdgeCapabilityPolicy::EDGE_DISABLED_POLICY->getName(), "EDGE_DISABLED");
}

}  // namespace
}  // namespace vyn::common
