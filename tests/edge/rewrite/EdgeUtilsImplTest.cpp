#include "edge/rewrite/EdgeUtilsImpl.h"

#include <gtest/gtest.h>

#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/support/EdgeFakes.h"
#include "http/utils/UrlPartsScope.h"
#include "support/LogCapture.h"
#include "vyn/edge/Credentials.h"
#include "vyn/framework/Base64.h"
#include "vyn/http/CurlHttpUtils.h"

namespace vyn::edge {
namespace {

using ::testing::NiceMock;
using ::testing::Return;
using ConfigResult = GlobalEdgeState::GetEdgeConfigurationResult;
using Result = EdgeUtils::TransformHttpUrlResult::Result;

const std::string kBase = "Y29ycC5sb2NhbGhvc3QvaHR0cHMvYXBwLmNvcnAuaW50ZXJuYWwvODQ0Mw";  // of the URL below
const std::string kUrl = "https://app.corp.internal:8443/a?b=1";

std::string encoded(const std::string& plain) {
    return base64urlEncode(plain.data(), static_cast<std::uint32_t>(plain.size()), false);
}

common::Cookie cookie(const std::string& domain, const std::string& path, const std::string& value = "v") {
    return common::Cookie(domain + "\tFALSE\t" + path + "\tTRUE\t0\tname\t" + value);
}

class EdgeUtilsImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        EdgeService http;
        http.locations = {{"edge1.corp.localhost", 443, 0}, {"edge2.corp.localhost", 8443, 0}};
        config_.setHttpEdgeService(http);
        ON_CALL(*state_, getEdgeDomain()).WillByDefault(Return("corp.localhost"));
        ON_CALL(*state_, getEdgeConfiguration(false)).WillByDefault([this] { return ConfigResult(config_, answer_); });
        GlobalEdgeStateSlot::publish(state_);
    }
    void TearDown() override { GlobalEdgeStateSlot::publish(nullptr); }

    std::shared_ptr<NiceMock<test::MockGlobalEdgeState>> state_ =
        std::make_shared<NiceMock<test::MockGlobalEdgeState>>();
    EdgeConfig config_;
    ConfigResult::Result answer_ = ConfigResult::SUCCESS;
    EdgeUtilsImpl utils_;
};

TEST_F(EdgeUtilsImplTest, TokenizedBaseFoldsDomainProtocolHostAndNamedPort) {
    const struct {
        std::string url;
        Result result;
        std::string plain;
    } cases[] = {
        {kUrl, Result::SUCCESS, "corp.localhost/https/app.corp.internal/8443"},
        // A known host and port are not taken for a URL that libcurl refuses.
        {"https://app.corp.internal:8443/a b", Result::INVALID_URL, ""},
        {"https://app.corp.internal:8443/\x01", Result::INVALID_URL, ""},
        {"https://app.corp.internal:8443?q#f", Result::SUCCESS, "corp.localhost/https/app.corp.internal/8443"},
        {"http://app.corp.internal/a", Result::SUCCESS, "corp.localhost/http/app.corp.internal"},
        {"https://[fd00::1]:8443/", Result::SUCCESS, "corp.localhost/https/fd00::1/8443"},
        {"https://app.corp.internal:x@other.corp.internal/", Result::SUCCESS,
         "corp.localhost/https/other.corp.internal"},
        {"app.corp.internal/a", Result::INVALID_URL, ""},
        {"https://", Result::INVALID_URL, ""},
    };
    for (const auto& c : cases) {
        std::string base = "stale";
        EXPECT_EQ(utils_.buildTokenizedBaseUrlEncoded(c.url, base), c.result) << c.url;
        EXPECT_EQ(base, c.plain.empty() ? "" : encoded(c.plain)) << c.url;
    }
    // libcurl itself ends the authority before a query, as the kept places do.
    EXPECT_EQ(http::CurlHttpUtils::urlHost("https://app.corp.internal:8443?q#f"), "app.corp.internal");
    std::string base;
    {
        // Built again or not, the base is logged alike each time.
        vyn::test::LogCapture capture(VYN_LOG_LEVEL_DEBUG);
        for (int again = 0; again < 2; ++again) {
            ASSERT_EQ(utils_.buildTokenizedBaseUrlEncoded(kUrl, base), Result::SUCCESS);
            EXPECT_EQ(base, kBase) << "unpadded";
        }
        std::vector<std::string> logged;
        for (const auto& line : capture.lines()) {
            if (line.message.starts_with("Base Url before encoding: ")) {
                logged.push_back(line.message);
            }
        }
        ASSERT_EQ(logged.size(), 2u) << capture.text();
        EXPECT_EQ(logged[0], logged[1]);
    }

    ON_CALL(*state_, getEdgeDomain()).WillByDefault(Return("other.localhost"));
    ASSERT_EQ(utils_.buildTokenizedBaseUrlEncoded(kUrl, base), Result::SUCCESS);
    EXPECT_EQ(base, encoded("other.localhost/https/app.corp.internal/8443"));

    ON_CALL(*state_, getEdgeDomain()).WillByDefault(Return(""));
    EXPECT_EQ(utils_.buildTokenizedBaseUrlEncoded(kUrl, base), Result::EDGE_DOMAIN_UNAVAILABLE);
    EXPECT_EQ(base, "");
}

