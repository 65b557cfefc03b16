#include "platform/chain/ChainEngine.h"

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/chain/TestPki.h"
#include "platform/chain/TrustBits.h"

namespace vyn::platform::chain {
namespace {

using namespace std::chrono_literals;
using test::Certificate;
using test::CertSpec;
using test::CrlSpec;
using test::OcspSpec;
using test::Pki;

TEST(ChainEngineTest, TrustedChainWithServedCrlsPassesAndIsAnsweredFromTheCacheAfterwards) {
    Pki pki;
    Certificate leaf = pki.maker.make(pki.leafSpec("good.chain.test"));

    auto chain = pki.build(leaf, {pki.intermediate.x509()});
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->trustErrorStatus, 0u);
    EXPECT_FALSE(chain->unmappedError);
    EXPECT_EQ(chain->certificates.size(), 3u);
    EXPECT_EQ(ChainEngine::sslPolicyError(*chain), policy::kNone);
    EXPECT_EQ(ChainEngine::basicConstraintsPolicyError(*chain), policy::kNone);
    const std::size_t fetches = pki.server.requestCount();
    EXPECT_EQ(fetches, 2u);

    auto again = pki.build(leaf, {pki.intermediate.x509()});
    EXPECT_EQ(again->trustErrorStatus, 0u);
    EXPECT_EQ(pki.server.requestCount(), fetches);
}

TEST(ChainEngineTest, RevocationAnswersCountOnlyWhenSignedCurrentAndCovering) {
    struct Case {
        const char* name;
        bool ocsp;
        bool revoke;
        CrlSpec crl;
        OcspSpec ocspSpec;
        std::uint32_t bits;
        std::uint32_t policyError;
    };
    const std::vector<Case> cases = {
        {"revoked by CRL", false, true, {}, {}, trust::kRevoked, policy::kRevoked},
        {"revoked by OCSP", true, true, {}, {}, trust::kRevoked, policy::kRevoked},
        {"good by OCSP", true, false, {}, {}, 0, policy::kNone},
        {"forged CRL", false, true, {.forged = true}, {}, 0x1000040, policy::kRevocationOffline},
        {"stale CRL", false, true, {.thisUpdate = -48h, .nextUpdate = -24h}, {}, 0x1000040, policy::kRevocationOffline},
        {"forged OCSP", true, true, {}, {.forged = true}, 0x1000040, policy::kRevocationOffline},
        {"stale OCSP", true, true, {}, {.thisUpdate = -48h, .nextUpdate = -24h}, 0x1000040, policy::kRevocationOffline},
        {"OCSP does not know it",
         true,
         false,
         {},
         {.status = test::OcspStatus::Unknown},
         0x1000040,
         policy::kRevocationOffline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pki pki;
        Certificate leaf = pki.revocableLeaf("revocation.chain.test", c.ocsp, c.revoke, c.crl, c.ocspSpec);
        auto chain = pki.build(leaf, {pki.intermediate.x509()});
        ASSERT_NE(chain, nullptr);
        // The intermediate's CRL comes from the same script, so a forged or stale one marks it too.
        EXPECT_EQ(chain->trustErrorStatus, c.bits);
        EXPECT_EQ(ChainEngine::sslPolicyError(*chain), c.policyError);
    }
}

TEST(ChainEngineTest, MissingRevocationDataIsReportedLast) {
    Pki pki;
    CertSpec noUrls = CertSpec::server("nourl.chain.test", pki.intermediate);
    auto chain = pki.build(pki.maker.make(noUrls), {pki.intermediate.x509()});
    EXPECT_EQ(chain->trustErrorStatus, trust::kRevocationStatusUnknown);
    EXPECT_EQ(ChainEngine::sslPolicyError(*chain), policy::kNoRevocationCheck);

    CertSpec down = CertSpec::server("down.chain.test", pki.intermediate);
    down.crlUrl = "http://127.0.0.1:9/ca.crl";
    down.ocspUrl = "http://127.0.0.1:9/ocsp";
    chain = pki.build(pki.maker.make(down), {pki.intermediate.x509()});
    EXPECT_EQ(chain->trustErrorStatus, trust::kRevocationStatusUnknown | trust::kOfflineRevocation);

    CertSpec expired = pki.leafSpec("expired.chain.test");
    expired.expiredAgo(24h);
    expired.crlUrl = "http://127.0.0.1:9/ca.crl";
    chain = pki.build(pki.maker.make(expired), {pki.intermediate.x509()});
    EXPECT_EQ(ChainEngine::sslPolicyError(*chain), policy::kExpired);
}

TEST(ChainEngineTest, EveryChainErrorBecomesItsTrustBit) {
    Pki pki;
    Certificate otherRoot = pki.maker.make(CertSpec::root("Unknown Root"));
    CertSpec nonCaSpec = CertSpec::server("notaca.chain.test", pki.intermediate);
    nonCaSpec.crlUrl = pki.server.url("/ca.crl");
    Certificate nonCa = pki.maker.make(nonCaSpec);
    CertSpec constrainedSpec = CertSpec::intermediate("Constrained CA", pki.root);
    constrainedSpec.crlUrl = pki.server.url("/root.crl");
    constrainedSpec.extensions = {{"nameConstraints", "critical,permitted;DNS:.allowed.test"}};
    Certificate constrained = pki.maker.make(constrainedSpec);

    struct Case {
        const char* name;
        CertSpec spec;
        std::vector<X509*> helpers;
        std::uint32_t bits;
        std::uint32_t policyError;
    };
    auto leaf = [&](const std::string& name) { return pki.leafSpec(name); };
    auto with = [](CertSpec spec, const std::function<void(CertSpec&)>& change) {
        change(spec);
        return spec;
    };
    const std::vector<Case> cases = {
        {"self-signed",
         {.commonName = "self.chain.test", .dnsNames = {"self.chain.test"}},
         {},
         trust::kUntrustedRoot,
         policy::kUntrustedRoot},
        {"unknown root",
         CertSpec::server("other.chain.test", otherRoot),
         {otherRoot.x509()},
         trust::kUntrustedRoot | trust::kRevocationStatusUnknown,
         policy::kUntrustedRoot},
        {"expired",
         with(leaf("expired.chain.test"), [](CertSpec& s) { s.expiredAgo(24h); }),
         {pki.intermediate.x509()},
         trust::kNotTimeValid,
         policy::kExpired},
        {"bad signature",
         with(leaf("sig.chain.test"), [](CertSpec& s) { s.badSignature = true; }),
         {pki.intermediate.x509()},
         trust::kNotSignatureValid,
         policy::kCertSignature},
        {"SHA-1 signature",
         with(leaf("sha1.chain.test"),
              [](CertSpec& s) {
                  s.key = test::KeyKind::Rsa2048;
                  s.digest = "SHA1";
              }),
         {pki.intermediate.x509()},
         trust::kNotSignatureValid,
         policy::kCertSignature},
        {"RSA-1024 key",
         with(leaf("rsa1024.chain.test"), [](CertSpec& s) { s.key = test::KeyKind::Rsa1024; }),
         {pki.intermediate.x509()},
         0,
         policy::kNone},
        {"non-CA issuer",
         with(leaf("child.chain.test"), [&](CertSpec& s) { s.issuer = &nonCa; }),
         {nonCa.x509(), pki.intermediate.x509()},
         trust::kInvalidBasicConstraints | trust::kNotValidForUsage | trust::kRevocationStatusUnknown |
             trust::kOfflineRevocation,
         policy::kBasicConstraints},
        {"name constraint",
         with(CertSpec::server("outside.chain.test", constrained),
              [&](CertSpec& s) { s.crlUrl = pki.server.url("/ca.crl"); }),
         {constrained.x509()},
         trust::kNotPermittedNameConstraint | trust::kRevocationStatusUnknown | trust::kOfflineRevocation,
         policy::kInvalidName},
        {"unknown critical extension",
         with(leaf("critical.chain.test"),
              [](CertSpec& s) {
                  s.extensions = {{"1.3.6.1.4.1.99999.1", "critical,DER:05:00"}};
              }),
         {pki.intermediate.x509()},
         trust::kNotSupportedCriticalExtension,
         policy::kCritical},
        {"missing intermediate", leaf("partial.chain.test"), {}, trust::kPartialChain, policy::kChaining},
        {"client certificate",
         with(leaf("client.chain.test"), [](CertSpec& s) { s.extendedKeyUsage = "clientAuth"; }),
         {pki.intermediate.x509()},
         0,
         policy::kWrongUsage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chain = pki.build(pki.maker.make(c.spec), c.helpers);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->trustErrorStatus, c.bits);
        EXPECT_EQ(ChainEngine::sslPolicyError(*chain), c.policyError);
    }
}

TEST(ChainEngineTest, IssuerAtItsCaIssuersLocationIsFetchedOnceAndUsedFromTheCacheAfterwards) {
    Pki pki;
    CertSpec spec = pki.leafSpec("aia.chain.test");
    spec.caIssuersUrl = pki.server.url("/ca.cer");
    Certificate leaf = pki.maker.make(spec);

    auto cacheOnly = pki.build(leaf, {});
    EXPECT_EQ(cacheOnly->trustErrorStatus, trust::kPartialChain);
    EXPECT_EQ(pki.server.requestCount(), 0u);

    auto fetched = pki.build(leaf, {}, {.fetchIssuers = true, .fetchRevocation = false});
    EXPECT_EQ(fetched->certificates.size(), 3u);
    EXPECT_EQ(fetched->trustErrorStatus, trust::kRevocationStatusUnknown | trust::kOfflineRevocation);
    EXPECT_EQ(pki.server.requestCount(), 1u);

    auto next = pki.build(leaf, {});
    EXPECT_EQ(next->trustErrorStatus, 0u);
    EXPECT_EQ(pki.server.requestCount(), 3u);  // the two CRLs; the issuer came from the cache
}

TEST(ChainEngineTest, CrossSignedPairWithoutAnchorIsACycle) {
    Pki pki;
    Certificate a0 = pki.maker.make(CertSpec::root("Cycle A"));
    Certificate b = pki.maker.make(CertSpec::intermediate("Cycle B", a0));
    CertSpec aSpec = CertSpec::intermediate("Cycle A", b);
    aSpec.keyOf = &a0;
    Certificate a = pki.maker.make(aSpec);
    Certificate leaf = pki.maker.make(CertSpec::server("cycle.chain.test", b));

    auto chain = pki.build(leaf, {b.x509(), a.x509()});
    ASSERT_NE(chain, nullptr);
    EXPECT_NE(chain->trustErrorStatus & (trust::kCyclic | trust::kPartialChain), 0u);
    EXPECT_EQ(ChainEngine::sslPolicyError(*chain), policy::kChaining);
}

}  // namespace
}  // namespace vyn::platform::chain

