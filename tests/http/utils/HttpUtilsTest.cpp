/*
 * Table-driven checks of how URL and host strings are cut into parts, how text is percent-encoded
 * and how a proxy entry is chosen. Rows pair an input with its expected result, and a SCOPED_TRACE
 * or a streamed message names the row that failed. Malformed input is part of the contract here:
 * it yields an empty string, 0 or false instead of an exception. Several tests also hold a
 * LogCapture while they call, because the message and the function name it is logged under are
 * checked as well.
 */
#include "vyn/http/HttpUtils.h"

#include <functional>

#include <gtest/gtest.h>

#include "http/utils/HttpEncoding.h"
#include "platform/logger/Log.h"
#include "support/LogCapture.h"

namespace vyn::http {
namespace {

// One URL and what the cutting functions return for it. An empty string or a port of 0 stands for
// a part that was not found, so callers cannot tell a missing port from an explicit 0.
struct UrlCase {
    const char* url;
    const char* protocol;
    const char* host;
    unsigned int port;
    // Runs from the first '/' after the host to the end, query included; a URL without a path
    // gives "" and not "/".
    const char* request;
    // Everything before the request. It needs a "://" to be present, so "h1.d1.d2:8080" has no
    // base URL although it has a host and a port.
    const char* baseUrl;
    const char* filename;
};

// The cut points that callers compare with one another.
constexpr UrlCase kUrls[] = {
    {"https://[2001:db8::1]:8443/a?b=c", "https", "2001:db8::1", 8443, "/a?b=c", "https://[2001:db8::1]:8443", "a?b=c"},
    {"https://[2001:db8::1]/x", "https", "2001:db8::1", 0, "/x", "https://[2001:db8::1]", "x"},
    {"https://[2001:db8::1]:443", "https", "2001:db8::1", 443, "", "https://[2001:db8::1]:443", "[2001:db8::1]:443"},
    {"http://2001:db8::1", "http", "2001:db8::1", 0, "", "http://2001:db8::1", "2001:db8::1"},
    {"http://h1.d1.d2", "http", "h1.d1.d2", 0, "", "http://h1.d1.d2", "h1.d1.d2"},
    {"http://h1.d1.d2/", "http", "h1.d1.d2", 0, "/", "http://h1.d1.d2", ""},
    {"h1.d1.d2:8080", "", "h1.d1.d2", 8080, "", "", ""},
    {"HTTPS://h1.d1:99999/f.txt", "HTTPS", "h1.d1", 99999, "/f.txt", "HTTPS://h1.d1:99999", "f.txt"},
    {"https://h1.d1:x80/", "https", "h1.d1", 0, "/", "https://h1.d1:x80", ""},
    {"https://h1.d1: 81/", "https", "h1.d1", 81, "/", "https://h1.d1: 81", ""},
    {"https://h1.d1:/", "https", "h1.d1", 0, "/", "https://h1.d1:", ""},
    {"https://h1.d1:", "https", "h1.d1", 0, "", "https://h1.d1:", "h1.d1:"},
    {"https://h1.d1/a:80", "https", "h1.d1", 0, "/a:80", "https://h1.d1", "a:80"},
    {"https://u1:pw@h1.d1:443/x", "https", "u1", 0, "/x", "https://u1:pw@h1.d1:443", "x"},
    {"http://h1.d1?x=1", "http", "h1.d1?x=1", 0, "", "http://h1.d1?x=1", "h1.d1?x=1"},
    {"://h1.d1/p", "", "h1.d1", 0, "/p", "://h1.d1", "p"},
    {"https://", "https", "", 0, "", "https://", ""},
    {"https://[2001:db8::1", "https", "[2001", 0, "", "https://[2001:db8::1", "[2001:db8::1"},
    {"/", "", "", 0, "/", "", ""},
    {"x", "", "x", 0, "", "", ""},
};

// The six cuts run over the same rows so that they stay consistent: for a URL with a scheme, base
// URL plus request gives back the whole input. The port is parsed as a plain number without a
// range check, so 99999 comes back as it is, while "x80" gives 0.
TEST(HttpUtils, CutsUrlsAtTheirDelimiters) {
    for (const auto& c : kUrls) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HttpUtils::extractProtocolFromHttpUrl(c.url), c.protocol);
        EXPECT_EQ(HttpUtils::extractHostFromHttpUrl(c.url), c.host);
        EXPECT_EQ(HttpUtils::extractPortFromHttpUrl(c.url), c.port);
        EXPECT_EQ(HttpUtils::extractRequestFromHttpUrl(c.url), c.request);
        EXPECT_EQ(HttpUtils::extractBaseUrlFromHttpUrl(c.url), c.baseUrl);
        EXPECT_EQ(HttpUtils::extractFilenameFromHttpUrl(c.url), c.filename);
    }
}