TEST_F(EdgeUtilsImplTest, TransformsForEveryHttpEdgeServerInOrder) {
    const auto result = utils_.transformHttpUrl(kUrl);
    ASSERT_EQ(result.result, Result::SUCCESS);
    EXPECT_EQ(result.url, kBase);
    EXPECT_EQ(result.failoverUrls, (std::deque<std::string>{"https://edge1.corp.localhost:443/" + kBase + "/a?b=1",
                                                            "https://edge2.corp.localhost:8443/" + kBase + "/a?b=1"}));

    const auto one = utils_.transformHttpUrl(kUrl, {"edge2.corp.localhost", 8443, 0});
    ASSERT_EQ(one.result, Result::SUCCESS);
    EXPECT_EQ(one.failoverUrls, (std::deque<std::string>{"https://edge2.corp.localhost:8443/" + kBase + "/a?b=1"}));
    EXPECT_EQ(utils_.transformHttpUrl(kUrl, {"edge2.corp.localhost", 8443, 5}).result,
              Result::EDGE_HTTP_SERVER_UNAVAILABLE);
}

TEST_F(EdgeUtilsImplTest, ARequestAsksItsEdgeUrlsForHostAndPortAsLibcurlReadsThem) {
    EdgeService http;
    http.locations = {{"Edge1.Corp.Localhost", 443, 0},
                      {"fd00::2", 8443, 0},
                      {"edge1.corp.localhost", 9443, 0},
                      {"edge1.corp.localhost", 0, 0}};
    config_.setHttpEdgeService(http);
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
    // The second request finds the servers known; the one without an address is reported again.
    for (int request = 1; request <= 2; ++request) {
        std::deque<std::string> urls;
        std::vector<std::pair<std::string, unsigned int>> asked;
        {
            const http::UrlPartsScope scope;
            const auto result = utils_.transformHttpUrl(kUrl);
            ASSERT_EQ(result.result, Result::SUCCESS);
            urls = result.failoverUrls;
            for (const auto& url : urls) {
                asked.emplace_back(http::CurlHttpUtils::urlHost(url), http::CurlHttpUtils::urlPort(url));
            }
        }
        ASSERT_EQ(urls.size(), 4u);
        EXPECT_EQ(urls[1], "https://[fd00::2]:8443/" + kBase + "/a?b=1");
        EXPECT_EQ(urls[3], "");
        for (std::size_t i = 0; i < urls.size(); ++i) {
            EXPECT_EQ(asked[i],
                      std::make_pair(http::CurlHttpUtils::urlHost(urls[i]), http::CurlHttpUtils::urlPort(urls[i])))
                << request << " " << urls[i];
        }
        EXPECT_EQ(asked[1], std::make_pair(std::string("fd00::2"), 8443u));
        std::size_t reports = 0;
        for (const auto& line : capture.lines()) {
            reports += line.message.find("Unable to append the port to this hostname") != std::string::npos;
        }
        EXPECT_EQ(reports, static_cast<std::size_t>(request)) << capture.text();
    }
}

