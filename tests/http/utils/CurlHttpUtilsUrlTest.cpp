#include <gtest/gtest.h>

#include "http/utils/UrlPartsScope.h"
#include "support/LogCapture.h"
#include "vyn/http/CurlHttpUtils.h"

namespace vyn::http {
namespace {

TEST(CurlHttpUtilsUrl, HostAndPortAsLibcurlContactsThem) {
    const struct {
        const char* url;
        const char* host;
        unsigned int port;
    } cases[] = {
        {"https://a:x@b/", "b", 0},
        {"https://a@b:8443/p?q#f", "b", 8443},
        {"https://Host.Example:443", "Host.Example", 443},
        {"https://[2001:db8::1]:8443/", "2001:db8::1", 8443},
        {"http://10.1.2.3/x", "10.1.2.3", 0},
        {"host.example:81/path", "host.example", 81},
        {"wss://h/", "h", 0},
        {"https://", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurlHttpUtils::urlHost(c.url), c.host) << c.url;
        EXPECT_EQ(CurlHttpUtils::urlPort(c.url), c.port) << c.url;
    }
    // A request's steps ask again and again, in any order, about more URLs than the thread keeps at once; a
    // nested scope shares the outer one's URLs, and once the outer one ends the answers are parsed anew.
    {
        const UrlPartsScope request;
        for (int pass = 0; pass < 3; ++pass) {
            const UrlPartsScope step;
            for (const auto& c : cases) {
                if (pass == 1) {
                    EXPECT_EQ(CurlHttpUtils::urlPort(c.url), c.port) << pass << " " << c.url;
                }
                EXPECT_EQ(CurlHttpUtils::urlHost(c.url), c.host) << pass << " " << c.url;
                EXPECT_EQ(CurlHttpUtils::urlPort(c.url), c.port) << pass << " " << c.url;
            }
        }
    }
    for (const auto& c : cases) {
        EXPECT_EQ(CurlHttpUtils::urlHost(c.url), c.host) << c.url;
    }
}

TEST(CurlHttpUtilsOptions, RefusedOptionIsLoggedWithTheErrorText) {
    test::LogCapture capture;
    EXPECT_FALSE(CurlHttpUtils::isSetOptError(CURLE_OK, "CURLOPT_URL", "unused"));
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(CurlHttpUtils::isSetOptError(CURLE_UNKNOWN_OPTION, "CURLOPT_URL", "bad option"));
    EXPECT_TRUE(capture.contains("Failed to set option : CURLOPT_URL : 48 bad option")) << capture.text();
}

}  // namespace
}  // namespace vyn::http
