/*
 * Adds, replaces, removes, compares and verifies policies in a PolicySet, mostly TestPolicy
 * objects whose nature, value and verification answer the test picks. Expectations on getPolicy()
 * and getAll() compare shared pointers, so they tell an object from its equal, while toString()
 * shows the order in which natures are kept. Where contains() answers false, the captured log
 * tells a differing policy from an absent one. One test adds a second thread to show that the set
 * stays usable while a policy's check runs.
 */
#include "vyn/common/PolicySet.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "common/policy/TestPolicies.h"
#include "support/LogCapture.h"
#include "vyn/common/FailureManagementPolicy.h"

namespace vyn::common {
namespace {

using test::PlainPolicy;
using test::TestPolicy;
using test::TestPolicyValue;
using Nature = Policy::PolicyNature;
using Class = Policy::PolicyFailureClass;

// Each call makes a new object, so two calls with the same arguments give policies that are equal
// by value but differ as pointers.
std::shared_ptr<Policy> testPolicy(Policy::Nature nature, TestPolicyValue::Value value = TestPolicyValue::FIRST) {
    return std::make_shared<TestPolicy>(nature, Class::SOFT_FAILURE, value);
}

std::shared_ptr<Policy> failingPolicy(Policy::Nature nature) {
    return std::make_shared<TestPolicy>(nature, Class::SOFT_FAILURE, TestPolicyValue::FIRST, [] { return false; });
}

TEST(PolicySetTest, EmptySetAnswersTheUnknownPolicy) {
    PolicySet set;
    // A missing nature yields the shared placeholder rather than null, so the result can be
    // dereferenced without a check.
    const auto policy = set.getPolicy(Nature::EDGE_USAGE);
    EXPECT_EQ(policy, Policy::UNKNOWN_POLICY);
    EXPECT_EQ(policy->getName(), "UNKNOWN");
    EXPECT_TRUE(set.getAll().empty());
    EXPECT_EQ(set.toString(), "");
}

TEST(PolicySetTest, HoldsOnePolicyPerNature) {
    PolicySet set;
    const auto first = testPolicy(Nature::EDGE_USAGE);
    const auto second = testPolicy(Nature::EDGE_USAGE, TestPolicyValue::SECOND);
    set.addPolicy(first);
    set.addPolicy(FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY);
    set.addPolicy(second);
    // Adding null is expected to change nothing: the set still holds two policies below.
    set.addPolicy(nullptr);

    EXPECT_EQ(set.getPolicy(Nature::EDGE_USAGE), second);
    // std::set orders and compares shared pointers by address, so this proves which objects are
    // held but says nothing of their order by nature.
    EXPECT_EQ(set.getAll(), (std::set{second, FailureManagementPolicy::IGNORE_SOFT_FAILURE_POLICY}));
    // EDGE_USAGE prints first although its present policy was added last: the order follows the
    // nature, not the time of insertion.
    EXPECT_EQ(set.toString(), "EDGE_USAGE[SECOND], FAILURE_MANAGEMENT[IGNORE_SOFT_FAILURE]");

    set.removePolicy(Nature::EDGE_USAGE);
    set.removePolicy(Nature::SYSTEM_PROXY_USAGE);
    EXPECT_EQ(set.toString(), "FAILURE_MANAGEMENT[IGNORE_SOFT_FAILURE]");
    set.removeAll();
    EXPECT_TRUE(set.getAll().empty());
}

TEST(PolicySetTest, AddAllReplacesInTheGivenSetsOrder) {
    PolicySet set;
    set.addPolicy(testPolicy(Nature::EDGE_USAGE));
    const auto replacement = testPolicy(Nature::EDGE_USAGE, TestPolicyValue::SECOND);
    const auto added = testPolicy(Nature::COMMON_CRITERIA_USAGE);
    set.addAll({replacement, added});
    EXPECT_EQ(set.getAll(), (std::set{replacement, added}));
    // COMMON_CRITERIA_USAGE has no printed name, so its number stands in the text.
    EXPECT_EQ(set.toString(), "EDGE_USAGE[SECOND], 8[FIRST]");
}

// A host's own policy may carry a nature that the library does not name; it is held, ordered and replaced as any.
TEST(PolicySetTest, NaturesBeyondTheNamedOnesKeepTheirOrder) {
    const auto late = static_cast<Policy::Nature>(40);
    const auto early = static_cast<Policy::Nature>(12);
    PolicySet set;
    set.addPolicy(testPolicy(late));
    set.addPolicy(testPolicy(Nature::UNKNOWN));
    set.addPolicy(testPolicy(early));
    const auto replacement = testPolicy(late, TestPolicyValue::SECOND);
    set.addAll({replacement, testPolicy(Nature::EDGE_USAGE)});
    // The natures went in as 40, UNKNOWN, 12 and EDGE_USAGE but come out in the set's own order.
    // The 40 shows SECOND because addAll replaced its first policy.
    EXPECT_EQ(set.toString(), "EDGE_USAGE[FIRST], UNKNOWN[FIRST], 12[FIRST], 40[SECOND]");
    EXPECT_EQ(set.getPolicy(late), replacement);
    EXPECT_EQ(set.getPolicy(static_cast<Policy::Nature>(13)), Policy::UNKNOWN_POLICY);

    set.removePolicy(early);
    EXPECT_EQ(set.getPolicy(early), Policy::UNKNOWN_POLICY);
    EXPECT_EQ(set.getAll().size(), 3U);
}

TEST(PolicySetTest, ContainsAnEqualPolicyOnly) {
    vyn::test::LogCapture log;
    PolicySet set;
    set.addPolicy(testPolicy(Nature::EDGE_USAGE));

    // The argument is a fresh object, so a true answer requires comparison by content rather than
    // by pointer.
    EXPECT_TRUE(set.contains(testPolicy(Nature::EDGE_USAGE)));
    EXPECT_TRUE(log.contains("The provided policy with nature EDGE_USAGE [FIRST] is already stored")) << log.text();
    EXPECT_FALSE(set.contains(testPolicy(Nature::EDGE_USAGE, TestPolicyValue::SECOND)));
    EXPECT_TRUE(log.contains("A different policy with the same nature [EDGE_USAGE] is already stored"));
    EXPECT_FALSE(set.contains(testPolicy(Nature::SYSTEM_PROXY_USAGE)));
    EXPECT_TRUE(log.contains("The provided policy with nature SYSTEM_PROXY_USAGE[FIRST] is NOT already stored"));
    EXPECT_FALSE(set.contains(nullptr));
}

TEST(PolicySetTest, VerificationCollectsThePoliciesThatCannotBeApplied) {
    PolicySet set;
    EXPECT_TRUE(set.verifyInputIndependentPolicies().succeeded);

    // UNKNOWN_POLICY claims input independence without being checkable; a dependent policy is not asked.
    const auto failing = failingPolicy(Nature::EDGE_USAGE);
    // Just the first of these can fail: the SYSTEM_PROXY_USAGE policy keeps TestPolicy's default
    // check, which answers true.
    set.addAll({failing, testPolicy(Nature::SYSTEM_PROXY_USAGE), Policy::UNKNOWN_POLICY,
                std::make_shared<PlainPolicy>(Nature::INVALID_CERT_MANAGEMENT)});
    auto result = set.verifyInputIndependentPolicies();
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.failedPolicies, std::set{failing});

