/*
 * Checks how header pairs become the curl_slist given to libcurl, one "Name: value" line for each
 * accepted pair. A pair that could smuggle in a second line is left out, a Host line can be added
 * from the URL, and holdsExactly tells whether a list already built fits the pairs of another
 * request.
 */
#include "http/utils/CurlHeaders.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::http {
namespace {

// Copies the text out of the linked list, so a test can compare content and order in one step.
std::vector<std::string> lines(const CurlHeaders& headers) {
    std::vector<std::string> result;
    for (const curl_slist* item = headers.get(); item != nullptr; item = item->next) {
        result.emplace_back(item->data);
    }
    return result;
}

TEST(CurlHeaders, EmptyListsHaveNoHead) {
    test::LogCapture capture;
    EXPECT_EQ(CurlHeaders(nullptr).get(), nullptr);
    EXPECT_EQ(CurlHeaders(std::make_shared<HeaderList>()).get(), nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(CurlHeaders, LinesInOrderWithInjectionRefused) {
    test::LogCapture capture;
    // The length 6 is needed for the third name: without it the string would end at the embedded
    // NUL and become the valid name X-N. The empty value is allowed and keeps its place in the
    // list.
    auto pairs = std::make_shared<HeaderList>(HeaderList{
        {"Accept", "text/plain"},
        {"X-Evil", "a\r\nInjected: yes"},
        {std::string("X-N\0ul", 6), "v"},
        {"X-Empty", ""},
    });
    CurlHeaders headers(pairs);
    EXPECT_EQ(lines(headers), (std::vector<std::string>{"Accept: text/plain", "X-Empty: "}));
    // The count is that of the pairs given, refused ones included, and the indexes in the messages
    // start at 0.
    EXPECT_TRUE(capture.contains("Number of Request Headers : 4"));
    EXPECT_TRUE(capture.contains("Fail to append header to list, header index: 1"));
    EXPECT_TRUE(capture.contains("Fail to append header to list, header index: 2"));
    // The log names a refused header by index only, so its text cannot forge a log line either.
    EXPECT_FALSE(capture.contains("Injected")) << capture.text();
}

TEST(CurlHeaders, HostLineForSNI) {
    const struct {
        const char* url;
        bool useSNI;
        const char* name;
        // Null means that no line may be added: when SNI is off, or when the name or the URL is
        // empty. Otherwise the line has the host as written, with brackets and an explicit port
        // but without user information or path.
        const char* line;
    } cases[] = {
        {"https://h:8443/p", true, "Host", "Host: h:8443"},
        {"https://h/p", true, "Host", "Host: h"},
        {"https://a:x@b/p", true, "Host", "Host: b"},
        {"https://[2001:db8::1]:8443/", true, "Host", "Host: [2001:db8::1]:8443"},
        {"https://h/p", false, "Host", nullptr},
        {"https://h/p", true, "", nullptr},
        {"", true, "Host", nullptr},
    };
    for (const auto& c : cases) {
        CurlHeaders headers(nullptr);
        headers.appendHeaderForSNI(c.name, c.url, c.useSNI);
        if (c.line == nullptr) {
            EXPECT_EQ(headers.get(), nullptr) << c.url;
        } else {
            EXPECT_EQ(lines(headers), std::vector<std::string>{c.line}) << c.url;
        }
    }
}

// Lines kept on a handle serve a next request only when they are the lines its headers give, each in its place.
TEST(CurlHeaders, HoldsExactlyTheLinesOfTheSamePairs) {
    // The altered pairs below each differ from this list in one respect. User-Agenx has the same
    // length as the real name, and ua/10 begins with ua/1, so comparing lengths or prefixes alone
    // would not be enough.
    const HeaderList built{{"Accept", "text/plain"}, {"User-Agent", "ua/1"}};
    const CurlHeaders headers(std::make_shared<HeaderList>(built));
    const struct {
        const char* what;
        HeaderList pairs;
        bool holds;
    } cases[] = {
        {"the same pairs", built, true},
        {"another value", {{"Accept", "text/plain"}, {"User-Agent", "ua/2"}}, false},
        {"a longer value", {{"Accept", "text/plain"}, {"User-Agent", "ua/10"}}, false},
        {"another name", {{"Accept", "text/plain"}, {"User-Agenx", "ua/1"}}, false},
        {"the other order", {{"User-Agent", "ua/1"}, {"Accept", "text/plain"}}, false},
        {"a pair fewer", {{"Accept", "text/plain"}}, false},
        {"a pair more", {{"Accept", "text/plain"}, {"User-Agent", "ua/1"}, {"X", "1"}}, false},
        {"no pairs", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(headers.holdsExactly(c.pairs), c.holds) << c.what;
    }
    // No list and no pairs match, so a request without headers can reuse a handle that has none.
    EXPECT_TRUE(CurlHeaders(nullptr).holdsExactly({}));

    CurlHeaders secret(std::make_shared<HeaderList>(HeaderList{{"X-EdgeAuth", "t"}}));
    // Once a header is withheld the list no longer counts as holding it, so a next request with
    // the same pair cannot take the list as it is.
    secret.withhold("X-EdgeAuth");
    EXPECT_FALSE(secret.holdsExactly({{"X-EdgeAuth", "t"}}));
}

}  // namespace
}  // namespace vyn::http
