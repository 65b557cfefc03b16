#include "http/tls/OpenSSLOptions.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "support/LogCapture.h"

namespace vyn::http {
namespace {

TEST(OpenSSLOptionsTest, SwitchesOffTheVersionsTheMaskLeavesOut) {
    const long sslv3 = static_cast<long>(SSL_OP_NO_SSLv3);
    const long tls10 = static_cast<long>(SSL_OP_NO_TLSv1);
    const long tls11 = static_cast<long>(SSL_OP_NO_TLSv1_1);
    const long tls12 = static_cast<long>(SSL_OP_NO_TLSv1_2);
    const struct {
        long mask;
        long options;
        const char* logged;  // nullptr: nothing logged
    } cases[] = {
        {7, sslv3, nullptr},
        {4, sslv3 | tls10 | tls11, "OpenSSL Options: SSL_OP_NO_SSLv3 SSL_OP_NO_TLSv1 SSL_OP_NO_TLSv1_1"},
        {3, sslv3 | tls12, "OpenSSL Options: SSL_OP_NO_SSLv3 SSL_OP_NO_TLSv1_2"},
        {0, sslv3 | tls10 | tls11 | tls12,
         "OpenSSL Options: SSL_OP_NO_SSLv3 SSL_OP_NO_TLSv1 SSL_OP_NO_TLSv1_1 SSL_OP_NO_TLSv1_2"},
        {0xF8 | 7, sslv3, nullptr},
    };
    for (const auto& c : cases) {
        test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
        EXPECT_EQ(OpenSSLOptions::getOptions(c.mask), c.options) << "mask " << c.mask;
        const auto lines = log.lines();
        if (c.logged == nullptr) {
            EXPECT_TRUE(lines.empty()) << log.text();
        } else {
            ASSERT_EQ(lines.size(), 1u) << log.text();
            EXPECT_EQ(lines[0].message, c.logged);
        }
    }
}

}  // namespace
}  // namespace vyn::http
