/*
 * Exercises the process-wide caches of accepted and rejected certificates, which are keyed by
 * fingerprint. Entries go in by certificate or by fingerprint string, and both forms reach the
 * same entry. Invalid certificates are stored with the statuses they were accepted or rejected
 * for, and later additions merge into that set. Because the caches are static, the fixture clears
 * them around each test. The last test lets several threads write and read one entry at the same
 * time.
 */
#include "vyn/cert/CertificateValidityCache.h"

#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "support/CertificateMaker.h"
#include "support/LogCapture.h"

namespace vyn::cert {
namespace {

using test::CertSpec;
using Cache = CertificateValidityCache;

class CertificateValidityCacheTest : public ::testing::Test {
protected:
    // Cleared before and after, so entries left by other tests in the process cannot change a
    // result here, and none of these leak out.
    void SetUp() override { Cache::clear(); }
    void TearDown() override { Cache::clear(); }

    test::CertificateMaker maker;
    test::Certificate first = maker.make(CertSpec::root("First"));
    test::Certificate second = maker.make(CertSpec::root("Second"));
};

// The expected text is built independently from the raw digest, which also pins SHA-1 as the
// default algorithm.
TEST_F(CertificateValidityCacheTest, FingerprintIsLowerCaseHexEachByteFollowedByABlank) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(X509_digest(first.x509(), EVP_sha1(), md, &length), 1);
    std::string expected;
    for (unsigned int i = 0; i < length; ++i) {
        // Room for two hex digits, the blank and the terminating NUL.
        char pair[4];
        snprintf(pair, sizeof pair, "%02x ", md[i]);
        expected += pair;
    }
    const auto fingerprint = Cache::generateFingerprint(first.x509());
    EXPECT_EQ(fingerprint, expected);
    EXPECT_EQ(fingerprint.size(), 60u);
    // SHA-256 gives 32 bytes, so 32 * 3 = 96 characters.
    EXPECT_EQ(Cache::generateFingerprint(first.x509(), EVP_sha256()).size(), 96u);

    test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
    // A null certificate gives an empty string and a logged error. The caches rely on that empty
    // value to recognise a certificate they must not store.
    EXPECT_EQ(Cache::generateFingerprint(nullptr), "");
    EXPECT_TRUE(capture.contains("Could not generate fingerprint."));
}

TEST_F(CertificateValidityCacheTest, InvalidEntriesMergeAndAreRemoved) {
    Cache::addAcceptedInvalidCertificate(first.x509(), CertStatus::EXPIRED);
    Cache::addAcceptedInvalidCertificate(first.x509(), CertStatus::UNTRUSTED_ROOT);
    // The second add extends the entry instead of replacing it.
    EXPECT_EQ(Cache::getAcceptedInvalidCacheValue(first.x509()),
              (CertStatusSet{CertStatus::UNTRUSTED_ROOT, CertStatus::EXPIRED}));
    const auto fingerprint = Cache::generateFingerprint(second.x509());
    // The first status is added by fingerprint and the second by certificate; both must land in
    // one entry.
    Cache::addRejectedInvalidCertificate(fingerprint, {CertStatus::CN_NO_MATCH});
    Cache::addRejectedInvalidCertificate(second.x509(), CertStatus::EXPIRED);
    EXPECT_EQ(Cache::getRejectedInvalidCacheValue(fingerprint),
              (CertStatusSet{CertStatus::CN_NO_MATCH, CertStatus::EXPIRED}));
    // The first certificate was only accepted, so the rejected cache must know nothing of it.
    EXPECT_TRUE(Cache::getRejectedInvalidCacheValue(first.x509()).empty());

    // Removal is also done once by certificate and once by fingerprint, then checked on the second
    // certificate through the other form.
    Cache::removeFromAcceptedInvalidCache(first.x509());
    Cache::removeFromRejectedInvalidCache(fingerprint);
    EXPECT_TRUE(Cache::getAcceptedInvalidCacheValue(first.x509()).empty());
    EXPECT_TRUE(Cache::getRejectedInvalidCacheValue(second.x509()).empty());
}

TEST_F(CertificateValidityCacheTest, AcceptedCertificates) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    EXPECT_FALSE(Cache::verifyAcceptedCertificate(first.x509()));
    EXPECT_TRUE(capture.contains("Fingerprint is not trusted!"));

