/*
 * Checks how CertificateCacheAccessor turns the contents of the static CertificateValidityCache
 * into a decision, and how it writes decisions back. A test seeds the cache, builds an accessor
 * over a local status set, calls it and compares the decision, the set and the cache. The accessor
 * works on the caller's set, not on a copy: some tests reassign the set after construction and
 * expect the next call to see the new value. The set must therefore outlive the accessor. The
 * fixture's base empties the cache around each test, so the tests can share one fingerprint.
 */
#include "vyn/cert/CertificateCacheAccessor.h"

#include <gtest/gtest.h>

#include "cert/decision/DecisionFixtures.h"
#include "support/CertificateMaker.h"
#include "vyn/cert/InvalidCertManagementPolicy.h"
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
using Decision = CertAcceptanceDecision::Decision;
using UserPolicy = UserInteractingInvalidCertManagementPolicy;

class CertificateCacheAccessorTest : public test::DecisionTest {
protected:
    // The one transition given here, EXPIRED to NO_TIME_VALID, is what the two "extended by a
    // transition" rows below depend on. The cast is needed because the accessor takes the
    // management policy type, not the type the builder returns.
    static std::shared_ptr<InvalidCertManagementPolicy> promptPolicy() {
        UserPolicy::PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder builder;
        builder.acceptTransaction(S::EXPIRED, S::NO_TIME_VALID);
        return std::dynamic_pointer_cast<InvalidCertManagementPolicy>(builder.build());
    }
};

