/*
 * Checks what the invalid-certificate policies do to a status set, how they compare and how they
 * print. Silent policies settle the set at once and need no collaborator. User-facing policies
 * refuse that path with NOT_ENFORCEABLE and need the longer overload, which takes the
 * certificate's details and a cache accessor and goes through the broker to a registered listener.
 * SUCCESS only means that the policy was applied: the verdict is in the set, which becomes {VALID}
 * when the certificate is let through. Tests that reach the broker use the resetting fixture, the
 * others run without it.
 */
#include "vyn/cert/InvalidCertManagementPolicy.h"

#include <gtest/gtest.h>

#include "cert/decision/DecisionFixtures.h"
#include "support/LogCapture.h"
#include "vyn/cert/CertificateCacheAccessor.h"
#include "vyn/cert/PersistInvalidCertDecisionPolicy.h"
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
using Result = common::Policy::PolicyEnforcingResult;
using UserPolicy = UserInteractingInvalidCertManagementPolicy;

// The reference cast throws std::bad_cast for any other kind of policy, so a wrong argument fails
// the test at this point. The result is valid only while the caller's pointer keeps the policy
// alive.
const InvalidCertManagementPolicy& management(const std::shared_ptr<common::Policy>& policy) {
    return dynamic_cast<const InvalidCertManagementPolicy&>(*policy);
}

// Gives null for a policy that is not user-facing. The callers dereference the result without a
// check, so pass only what the user policy builders return.
std::shared_ptr<UserPolicy> userPolicy(const std::shared_ptr<common::Policy>& policy) {
    return std::dynamic_pointer_cast<UserPolicy>(policy);
}

// Revocation blocks the whole replacement, not just its own status: {INVALID_REVOKED, EXPIRED}
// stays complete under the succeeding policy. An empty set stays empty and does not turn into
// {VALID}.
TEST(InvalidCertManagementPolicyTest, SilentPoliciesPassOrKeepTheFailureButNeverARevocation) {
    struct Case {
        std::shared_ptr<common::Policy> policy;
        CertStatusSet statuses;
        CertStatusSet expected;
    };
    const auto& fail = InvalidCertManagementPolicy::SILENTLY_FAIL_POLICY;
    const auto& succeed = InvalidCertManagementPolicy::SILENTLY_SUCCEED_POLICY;
    const Case cases[] = {
        {succeed, {S::EXPIRED, S::UNTRUSTED_ROOT}, {S::VALID}},
        {succeed, {S::INVALID_REVOKED, S::EXPIRED}, {S::INVALID_REVOKED, S::EXPIRED}},
        {fail, {S::EXPIRED}, {S::EXPIRED}},
        {succeed, {}, {}},
        {fail, {S::VALID}, {S::VALID}},
    };
    for (const auto& c : cases) {
        // Enforcing changes the set in place and the row is const, so each pass works on a copy.
        auto statuses = c.statuses;
        EXPECT_EQ(management(c.policy).enforce(statuses, nullptr), Result::SUCCESS) << c.policy->getName();
        EXPECT_EQ(statuses, c.expected) << c.policy->getName();
    }
}

TEST(InvalidCertManagementPolicyTest, UserFacingValuesNeedTheBrokerAndUnknownValuesAreNumbers) {
    auto prompt = UserPolicy::PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder().build();
    CertStatusSet statuses{S::EXPIRED};
    EXPECT_EQ(management(prompt).enforce(statuses, nullptr), Result::NOT_ENFORCEABLE);
    EXPECT_EQ(statuses, CertStatusSet{S::EXPIRED});

    // 7 has no named policy value, so both the name and the printed form fall back to the number.
    const InvalidCertManagementPolicy odd(static_cast<InvalidCertManagementPolicy::PolicyValue::Value>(7), false,
                                          common::Policy::PolicyFailureClass::SOFT_FAILURE);
    EXPECT_EQ(odd.getName(), "7");
    std::ostringstream printed;
    printed << odd;
    EXPECT_EQ(printed.str(), "7");
    EXPECT_EQ(prompt->getName(), "PROMPT_USER");
}

