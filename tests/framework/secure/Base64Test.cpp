/*
 * Compares the plain and URL-safe Base64 encoders with known results, then checks where line
 * breaks fall and what the encoding objects tell about their alphabet and padding.
 */
#include "vyn/framework/Base64.h"

#include <string>

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(Base64, EncodesWithoutPaddingInEitherAlphabet) {
    // The bytes FB FF split into 62, 63 and 60, hence "+/8" or "-_8": the two alphabets differ in
    // just the values 62 and 63.
    const struct {
        std::string input;
        std::string base64;
        std::string base64url;
    } cases[] = {
        {"abc", "YWJj", "YWJj"},
        {"ab", "YWI", "YWI"},
        {"a", "YQ", "YQ"},
        {"\xFB\xFF", "+/8", "-_8"},
        {"\xFB\xEF\xBE", "++++", "----"},
        {"example.com", "ZXhhbXBsZS5jb20", "ZXhhbXBsZS5jb20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(Base64Encoding::instance(), c.input.data(), c.input.size(), false), c.base64) << c.input;
        EXPECT_EQ(base64urlEncode(c.input.data(), c.input.size(), false), c.base64url) << c.input;
    }
}

TEST(Base64, LineBreakFollowsEveryFullLine) {
    const std::string bytes(111, 'x');
    const std::string line(72, 'e');
    // Masks the letters, so that a comparison shows length and break positions alone.
    auto encode = [&](std::uint32_t count) {
        std::string out = base64urlEncode(bytes.data(), count, true);
        for (char& c : out) {
            if (c != '\r' && c != '\n') {
                c = 'e';
            }
        }
        return out;
    };
    // Three bytes make four characters, so 54 bytes fill a line of 72 exactly and get a break even
    // at the end. With 53 there are 71 characters and no break.
    EXPECT_EQ(encode(54), line + "\r\n");
    EXPECT_EQ(encode(55), line + "\r\n" + "ee") << "no line break after a final partial group";
    EXPECT_EQ(encode(108), line + "\r\n" + line + "\r\n");
    EXPECT_EQ(encode(53), std::string(71, 'e'));
    EXPECT_EQ(base64urlEncode(bytes.data(), 0, true), "");
    EXPECT_EQ(base64urlEncode(nullptr, 3, true), "");
}

TEST(Base64, EncodingsDescribeThemselves) {
    const Encoding& plain = Base64Encoding::instance();
    const Encoding& url = Base64urlEncoding::instance();
    EXPECT_FALSE(plain.isUrlSafe());
    EXPECT_TRUE(url.isUrlSafe());
    EXPECT_EQ(plain.encodingPadding(), "=");
    EXPECT_EQ(url.encodingPadding(), "%3D");
    EXPECT_EQ(url.decodingPadding(), "=");
    auto value = [](const Encoding& encoding, char c) {
        // The cast keeps a char with its high bit set from becoming a negative index.
        return encoding.decodingTable()[static_cast<unsigned char>(c)];
    };
    EXPECT_EQ(value(url, '-'), 62);
    EXPECT_EQ(value(url, '+'), 0xFF);
    EXPECT_EQ(value(plain, '/'), 63);
    EXPECT_EQ(value(plain, '='), 0);
    // After 26 capitals, 'z' is 26 + 25 = 51.
    EXPECT_EQ(value(plain, 'z'), 51);
}

}  // namespace
}  // namespace vyn
