/*
 * Checks that the parser stores a certificate's key size and compares it with a minimum on
 * request. parse must succeed before verify gives a real answer. Elliptic curve keys pass whatever
 * the minimum is.
 */
#include "cert/utils/KeyStrengthParserImpl.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "framework/util/CHandle.h"
#include "support/CertificateMaker.h"
#include "support/LogCapture.h"

namespace vyn::cert {
namespace {

using test::CertSpec;
using test::KeyKind;
using R = CertKeyStrengthResult;

// The minimum is inclusive: a 2048-bit RSA key passes 2048 and fails 2049. The P-256 key passes
// 4096 although it has just 256 bits.
TEST(KeyStrengthParser, MinimumSizeExceptForEllipticCurveKeys) {
    test::CertificateMaker maker;
    const auto root = maker.make(CertSpec::root("Strength Root"));
    const struct {
        KeyKind key;
        int minimum;
        R::Result expected;
    } cases[] = {
        {KeyKind::Rsa2048, 2048, R::SUCCESS}, {KeyKind::Rsa2048, 2049, R::FAILURE},
        {KeyKind::Rsa1024, 2048, R::FAILURE}, {KeyKind::Rsa1024, -1, R::SUCCESS},
        {KeyKind::EcP256, 4096, R::SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        KeyStrengthParserFactory factory;
        auto parser = factory.buildKeyStrengthParser();
        // The certificate is gone after this statement, so verify works from what parse stored.
        EXPECT_EQ(parser->parse(maker.make({.commonName = "k", .issuer = &root, .key = c.key}).x509()), R::SUCCESS);
        EXPECT_TRUE(parser->parsed());
        EXPECT_EQ(parser->verify(c.minimum), c.expected);
    }
}

// A missing key is not a parse error. It counts as size 0, so it fails a minimum of 1 but passes
// 0.
TEST(KeyStrengthParser, CertificateWithoutKeyHasSizeZero) {
    CHandle<X509, X509_free> empty(X509_new());
    KeyStrengthParserImpl parser;
    test::LogCapture capture;
    EXPECT_EQ(parser.parse(empty.get()), R::SUCCESS);
    EXPECT_TRUE(capture.contains("Cert KeyStrength parsed: 0"));
    EXPECT_EQ(parser.verify(1), R::FAILURE);
    EXPECT_EQ(parser.verify(0), R::SUCCESS);
}

// A minimum of 0 would pass for a parsed certificate without a key, so the internal error here
// shows that "not parsed" is kept apart from "size 0". A failed parse leaves that state as it was.
TEST(KeyStrengthParser, UnparsedParserAnswersInternalError) {
    KeyStrengthParserImpl parser;
    EXPECT_EQ(parser.verify(0), R::INTERNAL_ERROR);
    EXPECT_EQ(parser.parse(nullptr), R::INTERNAL_ERROR);
    EXPECT_EQ(parser.verify(0), R::INTERNAL_ERROR);
}

}  // namespace
}  // namespace vyn::cert