TEST(InvalidCertManagementPolicyTest, EqualityComparesValueFlagsAndTransitions) {
    using Builder = UserPolicy::PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder;
    Builder builder;
    // The builder is used again after this call. The comparison with a fresh build below shows
    // that the transition added later does not reach the policy already built.
    const auto plain = builder.build();
    builder.acceptTransaction(S::EXPIRED, S::NO_TIME_VALID);
    const auto withTransition = builder.build();

    EXPECT_TRUE(plain->equals(*Builder().build()));
    EXPECT_FALSE(plain->equals(*withTransition));
    EXPECT_FALSE(plain->equals(
        *UserPolicy::NotifyingFailingAvoidableUserInteractingInvalidCertManagementPolicyBuilder().build()));
    // Compared in both directions because the two objects have different types, and equality has
    // to give the same answer whichever side is asked.
    EXPECT_FALSE(InvalidCertManagementPolicy::SILENTLY_FAIL_POLICY->equals(*plain));
    EXPECT_FALSE(plain->equals(*InvalidCertManagementPolicy::SILENTLY_FAIL_POLICY));
    EXPECT_TRUE(userPolicy(plain)->isPrompting());
    EXPECT_FALSE(
        userPolicy(UserPolicy::NotifyingSucceedingAvoidableUserInteractingInvalidCertManagementPolicyBuilder().build())
            ->isPrompting());
}

TEST(InvalidCertManagementPolicyTest, TransitionsReplaceStatusesTheyListAndNothingElse) {
    UserPolicy::PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder builder;
    // The second call lists EXPIRED as its own replacement. It has no effect: the stored targets
    // for EXPIRED are only {NO_TIME_VALID}.
    builder.acceptTransaction(S::EXPIRED, S::NO_TIME_VALID).acceptTransaction(S::EXPIRED, S::EXPIRED);
    const auto policy = userPolicy(builder.build());
    EXPECT_EQ(policy->getAcceptedTransitions().at(S::EXPIRED), CertStatusSet{S::NO_TIME_VALID});

    struct Case {
        CertStatusSet oldStatuses;
        CertStatusSet newStatuses;
        bool accepted;
    };
    // Each new status must be a listed target of some old one. From {EXPIRED}, {NO_TIME_VALID}
    // passes, but adding EXPIRED or INVALID_REVOKED fails because neither is a target. An empty
    // new set passes, as nothing is left to justify, while an empty old set offers no targets at
    // all. An unchanged status is thus refused here; in the accessor's lookup it is the cached set
    // that covers it.
    const Case cases[] = {
        {{S::EXPIRED}, {S::NO_TIME_VALID}, true},
        {{S::EXPIRED}, {S::EXPIRED}, false},
        {{S::EXPIRED}, {S::EXPIRED, S::NO_TIME_VALID}, false},
        {{S::EXPIRED}, {}, true},
        {{}, {S::NO_TIME_VALID}, false},
        {{S::EXPIRED}, {S::NO_TIME_VALID, S::INVALID_REVOKED}, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so a call that never writes the flag
        // fails the check. The return value is SUCCESS in either case and does not carry the
        // answer.
        bool accepted = !c.accepted;
        EXPECT_EQ(policy->enforceWithoutUserInteraction(c.oldStatuses, c.newStatuses, accepted), Result::SUCCESS);
        EXPECT_EQ(accepted, c.accepted) << ::testing::PrintToString(c.newStatuses);
    }
}

TEST(PersistInvalidCertDecisionPolicyTest, SetsTheFlagAndRefusesUnknownValues) {
    // Starts as true so that the policy has to clear it for the check to pass.
    bool persist = true;
    const auto& doNot = dynamic_cast<const PersistInvalidCertDecisionPolicy&>(
        *PersistInvalidCertDecisionPolicy::DO_NOT_PERSIST_DECISION_POLICY);
    EXPECT_EQ(doNot.enforce(persist), Result::SUCCESS);
    EXPECT_FALSE(persist);
    EXPECT_EQ(doNot.getName(), "DO_NOT_PERSIST_DECISION");

    const PersistInvalidCertDecisionPolicy odd(static_cast<PersistInvalidCertDecisionPolicy::Value>(7));
    // An unknown value is reported as a failure. The flag is already false here, so the next check
    // shows that a refused value does not switch it on.
    EXPECT_EQ(odd.enforce(persist), Result::ENFORCING_FAILURE);
    EXPECT_FALSE(persist);
    EXPECT_EQ(odd.getName(), "7");
    EXPECT_FALSE(odd.equals(doNot));
}

class UserFacingPolicyTest : public test::DecisionTest {};

// The broker throws std::logic_error when no listener is registered. Callers of the policy get
// NOT_ENFORCEABLE and a logged warning instead, and no exception.
TEST_F(UserFacingPolicyTest, WithoutAListenerAUserFacingPolicyIsNotEnforceable) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    const auto policy =
        userPolicy(UserPolicy::PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder().build());
    CertStatusSet statuses{S::EXPIRED};
    const CertificateCacheAccessor accessor(test::kFingerprint, statuses, policy);
    EXPECT_EQ(policy->enforce(statuses, "cn", "ref", "display", test::kFingerprint, "leaf", {}, accessor),
              Result::NOT_ENFORCEABLE);
    EXPECT_TRUE(log.contains("The policy can't be enforced."));
}