    Cache::addAcceptedValidCertificate(first.x509());
    Cache::addAcceptedInvalidCertificate(second.x509(), CertStatus::EXPIRED);
    // Acceptance holds for a certificate in either accepted cache, so the second one passes
    // although it was stored with EXPIRED.
    EXPECT_TRUE(Cache::verifyAcceptedCertificate(first.x509()));
    EXPECT_TRUE(Cache::verifyAcceptedCertificate(second.x509()));
    // This lookup reads the valid cache alone, which is why the second certificate is not found
    // there.
    EXPECT_TRUE(Cache::findInAcceptedValidCache(first.x509()));
    EXPECT_FALSE(Cache::findInAcceptedValidCache(second.x509()));
    EXPECT_EQ(Cache::getAcceptedValidFingerprints(), std::set<std::string>{Cache::generateFingerprint(first.x509())});

    // Null is refused before any lookup and logs a different message from an unknown fingerprint.
    EXPECT_FALSE(Cache::verifyAcceptedCertificate(nullptr));
    EXPECT_TRUE(capture.contains("Fingerprint was empty!"));
}

// Certificates without a fingerprint would all share the empty key, so accepting one would accept
// the others. Both forms of adding must therefore ignore it.
TEST_F(CertificateValidityCacheTest, CertificateWithoutFingerprintIsNeverStored) {
    test::LogCapture quiet(VYN_LOG_LEVEL_ERROR);
    Cache::addAcceptedValidCertificate(nullptr);
    Cache::addAcceptedInvalidCertificate(nullptr, CertStatus::EXPIRED);
    Cache::addRejectedInvalidCertificate(nullptr, CertStatus::EXPIRED);
    Cache::addAcceptedInvalidCertificate("", {CertStatus::EXPIRED});
    EXPECT_TRUE(Cache::getAcceptedValidFingerprints().empty());
    EXPECT_TRUE(Cache::getAcceptedInvalidCacheValue("").empty());
    EXPECT_TRUE(Cache::getRejectedInvalidCacheValue("").empty());
    EXPECT_FALSE(Cache::findInAcceptedValidCache(""));
}

TEST_F(CertificateValidityCacheTest, ClearingForgetsWhatItSays) {
    // Puts the same certificate in all three caches, so each clearing call shows exactly which of
    // them it empties.
    auto fill = [&] {
        Cache::addAcceptedValidCertificate(first.x509());
        Cache::addAcceptedInvalidCertificate(first.x509(), CertStatus::EXPIRED);
        Cache::addRejectedInvalidCertificate(first.x509(), CertStatus::EXPIRED);
    };
    fill();
    // Drops accepted invalid entries only; rejections and valid certificates stay.
    CertCacheInterface::clearAcceptedInvalidCerts();
    EXPECT_TRUE(Cache::getAcceptedInvalidCacheValue(first.x509()).empty());
    EXPECT_FALSE(Cache::getRejectedInvalidCacheValue(first.x509()).empty());
    EXPECT_TRUE(Cache::findInAcceptedValidCache(first.x509()));

    fill();
    // Wider than the call above: it empties the rejected and the accepted valid caches as well.
    CertCacheInterface::clearInvalidCertificateCache();
    EXPECT_TRUE(Cache::getAcceptedInvalidCacheValue(first.x509()).empty());
    EXPECT_TRUE(Cache::getRejectedInvalidCacheValue(first.x509()).empty());
    EXPECT_FALSE(Cache::findInAcceptedValidCache(first.x509()));
}

TEST_F(CertificateValidityCacheTest, ThreadsShareTheCaches) {
    std::vector<std::thread> threads;
    const CertStatus::Status statuses[] = {CertStatus::EXPIRED, CertStatus::UNTRUSTED_ROOT, CertStatus::CN_NO_MATCH,
                                           CertStatus::WEAK_KEY};
    for (auto status : statuses) {
        // The status is captured by value because the loop variable is gone by the time the thread
        // may read it.
        threads.emplace_back([&, status] {
            for (int i = 0; i < 200; ++i) {
                Cache::addAcceptedInvalidCertificate(first.x509(), status);
                // The results of these two reads are dropped; they are here to run alongside the
                // other threads' writes.
                Cache::verifyAcceptedCertificate(first.x509());
                Cache::getAcceptedInvalidCacheValue(first.x509());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads add one status each to the same entry, so an update lost between reading and
    // writing back would leave fewer than four.
    EXPECT_EQ(Cache::getAcceptedInvalidCacheValue(first.x509()).size(), 4u);
}

}  // namespace
}  // namespace vyn::cert