namespace vyn::platform::chain {
namespace {

TEST(ChainEngineTest, SslPolicyNamesTheGravestErrorAndAnUnmappedOneIsNeverLost) {
    test::CertificateMaker maker;
    test::Certificate leaf = maker.make(test::CertSpec::root("Policy Order"));
    struct Case {
        std::uint32_t bits;
        bool unmapped;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {trust::kRevoked | trust::kNotSignatureValid | trust::kOfflineRevocation, false, policy::kRevoked},
        {trust::kNotSignatureValid | trust::kUntrustedRoot, false, policy::kCertSignature},
        {trust::kRevocationStatusUnknown | trust::kOfflineRevocation, true, policy::kFail},
        {trust::kUntrustedRoot | trust::kPartialChain, false, policy::kChaining},
        {trust::kNotTimeValid | trust::kUntrustedRoot, false, policy::kUntrustedRoot},
        {trust::kNotTimeValid | trust::kRevocationStatusUnknown | trust::kOfflineRevocation, false, policy::kExpired},
        {trust::kRevocationStatusUnknown | trust::kOfflineRevocation, false, policy::kRevocationOffline},
        {trust::kRevocationStatusUnknown, false, policy::kNoRevocationCheck},
        {0, false, policy::kNone},
    };
    for (const Case& c : cases) {
        Chain chain;
        X509_up_ref(leaf.x509());
        chain.certificates.emplace_back(leaf.x509());
        chain.trustErrorStatus = c.bits;
        chain.unmappedError = c.unmapped;
        EXPECT_EQ(ChainEngine::sslPolicyError(chain), c.expected) << std::hex << c.bits;
    }
}

TEST(ChainEngineTest, ConcurrentBuildsShareTheCachesSafely) {
    test::Pki pki;
    test::Certificate leaf = pki.maker.make(pki.leafSpec("threads.chain.test"));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                auto chain = pki.build(leaf, {pki.intermediate.x509()});
                good += chain && chain->trustErrorStatus == 0 ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good.load(), 40);
}

}  // namespace
}  // namespace vyn::platform::chain
