#include "http/proxy/ProxyBypassReader.h"

#include <regex>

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

/// The token's pattern as an ECMAScript expression would take it, the way the list was always read; short inputs only.
bool ecmaScriptMatch(const std::string& token, const std::string& host) {
    std::string pattern;
    for (const char c : token) {
        pattern += c == '.' ? std::string("\\.") : c == '*' ? std::string(".*") : std::string(1, c);
    }
    return std::regex_match(host, std::regex(pattern, std::regex::ECMAScript));
}

TEST(ProxyBypassReader, NamesAndPatternsMatchAsTheirExpressionsDo) {
    const struct {
        std::string token;
        std::string host;
        bool matches;
    } cases[] = {
        {"a*c", "abc", true},
        {"a*c", "ab", false},
        {"a*a", "a", false},
        {"a*b*a", "aba", true},
        {"a*b*a", "aa", false},
        {"*a*a*", "banana", true},
        {"*a*a*", "bnn", false},
        {"*x", "x", true},
        {"**.b.c", "a.b.c", true},
        {"ab*ab*ab", "abababab", true},
        {"ab*ab*ab", "ababa", false},
        {"aab*aab", "aabaab", true},
        {"*aab*", "aaaab", true},
        {"a*", "a\nb", false},  // a star crosses no line end
        {"a*", "a\rb", false},
        {"caf\xc3\xa9.*", "caf\xc3\xa9.fr", true},
        {"[a-c].d", "b.d", true},
        {"[a-c].d", "e.d", false},
        {"(www|ftp).e.f", "ftp.e.f", true},
        {"a+.b", "aaa.b", true},
        {"^a.b$", "a.b", true},
        {"x{2}", "xx", true},
        {"\\d+.*", "10.1.2.3", true},
        {"\xff+", "\xff\xff", true},  // bytes, whether or not they read as UTF-8
        {"(caf\xc3\xa9)", "caf\xc3\xa9", true},
        {"(a)*", "a\rb", false},  // nor does a star in a pattern
        {"(a)*", "a\nb", false},
        {"(a)[.]*", "a...", true},
        {"(a)[^x]b", "a\rb", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("token '" + c.token + "' host '" + c.host + "'");
        ASSERT_EQ(ecmaScriptMatch(c.token, c.host), c.matches);
        test::LogCapture capture;
        // No host here ends in its token after a dot, so the pattern rule alone decides.
        EXPECT_EQ(ProxyBypassReader(c.token).isProxyRequired(c.host), !c.matches);
        EXPECT_FALSE(capture.contains("Regex failed"));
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

TEST(ProxyBypassReader, HostileTokensAndHostsEndPromptly) {
    const std::string nested = std::string(30000, '(') + "a" + std::string(30000, ')');
    const struct {
        std::string list;
        std::string host;
        bool proxyRequired;
        bool warned;
    } cases[] = {
        {"****x", std::string(255, 'a'), true, false},
        {"****x", std::string(254, 'a') + "x", false, false},
        {"*a*a*a*a*a*a*a*a*b", std::string(100000, 'a'), true, false},
        {"(x+x+)+y", std::string(5000, 'x'), true, false},
        {"(a|aa)*c", std::string(5000, 'a'), true, false},
        {"a{99999999999999999999}", "a", true, false},  // a count past any bound is no count: the braces are text
        {"a{1000}{1000}{1000}", "a", true, true},
        {nested, "a", false, false},
        {std::string(30000, '('), "a", true, true},
        {"*", std::string(100000, 'a') + ".b.c", false, false},
        {"b.c", std::string(100000, 'a') + ".b.c", false, false},
        {std::string(50000, 'a') + "*" + std::string(50000, 'a'), std::string(200000, 'a'), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("token of " + std::to_string(c.list.size()) + " characters, host of " +
                     std::to_string(c.host.size()));
        test::LogCapture capture;
        EXPECT_EQ(ProxyBypassReader(c.list).isProxyRequired(c.host), c.proxyRequired);
        EXPECT_EQ(capture.contains("Regex failed: "), c.warned);
    }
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