TEST_F(UserFacingPolicyTest, NotifyingPoliciesWarnWithoutWaitingAndRememberTheOutcome) {
    // No callback is set, so nobody ever answers. A policy that waited for a decision would hang
    // in enforce.
    auto listener = registerListener();
    struct Case {
        std::shared_ptr<common::Policy> policy;
        CertStatusSet expected;
        bool accepted;
    };
    const Case cases[] = {
        {UserPolicy::NotifyingSucceedingAvoidableUserInteractingInvalidCertManagementPolicyBuilder().build(),
         {S::VALID},
         true},
        {UserPolicy::NotifyingFailingAvoidableUserInteractingInvalidCertManagementPolicyBuilder().build(),
         {S::EXPIRED},
         false},
    };
    for (const auto& c : cases) {
        // The first row stores an acceptance under the shared fingerprint, and the second expects
        // the accepted cache to be empty.
        CertificateValidityCache::clear();
        const auto policy = userPolicy(c.policy);
        CertStatusSet statuses{S::EXPIRED};
        const CertificateCacheAccessor accessor(test::kFingerprint, statuses, policy);
        EXPECT_EQ(policy->enforce(statuses, "cn", "ref", "display", test::kFingerprint, "leaf", {}, accessor),
                  Result::SUCCESS);
        EXPECT_EQ(statuses, c.expected);
        // Warnings arrive through the same listener method as prompts, and this flag is what tells
        // the host that no answer is expected.
        EXPECT_FALSE(listener->prompts().back().userCanDecide);
        // The cache keeps the original failure even where the set now reads {VALID}. As the
        // accessor stores whatever the set holds when it is called, the acceptance has to be
        // recorded before the set is overwritten.
        const CertStatusSet remembered{S::EXPIRED};
        EXPECT_EQ(CertificateValidityCache::getAcceptedInvalidCacheValue(test::kFingerprint),
                  c.accepted ? remembered : CertStatusSet{});
        EXPECT_EQ(CertificateValidityCache::getRejectedInvalidCacheValue(test::kFingerprint),
                  c.accepted ? CertStatusSet{} : remembered);
    }
}

}  // namespace
}  // namespace vyn::cert
