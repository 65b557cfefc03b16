#include "http/proxy/ProxyBypassReader.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::http {
namespace {

TEST(ProxyBypassReader, MatchingRules) {
    const struct {
        const char* list;
        const char* host;
        bool proxyRequired;
    } cases[] = {
        {"*.b.c;10.*,<local>", "intranet", false},
        {"*.b.c;10.*,<local>", "X.B.C", false},
        {"*.b.c;10.*,<local>", "10.1.2.3", false},
        {"*.b.c;10.*,<local>", "b.c", true},
        {"*.b.c;10.*,<local>", "a.d", true},
        {"<LOCAL>", "printserver", false},
        {"<local>", "printserver.b", true},
        {"<local>", "127.0.0.1", true},
        {"b.c", "b.c", false},
        {"b.c", "a.b.c", false},
        {"b.c", "x.y.b.c", false},
        {"b.c", "ab.c", true},
        {".b.c", "a.b.c", true},
        {".b.c", "b.c", true},
        {"*", "anything.at.all", false},
        {"a.b\tb.c", "b.c", true},
        {"b.c:8080", "b.c", true},
        {"  B.C  ", "b.c", false},
        {"a?b", "b", false},  // other characters keep their pattern meaning: 'a' is optional
    };
    for (const auto& c : cases) {
        ProxyBypassReader reader(c.list);
        EXPECT_EQ(reader.isProxyRequired(c.host), c.proxyRequired) << "list '" << c.list << "' host " << c.host;
    }
}

TEST(ProxyBypassReader, EmptyHostOrListUsesTheProxy) {
    test::LogCapture capture;
    EXPECT_TRUE(ProxyBypassReader(" ;, ").isProxyRequired("a.b"));
    EXPECT_TRUE(capture.contains("Bypass List is empty, default to using the proxy"));
    EXPECT_TRUE(ProxyBypassReader("*").isProxyRequired(""));
    EXPECT_TRUE(capture.contains("Hostname is empty, default to using the proxy"));
}

TEST(ProxyBypassReader, BadPatternIsSkippedAndLaterTokensTried) {
    test::LogCapture capture;
    EXPECT_FALSE(ProxyBypassReader("[x;(y;a.b").isProxyRequired("a.b"));
    EXPECT_TRUE(capture.contains("Regex failed: "));

    // The search stops at the first match, so a bad pattern after it is never compiled.
    test::LogCapture second;
    EXPECT_FALSE(ProxyBypassReader("a.b;[x").isProxyRequired("a.b"));
    EXPECT_FALSE(second.contains("Regex failed"));
}

TEST(ProxyBypassReader, HugeHostSkipsOnlyThePatternRule) {
    const std::string huge = std::string(100000, 'a') + ".b.c";
    EXPECT_TRUE(ProxyBypassReader("*").isProxyRequired(huge));
    EXPECT_FALSE(ProxyBypassReader("*;b.c").isProxyRequired(huge));  // the suffix rule needs no pattern
}

TEST(ProxyBypassReader, TokensAreKeptAsWrittenAndReparsingAppends) {
    ProxyBypassReader reader("  X.B.C");
    EXPECT_EQ(reader.getBypassListTokens(), std::vector<std::string>{"X.B.C"});
    reader.parseBypassList();
    EXPECT_EQ(reader.getBypassListTokens(), (std::vector<std::string>{"X.B.C", "X.B.C"}));

    std::vector<std::string> tokens;
    tokenize(";;a;;b;", tokens, ";");
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
    tokenize(";;;", tokens, ";");
    EXPECT_EQ(tokens.size(), 2u);
}

}  // namespace
}  // namespace vyn::http