TEST_F(CertificateCacheAccessorTest, DecidesFromWhatTheCachesHold) {
    struct Case {
        const char* name;
        CertStatusSet accepted;
        CertStatusSet rejected;
        CertStatusSet statuses;
        Decision decision;
        // The lookup also writes to the caller's set. A YES replaces it with {VALID}, while NO and
        // UNKNOWN leave it as it was.
        CertStatusSet statusesAfter;
        // A lookup can change the cache too. An allowed transition merges the new status in, so
        // {EXPIRED} becomes {EXPIRED, NO_TIME_VALID}, and an acceptance that does not cover the
        // current statuses is removed.
        CertStatusSet acceptedAfter;
        CertStatusSet rejectedAfter;
    };
    // A cached set covers the current one when it contains all of it: {EXPIRED, UNTRUSTED_ROOT}
    // covers {UNTRUSTED_ROOT}. Revocation is the exception for acceptances. In the last row
    // INVALID_REVOKED is in the accepted set, yet the answer is UNKNOWN and the entry stays.
    const Case cases[] = {
        {"nothing cached", {}, {}, {S::EXPIRED}, Decision::UNKNOWN, {S::EXPIRED}, {}, {}},
        {"rejection covers",
         {},
         {S::EXPIRED, S::UNTRUSTED_ROOT},
         {S::EXPIRED},
         Decision::NO,
         {S::EXPIRED},
         {},
         {S::EXPIRED, S::UNTRUSTED_ROOT}},
        {"acceptance covers",
         {S::EXPIRED, S::UNTRUSTED_ROOT},
         {},
         {S::UNTRUSTED_ROOT},
         Decision::YES,
         {S::VALID},
         {S::EXPIRED, S::UNTRUSTED_ROOT},
         {}},
        {"rejection is looked up first",
         {S::EXPIRED},
         {S::EXPIRED},
         {S::EXPIRED},
         Decision::NO,
         {S::EXPIRED},
         {S::EXPIRED},
         {S::EXPIRED}},
        {"acceptance extended by a transition",
         {S::EXPIRED},
         {},
         {S::NO_TIME_VALID},
         Decision::YES,
         {S::VALID},
         {S::EXPIRED, S::NO_TIME_VALID},
         {}},
        {"acceptance not covering is dropped",
         {S::EXPIRED},
         {},
         {S::UNTRUSTED_ROOT},
         Decision::UNKNOWN,
         {S::UNTRUSTED_ROOT},
         {},
         {}},
        {"rejection extended by a transition",
         {},
         {S::EXPIRED},
         {S::NO_TIME_VALID},
         Decision::NO,
         {S::NO_TIME_VALID},
         {},
         {S::EXPIRED, S::NO_TIME_VALID}},
        {"revoked since its acceptance",
         {S::EXPIRED, S::INVALID_REVOKED},
         {},
         {S::INVALID_REVOKED},
         Decision::UNKNOWN,
         {S::INVALID_REVOKED},
         {S::EXPIRED, S::INVALID_REVOKED},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use the same fingerprint, so an entry left by one row would take part in the
        // lookup of the next.
        CertificateValidityCache::clear();
        // An empty set in the table stands for no entry at all, so nothing is added for it. The
        // checks at the end rely on the getters returning an empty set for a missing entry.
        if (!c.accepted.empty()) {
            CertificateValidityCache::addAcceptedInvalidCertificate(test::kFingerprint, c.accepted);
        }
        if (!c.rejected.empty()) {
            CertificateValidityCache::addRejectedInvalidCertificate(test::kFingerprint, c.rejected);
        }
        auto statuses = c.statuses;
        const CertificateCacheAccessor accessor(test::kFingerprint, statuses, promptPolicy());
        EXPECT_EQ(accessor.buildDecisionFromCache(), c.decision);
        EXPECT_EQ(statuses, c.statusesAfter);
        EXPECT_EQ(CertificateValidityCache::getAcceptedInvalidCacheValue(test::kFingerprint), c.acceptedAfter);
        EXPECT_EQ(CertificateValidityCache::getRejectedInvalidCacheValue(test::kFingerprint), c.rejectedAfter);
    }
}

// Acceptance as a valid certificate is not tied to particular statuses, so UNTRUSTED_ROOT alone
// passes. The later steps show the two things that outrank it: a revocation among the current
// statuses, and a rejection cached under the same fingerprint.
TEST_F(CertificateCacheAccessorTest, ACertificateAcceptedAsValidPassesUnlessRejectedOrRevoked) {
    vyn::test::CertificateMaker maker;
    const auto certificate = maker.make(vyn::test::CertSpec::root("Accepted Root"));
    CertificateValidityCache::addAcceptedValidCertificate(certificate.x509());
    const auto fingerprint = CertificateValidityCache::generateFingerprint(certificate.x509());

    CertStatusSet statuses{S::UNTRUSTED_ROOT};
    const CertificateCacheAccessor accessor(fingerprint, statuses, promptPolicy());
    EXPECT_EQ(accessor.buildDecisionFromCache(), Decision::YES);
    EXPECT_EQ(statuses, CertStatusSet{S::VALID});

    // The first lookup left {VALID} in the set, so it has to be filled again before the same
    // accessor is asked once more.
    statuses = {S::UNTRUSTED_ROOT, S::INVALID_REVOKED};
    EXPECT_EQ(accessor.buildDecisionFromCache(), Decision::UNKNOWN);
    EXPECT_EQ(statuses, (CertStatusSet{S::UNTRUSTED_ROOT, S::INVALID_REVOKED}));

    CertificateValidityCache::addRejectedInvalidCertificate(fingerprint, {S::UNTRUSTED_ROOT});
    statuses = {S::UNTRUSTED_ROOT};
    EXPECT_EQ(accessor.buildDecisionFromCache(), Decision::NO);
}

// The cached {EXPIRED} covers the current {EXPIRED} and would give YES under the prompting policy.
// Under the silent one the answer is UNKNOWN and the set keeps its failure.
TEST_F(CertificateCacheAccessorTest, SilentPoliciesIgnoreTheCaches) {
    CertificateValidityCache::addAcceptedInvalidCertificate(test::kFingerprint, {S::EXPIRED});
    CertStatusSet statuses{S::EXPIRED};
    const CertificateCacheAccessor accessor(
        test::kFingerprint, statuses,
        std::dynamic_pointer_cast<InvalidCertManagementPolicy>(InvalidCertManagementPolicy::SILENTLY_FAIL_POLICY));
    EXPECT_EQ(accessor.buildDecisionFromCache(), Decision::UNKNOWN);
    EXPECT_EQ(statuses, CertStatusSet{S::EXPIRED});
}

TEST_F(CertificateCacheAccessorTest, UpdatesMergeTheCurrentStatuses) {
    CertStatusSet statuses{S::EXPIRED};
    const CertificateCacheAccessor accessor(test::kFingerprint, statuses, promptPolicy());
    accessor.updateCacheAccepted();
    // Only the set changes, not the accessor. The second acceptance adds UNTRUSTED_ROOT to the
    // stored {EXPIRED}, while the rejection stores just {UNTRUSTED_ROOT}. The accepted entry
    // survives that rejection, as the two caches are kept apart.
    statuses = {S::UNTRUSTED_ROOT};
    accessor.updateCacheAccepted();
    accessor.updateCacheRejected();
    EXPECT_EQ(CertificateValidityCache::getAcceptedInvalidCacheValue(test::kFingerprint),
              (CertStatusSet{S::EXPIRED, S::UNTRUSTED_ROOT}));
    EXPECT_EQ(CertificateValidityCache::getRejectedInvalidCacheValue(test::kFingerprint),
              CertStatusSet{S::UNTRUSTED_ROOT});
}

}  // namespace
}  // namespace vyn::cert