    set.removePolicy(Nature::EDGE_USAGE);
    result = set.verifyInputIndependentPolicies();
    EXPECT_TRUE(result.succeeded);
    EXPECT_TRUE(result.failedPolicies.empty());
    // A default-constructed result counts as not succeeded until a verification says otherwise.
    EXPECT_FALSE(PolicySet::VerifyPoliciesResult().succeeded);
}

TEST(PolicySetTest, VerificationAsksThePoliciesWithoutHoldingTheSet) {
    PolicySet set;
    std::promise<void> otherThreadDone;
    auto done = otherThreadDone.get_future();
    std::thread other;
    // The check waits for another thread that uses the set, as a check that reaches elsewhere might.
    set.addPolicy(std::make_shared<TestPolicy>(Nature::EDGE_USAGE, Class::SOFT_FAILURE, TestPolicyValue::FIRST, [&] {
        other = std::thread([&] {
            set.addPolicy(testPolicy(Nature::SYSTEM_PROXY_USAGE));
            otherThreadDone.set_value();
        });
        // The wait is bounded so that a set locked during the check fails the test instead of
        // hanging it: addPolicy in the other thread would block, the wait would time out and the
        // check would answer false.
        return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }));

    EXPECT_TRUE(set.verifyInputIndependentPolicies().succeeded);
    // The check assigns this thread while verification runs, so it can be joined only after that
    // call.
    other.join();
    EXPECT_EQ(set.getPolicy(Nature::SYSTEM_PROXY_USAGE)->getNature(), Nature::SYSTEM_PROXY_USAGE);
}

TEST(PolicySetTest, ResultsCopyBothFields) {
    PolicySet::VerifyPoliciesResult source;
    source.succeeded = true;
    source.failedPolicies.insert(Policy::UNKNOWN_POLICY);
    PolicySet::VerifyPoliciesResult target;
    target = source;
    const PolicySet::VerifyPoliciesResult copy(source);
    const PolicySet::VerifyPoliciesResult* results[] = {&target, &copy};
    for (const auto* result : results) {
        EXPECT_TRUE(result->succeeded);
        EXPECT_EQ(result->failedPolicies, source.failedPolicies);
    }
}

}  // namespace
}  // namespace vyn::common
