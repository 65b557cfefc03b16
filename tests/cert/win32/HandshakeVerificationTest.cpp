#include <gtest/gtest.h>

#include "cert/TlsHandshake.h"
#include "cert/win32/Win32CertVerifier.h"
#include "platform/chain/TestPki.h"
#include "support/DiagnosticsCapture.h"
#include "vyn/cert/CertVerifier.h"
#include "vyn/cert/CertificateValidityCache.h"
#include "vyn/cert/IgnoreInvalidCertConditionPolicy.h"
#include "vyn/cert/InvalidCertManagementPolicy.h"
#include "vyn/cert/XmppCertVerifier.h"

namespace vyn::cert {
namespace {

using namespace std::chrono_literals;
using S = CertStatus;
using StatusSet = std::set<CertStatus::Status>;
using test::Certificate;
using test::CertSpec;
using Ignore = IgnoreInvalidCertConditionPolicy;
using test::handshake;
using Verdict = test::HandshakeVerdict;
using Verify = test::VerifyPeer;

class HandshakeVerificationTest : public ::testing::Test {
protected:
    std::shared_ptr<CertVerifier> verifier() {
        return std::make_shared<CertVerifier>(std::make_shared<Win32CertVerifier>(pki.engine));
    }
    Verify general(const std::shared_ptr<CertVerifier>& v, const std::string& name) {
        return [v, name](const X509_STORE_CTX* context) { return v->verifyCertificate(context, name, "Shown"); };
    }
    CertSpec downLeaf(const std::string& name) {
        CertSpec spec = pki.leafSpec(name);
        spec.crlUrl = "http://127.0.0.1:9/ca.crl";
        spec.ocspUrl = "http://127.0.0.1:9/ocsp";
        return spec;
    }

    test::Pki pki;
    test::DiagnosticsCapture diagnostics;
};

TEST_F(HandshakeVerificationTest, TrustedChainSucceedsAndTheSecondConnectionFetchesNothing) {
    Certificate leaf = pki.maker.make(pki.leafSpec("localhost"));
    auto v = verifier();
    Verdict first = handshake(leaf, {leaf, pki.intermediate}, general(v, "localhost"));
    EXPECT_TRUE(first.handshakeCompleted);
    EXPECT_EQ(first.result.result, CertResult::SUCCESS);
    EXPECT_EQ(first.result.invalidReason, StatusSet{S::VALID});
    auto records = diagnostics.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, VYNDiagnostics::RECORD_INFO);
    EXPECT_EQ(records[0].label, "localhost");
    const std::size_t fetches = pki.server.requestCount();