TEST_F(EdgeUtilsImplTest, AServerWithoutAddressGivesAnEmptyUrlAndAnEmptyServiceNone) {
    EdgeService http;
    http.locations = {{"edge1.corp.localhost", 0, 0}, {"edge2.corp.localhost", 443, 0}};
    config_.setHttpEdgeService(http);
    const auto result = utils_.transformHttpUrl("https://app.corp.internal");
    ASSERT_EQ(result.result, Result::SUCCESS);
    EXPECT_EQ(result.failoverUrls,
              (std::deque<std::string>{
                  "", "https://edge2.corp.localhost:443/" + encoded("corp.localhost/https/app.corp.internal")}));

    config_.setHttpEdgeService(EdgeService());
    EXPECT_EQ(utils_.transformHttpUrl(kUrl).result, Result::EDGE_HTTP_SERVER_UNAVAILABLE);
    EXPECT_EQ(utils_.transformHttpUrl("").result, Result::INVALID_URL);
}

TEST_F(EdgeUtilsImplTest, DotSegmentsCannotClimbOutOfTheTokenizedBase) {
    const std::string base = encoded("corp.localhost/https/app.corp.internal");
    const struct {
        std::string url;
        std::string tail;
    } cases[] = {
        {"https://app.corp.internal/a/../../../x/./y?q=/../", "/x/y?q=/../"},
        {"https://app.corp.internal/..", "/"},
        {"https://app.corp.internal/a/%2E%2e/b/", "/b/"},
        {"https://app.corp.internal/a/b/..", "/a/"},
        {"https://app.corp.internal/a..b/.c", "/a..b/.c"},
    };
    for (const auto& c : cases) {
        const auto result = utils_.transformHttpUrl(c.url, {"edge1.corp.localhost", 443, 0});
        ASSERT_EQ(result.result, Result::SUCCESS) << c.url;
        EXPECT_EQ(result.failoverUrls.front(), "https://edge1.corp.localhost:443/" + base + c.tail) << c.url;
    }
}

TEST_F(EdgeUtilsImplTest, ConfigurationFailuresMapToTransformResults) {
    const struct {
        ConfigResult::Result answer;
        Result all;
        Result one;
    } cases[] = {
        {ConfigResult::EDGE_AUTHENTICATION_FAILED, Result::EDGE_AUTHENTICATION_FAILED,
         Result::EDGE_AUTHENTICATION_FAILED},
        {ConfigResult::SSL_CONNECTION_ERROR, Result::EDGE_SSL_CONNECTION_ERROR, Result::EDGE_CONFIGURATION_UNAVAILABLE},
        {ConfigResult::EDGE_CONNECTIVITY_UNAVAILABLE, Result::EDGE_CONFIGURATION_UNAVAILABLE,
         Result::EDGE_CONFIGURATION_UNAVAILABLE},
    };
    for (const auto& c : cases) {
        answer_ = c.answer;
        const auto all = utils_.transformHttpUrl(kUrl);
        EXPECT_EQ(all.result, c.all) << c.answer;
        EXPECT_TRUE(all.failoverUrls.empty());
        EXPECT_EQ(utils_.transformHttpUrl(kUrl, {"edge1.corp.localhost", 443, 0}).result, c.one) << c.answer;
    }
}

TEST_F(EdgeUtilsImplTest, ATokenAllowsTheCachedConfiguration) {
    auto credentials = std::make_shared<Credentials>("user", SecureString(), SecureString("token"));
    credentials->tokenVerified = false;
    ON_CALL(*state_, getEdgeCredentials()).WillByDefault(Return(credentials));
    EXPECT_CALL(*state_, getEdgeConfiguration(true)).WillOnce(Return(ConfigResult(config_, ConfigResult::SUCCESS)));
    EXPECT_EQ(utils_.transformHttpUrl(kUrl).result, Result::SUCCESS);
    EXPECT_FALSE(utils_.isEdgeTokenVerified());

    ON_CALL(*state_, getEdgeCredentials()).WillByDefault(Return(nullptr));
    EXPECT_TRUE(utils_.getEdgeToken().isEmpty());
    EXPECT_FALSE(utils_.isEdgeTokenVerified());
    EXPECT_TRUE(utils_.isLUMOAllowed()) << "no LUMO policy manager";
}

