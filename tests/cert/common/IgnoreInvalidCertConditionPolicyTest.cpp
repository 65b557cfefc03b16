/*
 * Tests policies that remove chosen statuses from a verification result, so that the remaining
 * ones decide. A policy is a group of ignore flags plus a name; enforcing it edits the status set
 * in place. Merging joins the flags of two policies and stripping out takes flags away. Both
 * return an existing policy when no new combination arises, which the tests check by comparing
 * pointers.
 */
#include "vyn/cert/IgnoreInvalidCertConditionPolicy.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
using Ignore = IgnoreInvalidCertConditionPolicy;

// The policies are handed out as the base type, while merge and stripOut are called on the
// concrete one. A policy of another type would come back as null.
std::shared_ptr<Ignore> ignore(const std::shared_ptr<common::Policy>& policy) {
    return std::dynamic_pointer_cast<Ignore>(policy);
}

// INVALID_REVOKED stays even under the revocation policy: that policy forgives missing revocation
// information, not a certificate known to be revoked.
TEST(IgnoreInvalidCertConditionPolicyTest, RemovesOnlyTheStatusesItIgnores) {
    struct Case {
        std::shared_ptr<common::Policy> policy;
        CertStatusSet statuses;
        CertStatusSet left;
        const char* line;
    };
    const Case cases[] = {
        {Ignore::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY,
         {S::NO_REVOCATION_CHECK, S::REVOCATION_OFFLINE},
         {},
         "Removed statuses: 2"},
        {Ignore::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY,
         {S::REVOCATION_STATUS_UNKNOWN, S::INVALID_REVOKED},
         {S::INVALID_REVOKED},
         "Removed statuses: 1"},
        {Ignore::IGNORE_WEAK_KEY_ERRORS_POLICY, {S::WEAK_KEY, S::EXPIRED}, {S::EXPIRED}, "Removed statuses: 1"},
        {Ignore::IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY,
         {S::WRONG_USAGE, S::UNTRUSTED_ROOT},
         {S::UNTRUSTED_ROOT},
         "Removed statuses: 1"},
        {Ignore::DO_NOT_IGNORE_FALURE_CONDITIONS_POLICY,
         {S::WEAK_KEY, S::NO_REVOCATION_CHECK},
         {S::WEAK_KEY, S::NO_REVOCATION_CHECK},
         "No statuses have been removed from the verification status."},
    };
    for (const auto& c : cases) {
        test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
        // A copy, because enforce changes the set it is given and the cases are const.
        auto statuses = c.statuses;
        // Removing nothing is still a success; only the log line tells the two outcomes apart.
        EXPECT_EQ(ignore(c.policy)->enforce(statuses), common::Policy::PolicyEnforcingResult::SUCCESS);
        EXPECT_EQ(statuses, c.left) << c.policy->getName();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
    }
}

TEST(IgnoreInvalidCertConditionPolicyTest, MergeAndStripOutReturnAnOperandWhenNothingChanges) {
    const auto& none = Ignore::DO_NOT_IGNORE_FALURE_CONDITIONS_POLICY;
    const auto& revocation = Ignore::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY;
    const auto& weak = Ignore::IGNORE_WEAK_KEY_ERRORS_POLICY;
    const auto& usage = Ignore::IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY;

    // Neither policy covers the other, so a new one is created whose name records both sources.
    const auto both = ignore(weak)->merge(ignore(usage));
    EXPECT_EQ(both->getName(), "IGNORE_WEAK_KEY_ERRORS_POLICY merge IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY");
    CertStatusSet statuses{S::WEAK_KEY, S::WRONG_USAGE, S::EXPIRED};
    ignore(both)->enforce(statuses);
    EXPECT_EQ(statuses, CertStatusSet{S::EXPIRED});

    const auto equalFlags = Ignore::create({.ignoreWeakKey = true, .name = "another name"});
    // Comparing shared pointers checks for the same object, not merely for equal flags.
    EXPECT_EQ(ignore(weak)->merge(ignore(equalFlags)), equalFlags) << "equal flags give the argument";
    EXPECT_EQ(ignore(none)->merge(ignore(revocation)), revocation);
    EXPECT_EQ(ignore(both)->merge(ignore(weak)), both) << "the other adds nothing";
    EXPECT_EQ(ignore(weak)->merge(nullptr), weak) << "nothing adds nothing";
    EXPECT_EQ(ignore(weak)->stripOut(nullptr), weak);

    // Taking away the last flag gives back the shared policy that ignores nothing.
    EXPECT_EQ(ignore(revocation)->stripOut(ignore(revocation)), none);
    EXPECT_EQ(ignore(weak)->stripOut(ignore(usage)), weak) << "nothing stripped";
    // Both flags minus the usage flag leaves weak key alone, but in a new object. It equals the
    // predefined policy by flags, while its name keeps the whole history.
    const auto weakAgain = ignore(both)->stripOut(ignore(usage));
    EXPECT_TRUE(weakAgain->equals(*weak));
    EXPECT_EQ(weakAgain->getName(),
              "IGNORE_WEAK_KEY_ERRORS_POLICY merge IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY stripOut "
              "IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY");
}

}  // namespace
}  // namespace vyn::cert