    Verdict second = handshake(leaf, {leaf, pki.intermediate}, general(v, "localhost"));
    EXPECT_EQ(second.result.result, CertResult::SUCCESS);
    EXPECT_EQ(pki.server.requestCount(), fetches);
}

TEST_F(HandshakeVerificationTest, RevokedFailsUnderEveryPolicyAndBadAnswersCountAsNone) {
    struct Case {
        const char* name;
        bool ocsp;
        test::CrlSpec crl;
        test::OcspSpec ocspSpec;
        bool revoked;
        StatusSet expected;
    };
    const StatusSet offline{S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN};
    const std::vector<Case> cases = {
        {"revoked by CRL", false, {}, {}, true, {S::INVALID_REVOKED}},
        {"revoked by OCSP", true, {}, {}, true, {S::INVALID_REVOKED}},
        {"forged CRL", false, {.forged = true}, {}, true, offline},
        {"stale CRL", false, {.thisUpdate = -48h, .nextUpdate = -24h}, {}, true, offline},
        {"forged OCSP", true, {}, {.forged = true}, true, offline},
        {"stale OCSP", true, {}, {.thisUpdate = -48h, .nextUpdate = -24h}, true, offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Pki fresh;
        Certificate leaf = fresh.revocableLeaf("localhost", c.ocsp, c.revoked, c.crl, c.ocspSpec);
        const bool revokedCase = c.expected.count(S::INVALID_REVOKED) != 0;
        if (revokedCase) {
            // Neither a policy that lets every failure through nor an earlier acceptance passes a revoked certificate.
            CertificateValidityCache::addAcceptedValidCertificate(leaf.x509());
            CertificateValidityCache::addAcceptedInvalidCertificate(leaf.x509(), S::INVALID_REVOKED);
            auto lenient = std::make_shared<CertVerifier>(std::make_shared<Win32CertVerifier>(fresh.engine));
            lenient->addPolicy(InvalidCertManagementPolicy::SILENTLY_SUCCEED_POLICY);
            lenient->addPolicy(Ignore::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY);
            Verdict verdict = handshake(leaf, {leaf, fresh.intermediate}, general(lenient, "localhost"));
            EXPECT_EQ(verdict.result.result, CertResult::FAILURE);
            EXPECT_FALSE(verdict.handshakeCompleted);
        }
        for (bool ignoring : {false, true}) {
            auto v = std::make_shared<CertVerifier>(std::make_shared<Win32CertVerifier>(fresh.engine));
            if (ignoring) {
                v->addPolicy(Ignore::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY);
            }
            Verdict verdict = handshake(leaf, {leaf, fresh.intermediate}, general(v, "localhost"));
            if (ignoring && !revokedCase) {
                EXPECT_EQ(verdict.result.result, CertResult::SUCCESS);
            } else {
                EXPECT_EQ(verdict.result.result, CertResult::FAILURE);
                EXPECT_FALSE(verdict.handshakeCompleted);
                if (!ignoring) {
                    EXPECT_EQ(verdict.result.invalidReason, c.expected);
                }
            }
        }
    }
}

TEST_F(HandshakeVerificationTest, IgnoringUnavailableRevocationPassesNothingElse) {
    Certificate nonCa = pki.maker.make(downLeaf("notaca.test"));
    CertSpec constrainedSpec = CertSpec::intermediate("Constrained CA", pki.root);
    constrainedSpec.extensions = {{"nameConstraints", "critical,permitted;DNS:.allowed.test"}};
    Certificate constrained = pki.maker.make(constrainedSpec);

    struct Case {
        const char* name;
        CertSpec spec;
        std::vector<Certificate> chain;
        StatusSet expected;
    };
    auto with = [](CertSpec spec, const std::function<void(CertSpec&)>& change) {
        change(spec);
        return spec;
    };
    const StatusSet offline{S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN};
    const std::vector<Case> cases = {
        {"responder down", downLeaf("localhost"), {pki.intermediate}, offline},
        {"bad signature",
         with(downLeaf("localhost"), [](CertSpec& s) { s.badSignature = true; }),
         {pki.intermediate},
         {S::INVALID_SIGNATURE, S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN}},
        {"broken name constraint",
         with(CertSpec::server("localhost", constrained), [](CertSpec&) {}),
         {constrained},
         {S::INVALID_NAME, S::INVALID_NAME_CONSTRAINT, S::REVOCATION_STATUS_UNKNOWN}},
        {"non-CA issuer",
         with(downLeaf("localhost"), [&](CertSpec& s) { s.issuer = &nonCa; }),
         {nonCa, pki.intermediate},
         {S::BASIC_CONSTRAINTS, S::UNTRUSTED_ROOT, S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN}},
        {"unknown critical extension",
         with(downLeaf("localhost"),
              [](CertSpec& s) {
                  s.extensions = {{"1.3.6.1.4.1.99999.1", "critical,DER:05:00"}};
              }),
         {pki.intermediate},
         {S::NOT_SUPPORTED_CRITICAL_EXT, S::WRONG_USAGE, S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Certificate leaf = pki.maker.make(c.spec);
        std::vector<Certificate> sent{leaf};
        sent.insert(sent.end(), c.chain.begin(), c.chain.end());

        Verdict plain = handshake(leaf, sent, general(verifier(), "localhost"));
        EXPECT_EQ(plain.result.result, CertResult::FAILURE);
        EXPECT_EQ(plain.result.invalidReason, c.expected);

        auto ignoring = verifier();
        ignoring->addPolicy(Ignore::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY);
        Verdict ignored = handshake(leaf, sent, general(ignoring, "localhost"));
        EXPECT_EQ(ignored.result.result, c.expected == offline ? CertResult::SUCCESS : CertResult::FAILURE);
    }
}

TEST_F(HandshakeVerificationTest, IntermediateOnlyAtItsCaIssuersLocationIsFetchedOnce) {
    CertSpec spec = pki.leafSpec("localhost");
    spec.caIssuersUrl = pki.server.url("/ca.cer");
    Certificate leaf = pki.maker.make(spec);
    auto v = verifier();

    Verdict first = handshake(leaf, {leaf}, general(v, "localhost"));
    EXPECT_EQ(first.result.invalidReason, (StatusSet{S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN}));
    Verdict next = handshake(leaf, {leaf}, general(v, "localhost"));
    EXPECT_EQ(next.result.result, CertResult::SUCCESS);
    std::size_t issuerFetches = 0;
    for (const auto& request : pki.server.requests()) {
        issuerFetches += request.path == "/ca.cer" ? 1 : 0;
    }
    EXPECT_EQ(issuerFetches, 1u);
}

TEST_F(HandshakeVerificationTest, BadCertificatesGiveTheirExactStatusSets) {
    struct Case {
        const char* name;
        CertSpec spec;
        bool selfSigned;
        bool xmpp;
        std::string reference;
        CertResult::Result result;
        StatusSet expected;
    };
    auto with = [](CertSpec spec, const std::function<void(CertSpec&)>& change) {
        change(spec);
        return spec;
    };
    const std::vector<Case> cases = {
        {"self-signed",
         {.commonName = "localhost", .dnsNames = {"localhost"}},
         true,
         false,
         "localhost",
         CertResult::FAILURE,
         {S::UNTRUSTED_ROOT}},
        {"expired",
         with(pki.leafSpec("localhost"), [](CertSpec& s) { s.expiredAgo(24h); }),
         false,
         false,
         "localhost",
         CertResult::FAILURE,
         {S::EXPIRED, S::NO_TIME_VALID}},
        {"wrong name",
         pki.leafSpec("localhost"),
         false,
         false,
         "other.alpha.test",
         CertResult::FAILURE,
         {S::CN_NO_MATCH}},
        {"wrong usage",
         with(pki.leafSpec("localhost"), [](CertSpec& s) { s.extendedKeyUsage = "clientAuth"; }),
         false,
         false,
         "localhost",
         CertResult::FAILURE,
         {S::WRONG_USAGE}},
        {"wildcard",
         with(pki.leafSpec("x"), [](CertSpec& s) { s.dnsNames = {"*.alpha.test"}; }),
         false,
         false,
         "host.alpha.test",
         CertResult::SUCCESS,
         {S::VALID}},
        {"wildcard two labels down",
         with(pki.leafSpec("x"), [](CertSpec& s) { s.dnsNames = {"*.alpha.test"}; }),
         false,
         false,
         "a.host.alpha.test",
         CertResult::FAILURE,
         {S::CN_NO_MATCH}},
        {"SRV name",
         with(pki.leafSpec("x"),
              [](CertSpec& s) {
                  s.dnsNames = {"other.test"};
                  s.srvNames = {"_xmpp-server.chat.alpha.test"};
              }),
         false,
         true,
         "chat.alpha.test",
         CertResult::SUCCESS,
         {S::VALID}},
        {"XMPP name",
         with(pki.leafSpec("x"),
              [](CertSpec& s) {
                  s.dnsNames = {"other.test"};
                  s.xmppAddrs = {"chat.alpha.test"};
              }),
         false,
         true,
         "chat.alpha.test",
         CertResult::SUCCESS,
         {S::VALID}},
        {"XMPP name, general verifier",
         with(pki.leafSpec("x"),
              [](CertSpec& s) {
                  s.dnsNames = {"other.test"};
                  s.xmppAddrs = {"chat.alpha.test"};
              }),
         false,
         false,
         "chat.alpha.test",
         CertResult::FAILURE,
         {S::CN_NO_MATCH}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Certificate leaf = pki.maker.make(c.spec);
        std::vector<Certificate> sent{leaf};
        if (!c.selfSigned) {
            sent.push_back(pki.intermediate);
        }
        Verify verify = general(verifier(), c.reference);
        if (c.xmpp) {
            auto xmpp = std::make_shared<XmppCertVerifier>(std::make_shared<Win32CertVerifier>(pki.engine));
            verify = [xmpp, reference = c.reference](const X509_STORE_CTX* context) {
                return xmpp->verifyXmppCertificate(context, {reference});
            };
        }
        Verdict verdict = handshake(leaf, sent, verify);
        EXPECT_EQ(verdict.result.result, c.result);
        EXPECT_EQ(verdict.result.invalidReason, c.expected);
        EXPECT_EQ(verdict.handshakeCompleted, c.result == CertResult::SUCCESS);
    }
}

}  // namespace
}  // namespace vyn::cert