TEST_F(EdgeUtilsImplTest, CookiesAreRewrittenForEachEdgeHost) {
    const auto transform = utils_.transformHttpUrl(kUrl);
    const std::vector<common::Cookie> cookies{
        cookie(".app.corp.internal", "/"),
        cookie("other.corp.internal", "/"),
        cookie("#HttpOnly_app.corp.internal", "/app.corp.internal", "app.corp.internal"),
        cookie("other.corp.internal", "/p"),
        cookie("app.corp.internal", "/" + kBase + "/p"),
    };
    std::vector<std::string> lines;
    for (const auto& c : utils_.transformHttpCookies(cookies, kUrl, transform)) {
        lines.push_back(c.getRawFormat());
    }
    const auto expected = [](const std::string& edge) {
        return std::vector<std::string>{
            "." + edge + "\tFALSE\t/\tTRUE\t0\tname\tv",
            "#HttpOnly_" + edge + "\tFALSE\t/" + kBase + "/app.corp.internal\tTRUE\t0\tname\tapp.corp.internal",
            "other.corp.internal\tFALSE\t/" + kBase + "/p\tTRUE\t0\tname\tv",
            edge + "\tFALSE\t/" + kBase + "/p\tTRUE\t0\tname\tv",
        };
    };
    auto all = expected("edge1.corp.localhost");
    const auto second = expected("edge2.corp.localhost");
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(lines, all);

    EXPECT_TRUE(utils_.transformHttpCookies(cookies, kUrl, {{}, Result::INVALID_URL}).empty());
    EXPECT_TRUE(utils_.transformHttpCookies(cookies, "https:///x", transform).empty());
}

TEST_F(EdgeUtilsImplTest, ADomainSpelledInOtherCaseIsLeftAlone) {
    const std::string original = "app.corp.internal\tFALSE\t/\tTRUE\t0\tname\tAPP.corp.internal";
    std::string line = original;
    EdgeUtilsImpl::replaceDomainInCookieRawFormat("app.corp.internal", "APP.corp.internal", "edge1", line);
    EXPECT_EQ(line, original) << "the host appears only in the value";
}

TEST_F(EdgeUtilsImplTest, RemovesOnlyCookiesUnderTheTokenizedBase) {
    std::vector<common::Cookie> cookies{cookie("e", "/" + kBase), cookie("e", "/keep"), cookie("e", "/" + kBase + "/p"),
                                        cookie("e", kBase), cookie("e", "/")};
    EXPECT_EQ(utils_.removeTransformedCookies(cookies, kUrl), 0u);
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[0].getPath(), "/keep");
    EXPECT_EQ(cookies[1].getPath(), kBase);
    EXPECT_EQ(cookies[2].getPath(), "/");

    EXPECT_EQ(utils_.removeTransformedCookies(cookies, "nothing"), Result::INVALID_URL);
    EXPECT_EQ(cookies.size(), 3u);

    // With no cookie to look at, the answer still says whether the base could be built.
    std::vector<common::Cookie> none;
    EXPECT_EQ(utils_.removeTransformedCookies(none, kUrl), 0u);
    EXPECT_EQ(utils_.removeTransformedCookies(none, "nothing"), Result::INVALID_URL);
    ON_CALL(*state_, getEdgeDomain()).WillByDefault(Return(""));
    EXPECT_EQ(utils_.removeTransformedCookies(none, kUrl), Result::EDGE_DOMAIN_UNAVAILABLE);
}

TEST_F(EdgeUtilsImplTest, HttpCookiesFollowTheConfigurationResult) {
    config_.addCookie(cookie("corp.localhost", "/"));
    EXPECT_EQ(utils_.getHttpCookies().cookies.size(), 1u);
    answer_ = ConfigResult::EDGE_AUTHENTICATION_FAILED;
    EXPECT_EQ(utils_.getHttpCookies().result, 2u);
    answer_ = ConfigResult::INTERNAL_ERROR;
    const auto unavailable = utils_.getHttpCookies();
    EXPECT_EQ(unavailable.result, 1u);
    EXPECT_TRUE(unavailable.cookies.empty());
}

}  // namespace
}  // namespace vyn::edge