// IPv6 is recognised by the host part alone. Brackets in the path do not count, a single colon
// before a port does not make an address, and an opening bracket that is never closed rules the
// URL out.
TEST(HttpUtils, RecognisesIpv6HostsWithOrWithoutBrackets) {
    const struct {
        const char* url;
        bool ipv6;
    } cases[] = {
        {"https://[2001:db8::1]:8443/a", true},
        {"https://[::1]", true},
        {"::1", true},
        {"http://::1/x", true},
        {"http://[::1/x]", false},  // the bracket closes only after the path starts
        {"http://]x[::1", true},    // a ']' before the '[' leaves the rest after the '['
        {"https://[2001:db8::1", false},
        {"https://10.0.0.1:443/", false},
        {"https://h1.d1/[::1]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpUtils::checkUrlForIpV6(c.url), c.ipv6) << c.url;
    }
    // Taking the host out of an IPv6 URL logs exactly one line, under the name of the public
    // function that was called.
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    HttpUtils::extractHostFromHttpUrl("https://[2001:db8::1]:8443/a");
    ASSERT_EQ(capture.lines().size(), 1u) << capture.text();
    EXPECT_EQ(capture.lines()[0].message, "URL is IPv6");
    EXPECT_EQ(capture.lines()[0].function, "vyn::http::HttpUtils::extractHostFromHttpUrl");
}

// The domain is what follows the first dot of the host: "h1.d1.d2" gives "d1.d2". A host without
// letters is taken for an IPv4 address. "2001:db8::1" does contain letters but has no dot, so it
// ends up as not being an FQDN, just like "h1".
TEST(HttpUtils, FullDomainDropsTheFirstLabelOfANamedHost) {
    const struct {
        const char* url;
        const char* domain;
        const char* logged;
    } cases[] = {
        {"https://h1.d1.d2:8443/x", "d1.d2", nullptr},
        {"https://10.1.2.3/", "", "Domain contains no letters- assume it is IP address"},
        {"https://h1/", "", "Url is not FQDN"},
        {"https://[2001:db8::1]/", "", "Url is not FQDN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        test::LogCapture capture(VYN_LOG_LEVEL_INFO);
        EXPECT_EQ(HttpUtils::extractFullDomainFromHttpUrl(c.url), c.domain);
        // A null entry means that the log is not checked for that row, not that it has to stay
        // empty.
        if (c.logged != nullptr) {
            EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        }
    }
    // The success message carries the domain, so the expected text is passed through log::pii too;
    // the check then holds whatever that filter makes of it.
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    HttpUtils::extractFullDomainFromHttpUrl("https://h1.d1.d2/");
    EXPECT_TRUE(capture.contains("Extracted domain from home ZDV URI is " + log::pii("d1.d2"))) << capture.text();
}

TEST(HttpUtils, HostStringsGiveTheirHostAndFirstLabel) {
    const struct {
        const char* str;
        const char* fqdn;
        const char* hostname;
    } cases[] = {
        {"https://h1.d1.d2:443/x", "h1.d1.d2", "h1"},
        {"https://10.1.2.3:443/x", "10.1.2.3", "10.1.2.3"},
        {"h1.d1.d2:5061", "h1.d1.d2", "h1"},
        {"h1.d1", "h1.d1", "h1"},
        {"10.1.2.3", "10.1.2.3", "10.1.2.3"},
        {"h1.d1:443/ab", "b", "b"},  // a first '/' is taken for the "//" of a scheme
        {"https://h1", "h1", "h1"},
        {"h1/", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.str);
        EXPECT_EQ(HttpUtils::extractFqdnFromStr(c.str), c.fqdn);
        EXPECT_EQ(HttpUtils::extractHostnameFromStr(c.str), c.hostname);
    }
}

// The text is read a word at a time: a byte that needs encoding is found at every place of every word and of the
// tail, and its nearest neighbours in value are not.
TEST(HttpUtils, TellsATextThatNeedsEncodingWhereverTheByteStands) {
    struct Case {
        char byte;
        bool needs;
    };
    // 0x1F and '!' (0x21) sit on either side of the space, 0x7F is just below the first non-ASCII
    // byte, and 0xA0 is a space with its top bit set. The zero byte shows that the text is not cut
    // at a terminator.
    const Case cases[] = {{' ', true},  {'\x80', true},  {'\xFF', true},  {'\xA0', true},
                          {'!', false}, {'\x1F', false}, {'\x7F', false}, {'\0', false}};
    // If a word has eight bytes, sizes below 8 are tail only, 8 and 16 have no tail, and 19 is two
    // words and a tail of three.
    for (std::size_t size = 1; size <= 19; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (const auto& c : cases) {
                std::string text(size, 'a');
                text[at] = c.byte;
                // The message casts through unsigned char because char may be signed, and 0xFF
                // would then print as -1.
                EXPECT_EQ(needsHttpEncoding(text), c.needs)
                    << "size " << size << ", byte " << static_cast<int>(static_cast<unsigned char>(c.byte)) << " at "
                    << at;
            }
        }
    }
    EXPECT_FALSE(needsHttpEncoding(""));
}

// '%' and other reserved characters pass through, so text that is already encoded is not encoded
// twice. The hex digits are upper case, and a two-byte UTF-8 character becomes two escapes.
TEST(HttpUtils, EncodesSpacesAndNonAsciiBytesOnly) {
    EXPECT_EQ(HttpUtils::encodeForHttp("a b"), "a%20b");
    EXPECT_EQ(HttpUtils::encodeForHttp("http://h/a b/c\xC3\xA9 d"), "http://h/a%20b/c%C3%A9%20d");
    EXPECT_EQ(HttpUtils::encodeForHttp("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(HttpUtils::encodeForHttp("\xFF\x80"), "%FF%80");
    EXPECT_EQ(HttpUtils::encodeForHttp("100%?x=#\t"), "100%?x=#\t");
    // Unlike the URL functions, encoding an empty text is no reason for a warning.
    test::LogCapture capture;
    EXPECT_EQ(HttpUtils::encodeForHttp(""), "");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(HttpUtils, PicksTheProxyEntryForTheScheme) {
    using List = std::vector<std::string>;
    const struct {
        const char* scheme;
        List proxies;
        const char* expected;
    } cases[] = {
        {"https", {"http=p1:80", "https=p2:443"}, "p2:443"},
        {"", {"http=p1:80"}, "p1:80"},
        {"https", {"p3:8080"}, "p3:8080"},
        {"http", {"https://p4:443", "http://p5:80"}, "http://p5:80"},
        {"http", {"HTTP=p6:80"}, ""},
        {"https", {"https=http://p7:80"}, ""},
        {"http", {"http=http://p8:80"}, "http://p8:80"},
        {"http", {"httpx=p9:80", "ftp=p10:21"}, ""},
        {"http", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpUtils::getProxyFromList(c.scheme, c.proxies), c.expected) << c.scheme;
    }
    test::LogCapture capture(VYN_LOG_LEVEL_DEBUG);
    HttpUtils::getProxyFromList("http", {});
    EXPECT_TRUE(capture.contains("Proxy list empty"));
}

TEST(HttpUtils, EmptyInputGivesTheEmptyValueAndAWarning) {
    // The name is the function that logs the warning, not always the one called:
    // extractFullDomainFromHttpUrl reports under extractHostFromHttpUrl.
    const std::vector<std::pair<const char*, std::function<bool()>>> functions = {
        {"extractProtocolFromHttpUrl", [] { return HttpUtils::extractProtocolFromHttpUrl("").empty(); }},
        {"extractHostFromHttpUrl", [] { return HttpUtils::extractHostFromHttpUrl("").empty(); }},
        {"extractPortFromHttpUrl", [] { return HttpUtils::extractPortFromHttpUrl("") == 0; }},
        {"extractRequestFromHttpUrl", [] { return HttpUtils::extractRequestFromHttpUrl("").empty(); }},
        {"extractBaseUrlFromHttpUrl", [] { return HttpUtils::extractBaseUrlFromHttpUrl("").empty(); }},
        {"extractFilenameFromHttpUrl", [] { return HttpUtils::extractFilenameFromHttpUrl("").empty(); }},
        {"extractHostFromHttpUrl", [] { return HttpUtils::extractFullDomainFromHttpUrl("").empty(); }},
        {"extractFqdnFromStr", [] { return HttpUtils::extractFqdnFromStr("").empty(); }},
        {"extractHostnameFromStr", [] { return HttpUtils::extractHostnameFromStr("").empty(); }},
        {"checkUrlForIpV6", [] { return !HttpUtils::checkUrlForIpV6(""); }},
    };
    for (const auto& [name, call] : functions) {
        SCOPED_TRACE(name);
        test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
        EXPECT_TRUE(call());
        const auto lines = capture.lines();
        // Exactly one line, so a function that relies on another one must not repeat its warning.
        ASSERT_EQ(lines.size(), 1u) << capture.text();
        EXPECT_EQ(lines[0].message, "url is empty");
        EXPECT_EQ(lines[0].level, VYN_LOG_LEVEL_WARNING);
        EXPECT_EQ(lines[0].function, std::string("vyn::http::HttpUtils::") + name);
    }
}

}  // namespace
}  // namespace vyn::http
