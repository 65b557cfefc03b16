#include "cert/win32/Win32CertVerifier.h"

#include <gtest/gtest.h>

#include "platform/chain/TestPki.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
using StatusSet = std::set<CertStatus::Status>;
using test::Certificate;
using test::CertSpec;

TEST(Win32CertVerifierTest, TrustBitsConvertBitByBit) {
    const std::vector<std::pair<unsigned long, StatusSet>> cases = {
        {0, {S::VALID}},
        {0x30, {S::UNTRUSTED_ROOT}},
        {0x2, {S::UNKNOWN}},
        {0x1000040, {S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN}},
        {0x10005, {S::NO_TIME_VALID, S::INVALID_REVOKED, S::IS_PARTIAL_CHAIN}},
        {0xF800, {S::INVALID_NAME_CONSTRAINT}},
        {0xE0000, {S::CTL_IS_NOT_VALID}},
        {0xE000188,
         {S::INVALID_SIGNATURE, S::CERT_TRUST_CYCLIC, S::INVALID_EXTENSION, S::POLICY_NO_ISSUANCE, S::EXPLICIT_DISTRUST,
          S::NOT_SUPPORTED_CRITICAL_EXT}},
        {0x600, {S::INVALID_POLICY, S::BASIC_CONSTRAINTS}},
    };
    for (const auto& [bits, expected] : cases) {
        EXPECT_EQ(Win32CertVerifier::convertCertificateVerificationError(bits), expected) << std::hex << bits;
    }
}

TEST(Win32CertVerifierTest, PolicyErrorsConvertToOneStatus) {
    const std::vector<std::pair<unsigned long, S::Status>> cases = {
        {0, S::VALID},
        {0x800B0101, S::EXPIRED},
        {0x800B0102, S::NO_TIME_VALID},
        {0x800B0103, S::WRONG_USAGE},
        {0x800B0104, S::UNKNOWN},
        {0x800B0109, S::UNTRUSTED_ROOT},
        {0x800B010A, S::INVALID_CHAIN},
        {0x800B010B, S::UNKNOWN},
        {0x800B010C, S::UNKNOWN},
        {0x800B010D, S::UNTRUSTED_ROOT},
        {0x800B010F, S::CN_NO_MATCH},
        {0x800B0111, S::UNKNOWN},
        {0x800B0114, S::INVALID_NAME},
        {0x80092010, S::INVALID_REVOKED},
        {0x80092012, S::NO_REVOCATION_CHECK},
        {0x80092013, S::REVOCATION_OFFLINE},
        {0x80096004, S::INVALID_SIGNATURE},
        {0x80096019, S::BASIC_CONSTRAINTS},
        {0x8, S::INVALID_SIGNATURE},
        {0x10, S::WRONG_USAGE},
        {0x1800B0101, S::UNKNOWN},
    };
    for (const auto& [error, expected] : cases) {
        EXPECT_EQ(Win32CertVerifier::convertPolicyVerificationError(error), StatusSet{expected}) << std::hex << error;
    }
}

/// A handshake's view of a peer: its leaf and the chain it sent.
struct StoreContext {
    StoreContext(X509* leaf, const std::vector<X509*>& sent) : untrusted(sk_X509_new_null()) {
        for (X509* certificate : sent) {
            sk_X509_push(untrusted, certificate);
        }
        X509_STORE_CTX_init(context, store, leaf, untrusted);
    }
    ~StoreContext() {
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);
        sk_X509_free(untrusted);
    }
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    STACK_OF(X509) * untrusted;
};

TEST(Win32CertVerifierTest, AnswersTheUnionOfTrustAndPolicyStatuses) {
    test::Pki pki;
    Win32CertVerifier verifier(pki.engine);
    CertSpec expired = pki.leafSpec("expired.win32.test");
    expired.expiredAgo(std::chrono::hours(24));
    Certificate selfSigned = pki.maker.make({.commonName = "self.win32.test", .dnsNames = {"self.win32.test"}});

    Certificate goodLeaf = pki.maker.make(pki.leafSpec("good.win32.test"));
    StoreContext good(goodLeaf.x509(), {pki.intermediate.x509()});
    EXPECT_EQ(verifier.verifyCertificate(good.context), StatusSet{S::VALID});

    Certificate expiredLeaf = pki.maker.make(expired);
    StoreContext old(expiredLeaf.x509(), {pki.intermediate.x509()});
    EXPECT_EQ(verifier.verifyCertificate(old.context), (StatusSet{S::EXPIRED, S::NO_TIME_VALID}));

    EXPECT_EQ(verifier.verifyCertificate(selfSigned.x509()), StatusSet{S::UNTRUSTED_ROOT});

    CertSpec noUrls = CertSpec::server("nourl.win32.test", pki.intermediate);
    Certificate noUrlLeaf = pki.maker.make(noUrls);
    StoreContext noUrl(noUrlLeaf.x509(), {pki.intermediate.x509()});
    EXPECT_EQ(verifier.verifyCertificate(noUrl.context),
              (StatusSet{S::NO_REVOCATION_CHECK, S::REVOCATION_STATUS_UNKNOWN}));
}

TEST(Win32CertVerifierTest, SingleCertificateFetchesItsIssuerOnceThroughTheSecondBuild) {
    test::Pki pki;
    Win32CertVerifier verifier(pki.engine);
    CertSpec spec = pki.leafSpec("aia.win32.test");
    spec.caIssuersUrl = pki.server.url("/ca.cer");
    Certificate leaf = pki.maker.make(spec);

    EXPECT_EQ(verifier.verifyCertificate(leaf.x509()),
              (StatusSet{S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN}));
    EXPECT_EQ(verifier.verifyCertificate(leaf.x509()), StatusSet{S::VALID});
    EXPECT_EQ(pki.server.requestCount(), 3u);
}

TEST(Win32CertVerifierTest, NothingToVerifyIsAnInternalError) {
    Win32CertVerifier verifier;
    EXPECT_EQ(verifier.verifyCertificate(static_cast<const X509*>(nullptr)), StatusSet{S::INTERNAL_ERROR});
    X509_STORE_CTX* empty = X509_STORE_CTX_new();
    EXPECT_EQ(verifier.verifyCertificate(empty), StatusSet{S::INTERNAL_ERROR});
    X509_STORE_CTX_free(empty);
}

}  // namespace
}  // namespace vyn::cert
