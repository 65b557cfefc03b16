#include "vyn/common/Cookie.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::common {
namespace {

std::string line(std::initializer_list<const char*> fields) {
    std::string text;
    bool first = true;
    for (const char* field : fields) {
        if (!first) {
            text += '\t';
        }
        first = false;
        text += field;
    }
    return text;
}

TEST(Cookie, ReadsTheSevenFieldsOfAJarLine) {
    const std::string raw = line({"d1.d2", "FALSE", "/", "TRUE", "0", "N", "V"});
    const Cookie cookie(raw);
    EXPECT_FALSE(cookie.isEmpty());
    EXPECT_EQ(cookie.getDomain(), "d1.d2");
    EXPECT_FALSE(cookie.isTailMatchAllowed());
    EXPECT_EQ(cookie.getPath(), "/");
    EXPECT_TRUE(cookie.isSecureConnectionRequired());
    EXPECT_EQ(cookie.getExpirationDate(), 0);
    EXPECT_EQ(cookie.getName(), "N");
    EXPECT_EQ(cookie.getValue(), "V");
    EXPECT_EQ(cookie.getRawFormat(), raw);

    const Cookie copy = cookie;
    EXPECT_EQ(copy.getValue(), "V");
    EXPECT_EQ(copy, cookie);
}

TEST(Cookie, LinesWithFewerThanSevenFieldsAreRejected) {
    const std::string cases[] = {
        line({"d1", "FALSE", "/", "TRUE", "0", "N", ""}),  // an empty value ends the line with a tab
        line({"d1", "FALSE", "/", "TRUE", "0"}),
        "",
    };
    const int counts[] = {6, 5, 0};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
        const Cookie cookie(cases[i]);
        EXPECT_TRUE(cookie.isEmpty());
        EXPECT_EQ(cookie.getName(), "");
        EXPECT_EQ(cookie.getValue(), "");
        EXPECT_EQ(cookie.getRawFormat(), "");
        EXPECT_EQ(cookie, Cookie());
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_EQ(capture.lines()[0].message,
                  "Unexpected number of tokens in cookie raw format : " + std::to_string(counts[i]));
        EXPECT_EQ(capture.lines()[0].logger, "vyn.http");
    }
}

TEST(Cookie, EmptyFieldsBetweenTabsCountAndExtraFieldsStayInTheLine) {
    const std::string sparse = line({"", "", "", "", "", "", "V"});
    const Cookie fromSparse(sparse);
    EXPECT_FALSE(fromSparse.isEmpty());
    EXPECT_EQ(fromSparse.getValue(), "V");
    EXPECT_EQ(fromSparse.getDomain(), "");

    const std::string longer = line({"d1", "TRUE", "/p", "FALSE", "1700000000", "N", "V", "extra", "more"});
    const Cookie fromLonger(longer);
    EXPECT_EQ(fromLonger.getValue(), "V");
    EXPECT_EQ(fromLonger.getExpirationDate(), 1700000000);
    EXPECT_EQ(fromLonger.getRawFormat(), longer);
}

TEST(Cookie, FlagsAreTheWordTrueInAnyCase) {
    const struct {
        const char* word;
        bool flag;
    } cases[] = {{"TRUE", true}, {"True", true}, {"true", true}, {"tRuE", true},  {"FALSE", false},
                 {"1", false},   {"yes", false}, {"", false},    {"truex", false}};
    for (const auto& c : cases) {
        const Cookie cookie(line({"d1", c.word, "/", c.word, "0", "N", "V"}));
        EXPECT_EQ(cookie.isTailMatchAllowed(), c.flag) << c.word;
        EXPECT_EQ(cookie.isSecureConnectionRequired(), c.flag) << c.word;
    }
}

TEST(Cookie, ExpiryIsHeldToThe32BitRange) {
    const struct {
        const char* field;
        long expiry;
    } cases[] = {
        {"0", 0},
        {"1700000000", 1700000000},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-5", -5},
        {"-2147483649", -2147483648L},
        {"+42", 42},
        {" 42", 42},
        {"42abc", 42},
        {"abc", 0},
        {"-", 0},
    };
    for (const auto& c : cases) {
        const Cookie cookie(line({"d1", "TRUE", "/", "TRUE", c.field, "N", "V"}));
        EXPECT_EQ(cookie.getExpirationDate(), c.expiry) << c.field;
    }
}

TEST(Cookie, HttpOnlyMarkerIsDroppedFromTheDomainOnly) {
    const std::string raw = line({"#HttpOnly_d1.d2", "TRUE", "/", "TRUE", "0", "N", "V"});
    const Cookie cookie(raw);
    EXPECT_EQ(cookie.getDomain(), "d1.d2");
    EXPECT_EQ(cookie.getRawFormat(), raw);
}

TEST(Cookie, EqualityComparesTheWholeLines) {
    const std::string raw = line({"d1", "TRUE", "/", "TRUE", "0", "N", "V"});
    EXPECT_EQ(Cookie(raw), Cookie(raw));
    const Cookie parsed(raw);
    const Cookie copy = parsed;  // shares the encrypted line
    EXPECT_EQ(copy, parsed);
    EXPECT_NE(copy, Cookie(line({"d1", "TRUE", "/", "TRUE", "0", "N", "W"})));
    EXPECT_NE(Cookie(raw), Cookie(line({"d1", "true", "/", "TRUE", "0", "N", "V"})));
    EXPECT_NE(Cookie(raw), Cookie(line({"d1", "TRUE", "/", "TRUE", "00", "N", "V"})));
    EXPECT_NE(Cookie(raw), Cookie());
    EXPECT_EQ(Cookie(), Cookie());
    EXPECT_TRUE(Cookie().isEmpty());
}

}  // namespace
}  // namespace vyn::common
