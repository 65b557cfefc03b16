/*
 * Checks how the basic and extended key usages of a certificate are read and compared with a list
 * of required ones. The fixture's helper makes and parses a certificate, and the tests then query
 * the returned parser. The two kinds treat absence differently: without the basic extension
 * everything is allowed, while without the extended one no purpose is found.
 */
#include "cert/utils/KeyUsageParserImpl.h"

#include <gtest/gtest.h>

#include "support/CertificateMaker.h"
#include "support/LogCapture.h"

namespace vyn::cert {
namespace {

using test::CertificateMaker;
using test::CertSpec;
using B = BasicKeyUsage;
using E = ExtendedKeyUsage;
using R = CertKeyUsageResult;

class KeyUsageParserTest : public ::testing::Test {
protected:
    // Both usages are given in OpenSSL's extension syntax. The certificate is a temporary, so the
    // returned parser can rely only on what parse stored. A failed parse is recorded, but the
    // parser is returned all the same.
    KeyUsageParserImpl parsed(const std::string& keyUsage, const std::string& extendedKeyUsage) {
        KeyUsageParserImpl parser;
        EXPECT_EQ(parser.parse(maker
                                   .make({.commonName = "ku",
                                          .issuer = &root,
                                          .keyUsage = keyUsage,
                                          .extendedKeyUsage = extendedKeyUsage})
                                   .x509()),
                  R::SUCCESS);
        return parser;
    }

    CertificateMaker maker;
    test::Certificate root = maker.make(CertSpec::root("Usage Root"));
};

TEST_F(KeyUsageParserTest, WithoutKeyUsageExtensionEveryUsageIsAllowed) {
    auto parser = parsed("", "");
    // True although the certificate has no such extension: absence is treated as if all usages
    // were set.
    EXPECT_TRUE(parser.hasBasicKeyUsage());
    EXPECT_EQ(parser.verifyBasicKeyUsage({B::DIGITAL_SIGNATURE, B::NON_REPUDIATION, B::KEY_ENCIPHERMENT,
                                          B::DATA_ENCIPHERMENT, B::KEY_AGREEMENT, B::KEY_CERT_SIGN, B::CRL_SIGN,
                                          B::ENCIPHER_ONLY, B::DECIPHER_ONLY}),
              R::SUCCESS);
    EXPECT_FALSE(parser.hasExtendedKeyUsage());
    EXPECT_FALSE(parser.isAnyExtendedKeyUsageSet());
    EXPECT_EQ(parser.verifyExtendedKeyUsage({E::SERVER_AUTH}), R::NO_MATCHING_EXTENDED_KEY_USAGE_FOUND);
    // An empty list requires nothing and so succeeds even without the extension.
    EXPECT_EQ(parser.verifyExtendedKeyUsage({}), R::SUCCESS);
}

TEST_F(KeyUsageParserTest, EveryListedUsageIsRequired) {
    // Must exist before the helper runs, because the usages found are logged during parsing.
    test::LogCapture capture;
    auto parser = parsed("critical,digitalSignature,keyEncipherment", "serverAuth,clientAuth");
    EXPECT_TRUE(
        capture.contains("Basic Key Usage in cert: [DIGITAL_SIGNATURE, KEY_ENCIPHERMENT], Extended Key Usage "
                         "in cert: [SERVER_AUTH, CLIENT_AUTH]"))
        << capture.text();
    EXPECT_EQ(parser.verifyBasicKeyUsage({B::DIGITAL_SIGNATURE, B::KEY_ENCIPHERMENT}), R::SUCCESS);
    // One missing usage is enough to fail, even though DIGITAL_SIGNATURE is present. The log then
    // names the missing one.
    EXPECT_EQ(parser.verifyBasicKeyUsage({B::DIGITAL_SIGNATURE, B::KEY_AGREEMENT}),
              R::NO_MATCHING_BASIC_KEY_USAGE_FOUND);
    EXPECT_TRUE(capture.contains("No matching key usage found in cert for: KEY_AGREEMENT"));
    EXPECT_EQ(parser.verifyExtendedKeyUsage({E::SERVER_AUTH, E::CLIENT_AUTH}), R::SUCCESS);
    EXPECT_EQ(parser.verifyExtendedKeyUsage({E::SERVER_AUTH, E::CODE_SIGNING}),
              R::NO_MATCHING_EXTENDED_KEY_USAGE_FOUND);
    EXPECT_TRUE(capture.contains("No matching extended key usage found in cert for: CODE_SIGNING"));
    EXPECT_TRUE(parser.hasExtendedKeyUsage());
    EXPECT_FALSE(parser.isAnyExtendedKeyUsageSet());
}

// The any-purpose entry sets its own flag but is not treated as a wildcard: SERVER_AUTH is still
// not found. A caller that wants to honour it has to ask isAnyExtendedKeyUsageSet.
TEST_F(KeyUsageParserTest, AnyExtendedKeyUsageSatisfiesNoPurpose) {
    auto parser = parsed("digitalSignature", "anyExtendedKeyUsage");
    EXPECT_TRUE(parser.hasExtendedKeyUsage());
    EXPECT_TRUE(parser.isAnyExtendedKeyUsageSet());
    EXPECT_EQ(parser.verifyExtendedKeyUsage({E::SERVER_AUTH}), R::NO_MATCHING_EXTENDED_KEY_USAGE_FOUND);
    // Once the basic extension is present, usages it does not list are refused.
    EXPECT_EQ(parser.verifyBasicKeyUsage({B::DECIPHER_ONLY}), R::NO_MATCHING_BASIC_KEY_USAGE_FOUND);
}

TEST_F(KeyUsageParserTest, UnparsedParserAnswersInternalError) {
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    KeyUsageParserImpl parser;
    EXPECT_EQ(parser.parse(nullptr), R::INTERNAL_ERROR);
    EXPECT_TRUE(capture.contains("Invalid cert passed in!"));
    EXPECT_FALSE(parser.parsed());
    // False here, unlike for a parsed certificate without the extension, so nothing is allowed by
    // default before a successful parse.
    EXPECT_FALSE(parser.hasBasicKeyUsage());
    // Even the empty list, which succeeds on a parsed certificate, gives an internal error here.
    EXPECT_EQ(parser.verifyBasicKeyUsage({}), R::INTERNAL_ERROR);
    EXPECT_EQ(parser.verifyExtendedKeyUsage({}), R::INTERNAL_ERROR);
}

}  // namespace
}  // namespace vyn::cert
