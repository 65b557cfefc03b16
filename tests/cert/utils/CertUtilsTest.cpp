/*
 * Checks the hex conversions and the loading of certificates from memory. Loading takes the length
 * apart from the data, so the tests can pass lengths that do not fit, and whatever can't be read
 * comes back as null.
 */
#include "vyn/cert/CertUtils.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "framework/util/CHandle.h"
#include "support/CertificateMaker.h"
#include "support/LogCapture.h"

namespace vyn::cert {
namespace {

using X509Ptr = CHandle<X509, X509_free>;

// Gives two upper-case digits per byte. A null pointer yields an empty string even when the length
// says 3.
TEST(CertUtils, BytesToString) {
    const unsigned char bytes[] = {0x0a, 0xff, 0x00};
    EXPECT_EQ(CertUtils::bytesToString(bytes, 3), "0AFF00");
    EXPECT_EQ(CertUtils::bytesToString(bytes, 0), "");
    EXPECT_EQ(CertUtils::bytesToString(nullptr, 3), "");
}

TEST(CertUtils, StringToBytes) {
    // Digits are read in pairs, and a lone last digit makes a byte by itself: "0aff1" becomes 0a,
    // ff, 01. Bad digits are not reported: "zz" becomes 00, "1g" becomes 01, and "-1" is read as a
    // signed number and becomes ff.
    const struct {
        std::string hex;
        // The capacity of the output in bytes, not in digits: with 2, "0aff1" stops after 0a, ff.
        std::uint32_t size;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"0aff1", 16, {0x0a, 0xff, 0x01}}, {"0aff1", 2, {0x0a, 0xff}}, {"", 16, {}},
        {"zz0A", 16, {0x00, 0x0a}},        {"AbCd", 16, {0xab, 0xcd}}, {"1g-1", 16, {0x01, 0xff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        char buffer[16] = {};
        const auto written = CertUtils::stringToBytes(c.hex, buffer, c.size);
        // Stops the test on a wrong count before that count is used to read the buffer.
        ASSERT_EQ(written, c.expected.size());
        EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + written), c.expected);
    }
}

class LoadCertificate : public ::testing::Test {
protected:
    // The length is separate from the string's own size so that a test can pass one that is too
    // short or negative. The returned certificate is owned by the caller and freed through
    // X509Ptr.
    X509Ptr load(const std::string& bytes, std::int32_t length, CertEncoding::Format format) {
        return X509Ptr(
            CertUtils::loadCertificate(reinterpret_cast<const unsigned char*>(bytes.data()), length, format));
    }
    X509Ptr load(const std::string& bytes, CertEncoding::Format format) {
        return load(bytes, static_cast<std::int32_t>(bytes.size()), format);
    }

    test::CertificateMaker maker;
    test::Certificate certificate = maker.make(test::CertSpec::root("Loaded"));
    std::string pem = certificate.pem();
};

TEST_F(LoadCertificate, DerAndPem) {
    const auto der = certificate.der();
    auto fromDer = load(std::string(der.begin(), der.end()), CertEncoding::DER);
    ASSERT_NE(fromDer, nullptr);
    EXPECT_EQ(X509_cmp(fromDer.get(), certificate.x509()), 0);
    // One byte short is enough for DER to be refused.
    EXPECT_EQ(load(std::string(der.begin(), der.end() - 1), CertEncoding::DER), nullptr);

    // Only the first certificate is taken; text and a further certificate behind it do no harm.
    auto fromPem = load(pem + "trailing bytes\n" + maker.make(test::CertSpec::root("Second")).pem(), CertEncoding::PEM);
    ASSERT_NE(fromPem, nullptr);
    EXPECT_EQ(X509_cmp(fromPem.get(), certificate.x509()), 0);
}

TEST_F(LoadCertificate, PemStopsAtNulAndLength) {
    // A NUL behind the complete block merely ends the input.
    EXPECT_NE(load(pem + std::string("\0garbage", 8), CertEncoding::PEM), nullptr);
    // The BEGIN line takes 28 characters with its newline, so a NUL at 30 cuts the block off just
    // inside its body.
    EXPECT_EQ(load(pem.substr(0, 30) + std::string(1, '\0') + pem.substr(30), CertEncoding::PEM), nullptr);
    // The END line is 26 characters with its newline, so leaving out 40 removes it and part of the
    // body, although the bytes are still in memory.
    EXPECT_EQ(load(pem, static_cast<std::int32_t>(pem.size() - 40), CertEncoding::PEM), nullptr);
}

TEST_F(LoadCertificate, RefusesWhatCannotBeRead) {
    test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
    // The value 2 is neither of the known formats, and it is refused although the data is good.
    EXPECT_EQ(load(pem, static_cast<CertEncoding::Format>(2)), nullptr);
    EXPECT_TRUE(capture.contains("Invalid Certificate Format "));
    EXPECT_EQ(CertUtils::loadCertificate(nullptr, 10, CertEncoding::PEM), nullptr);
    EXPECT_EQ(CertUtils::loadCertificate(nullptr, 10, CertEncoding::DER), nullptr);
    EXPECT_EQ(load(pem, -1, CertEncoding::PEM), nullptr);
    EXPECT_EQ(load(pem, -1, CertEncoding::DER), nullptr);

    // An encryption header would make OpenSSL ask for a password on the terminal.
    std::string encrypted = pem;
    // The headers belong directly after the BEGIN line, and the empty line separates them from the
    // body.
    encrypted.insert(encrypted.find('\n') + 1,
                     "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\n");
    EXPECT_EQ(load(encrypted, CertEncoding::PEM), nullptr);
}

}  // namespace
}  // namespace vyn::cert
