/*
 * Pins down text helpers that work on raw bytes: trimming, strict UTF-8 decoding, and case rules
 * that know ASCII letters only.
 */
#include "common/text/TextUtils.h"

#include <clocale>

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(TextUtils, TrimsAsciiWhitespaceFromBothEnds) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {" \t a b \r\n", "a b"},    {"", ""}, {" \t\n\v\f\r", ""}, {"x", "x"},
        {"\xA0x\xA0", "\xA0x\xA0"},  // a no-break space is no ASCII whitespace
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::trimWhitespace(c.text), c.trimmed) << c.text;
    }
}

TEST(TextUtils, DecodesWellFormedUtf8AndRefusesTheRest) {
    EXPECT_EQ(utf8ToWide(""), L"");
    EXPECT_EQ(utf8ToWide("h1.d1"), L"h1.d1");
    EXPECT_EQ(utf8ToWide("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), L"caf\u00E9 \u20AC \U0001F600");
    // In order: a cut-off sequence, a wrong second byte, two overlong forms, a surrogate, a value
    // above U+10FFFF, an impossible byte and a lone continuation byte. One bad spot empties the
    // whole result, so "a\xC3(" does not even yield "a".
    for (const char* bad :
         {"\xC3", "a\xC3(", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\x80"}) {
        EXPECT_EQ(utf8ToWide(bad), L"") << bad;
    }
}

TEST(TextUtils, CaseRulesAreAsciiWhateverTheLocale) {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    // A later setlocale() call may overwrite the returned string, so it is copied before the
    // locale changes.
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(toUpper("aZ09-\xE9\xC3\xA9"), "AZ09-\xE9\xC3\xA9");
    EXPECT_TRUE(edge::caseInsensitiveEquals("Ab", "aB"));
    EXPECT_FALSE(edge::caseInsensitiveEquals("Ab", "Ab "));
    // These bytes are the two cases of one letter in Latin-1, yet they must stay different.
    EXPECT_FALSE(edge::caseInsensitiveEquals("\xE9", "\xC9"));
    EXPECT_TRUE(edge::caseInsensitiveEquals("", ""));
    std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace vyn
