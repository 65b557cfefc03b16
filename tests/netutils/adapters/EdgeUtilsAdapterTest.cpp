#include "vyn/netutils/EdgeUtilsAdapter.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/transfer/HttpRequestData.h"
#include "support/LogCapture.h"
#include "vyn/edge/EdgeUtils.h"
#include "vyn/framework/SecureString.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace vyn::netutils::adapters {
namespace {

using Result = http::EdgeTransformer::TransformRequestResult;
using UrlResult = edge::EdgeUtils::TransformHttpUrlResult;

constexpr char kEdgeCookie[] = "edge.test\tFALSE\t/\tTRUE\t0\tX-Auth\tsession";
constexpr char kHostCookie[] = "app.corp.test\tFALSE\t/\tFALSE\t0\tJSESSIONID\tabc";
constexpr char kRewrittenCookie[] = "edge.test\tFALSE\t/dG9r/\tFALSE\t0\tJSESSIONID\tabc";

/// Edge utilities that answer as the test scripts them.
class ScriptedEdgeUtils : public edge::EdgeUtils {
public:
    UrlResult transformHttpUrl(const std::string&, const edge::EdgeServiceLocation&) override { return urlResult(); }
    UrlResult transformHttpUrl(const std::string& url) override {
        askedToTransform = url;
        return urlResult();
    }
    std::vector<common::Cookie> transformHttpCookies(const std::vector<common::Cookie>& cookies, const std::string&,
                                                     const UrlResult&) override {
        return cookies.empty() ? std::vector<common::Cookie>{}
                               : std::vector{common::Cookie(std::string(kRewrittenCookie))};
    }
    std::uint32_t removeTransformedCookies(std::vector<common::Cookie>& cookies, const std::string&) override {
        cookies.clear();
        return removeCode;
    }
    HttpCookiesResult getHttpCookies() override { return {{common::Cookie(std::string(kEdgeCookie))}, cookiesCode}; }
    SecureString getEdgeToken() override { return SecureString(token); }
    bool isEdgeTokenVerified() override { return tokenVerified; }
    bool isLUMOAllowed() override { return lumoAllowed; }
    std::string getUserAgent() override { return "edge-agent/1"; }
    UrlResult::Result buildTokenizedBaseUrlEncoded(const std::string&, std::string&) override {
        return UrlResult::SUCCESS;
    }

    std::deque<std::string> urls{"https://edge-a.test/dG9r/api"};
    UrlResult::Result code = UrlResult::SUCCESS;
    std::uint32_t cookiesCode = 0;
    std::uint32_t removeCode = 0;
    std::string token;
    bool tokenVerified = true;
    bool lumoAllowed = true;
    std::string askedToTransform;

private:
    UrlResult urlResult() const { return {urls, "dG9r", code}; }
};

class EdgeUtilsAdapterTest : public ::testing::Test {
protected:
    /// A request for the enterprise host as the engine prepares it: basic credentials, a cookie of the host's,
    /// identities of its own, and one failover URL.
    std::shared_ptr<http::HttpRequestData> request(const std::string& url = "https://app.corp.test/api") {
        auto made = std::make_shared<http::Request>(url);
        auto& options = *made->getOptions();
        options.credentials = std::make_shared<http::Credentials>(http::Credentials{"alice", SecureString("pw"), {}});
        options.authType = http::AuthenticationType::HTTP_BASIC;
        options.acceptableProtocols = http::HttpRequestOptions::TLS_1_2;
        options.useProvidedIdentity = true;
        options.identities = {"app.corp.test"};
        options.displayIdentifier = "App";
        auto data = std::make_shared<http::HttpRequestData>(made, nullptr);
        data->setFailoverUrls({"https://app2.corp.test/api"});
        return data;
    }

    static http::HttpRequestOptions& options(const std::shared_ptr<http::HttpRequestData>& data) {
        return *data->requestWrapper.request->getOptions();
    }

    static std::deque<std::string> failoverUrlsOf(const std::shared_ptr<http::HttpRequestData>& data) {
        PlainLock lock(data->failoverMutex);
        return {data->failoverUrls.begin(), data->failoverUrls.end()};
    }
    /// What a failed rewriting must leave exactly as it was.
    static std::string fingerprint(const std::shared_ptr<http::HttpRequestData>& data) {
        const auto& o = options(data);
        std::string print = o.url;
        print += "|" + std::to_string(o.authType) + "|" + std::to_string(o.acceptableProtocols) + "|";
        print += (o.credentials ? o.credentials->userName : "-") + "|";
        for (const auto& [name, value] : *o.headers) {
            print.append(name).append("=").append(value).append(";");
        }
        print += "|";
        for (const auto& cookie : o.cookies) {
            print += cookie.getRawFormat() + ";";
        }
        print += "|" + std::to_string(failoverUrlsOf(data).size());
        return print;
    }

    std::shared_ptr<ScriptedEdgeUtils> utils = std::make_shared<ScriptedEdgeUtils>();
    EdgeUtilsAdapter adapter{utils};
};

TEST_F(EdgeUtilsAdapterTest, RewritesUrlFailoverTlsIdentityAndUserAgentForTheEdge) {
    utils->urls = {"https://edge-a.test/dG9r/api", "https://edge-b.test/dG9r/api", "https://edge-c.test/dG9r/api"};
    utils->token = "edge-token";
    auto data = request();
    options(data).cookies.emplace_back(kHostCookie);
    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);

    ASSERT_EQ(adapter.transformRequest(data), Result::SUCCESS);

    const auto& o = options(data);
    EXPECT_EQ(utils->askedToTransform, "https://app.corp.test/api");
    EXPECT_EQ(o.url, "https://edge-a.test/dG9r/api");
    EXPECT_EQ(failoverUrlsOf(data),
              (std::deque<std::string>{"https://edge-b.test/dG9r/api", "https://edge-c.test/dG9r/api"}));
    EXPECT_EQ(o.acceptableProtocols, 7U);
    EXPECT_TRUE(o.useSNI());
    ASSERT_EQ(o.cookies.size(), 2U);
    EXPECT_EQ(o.cookies[1].getRawFormat(), kRewrittenCookie);
    EXPECT_EQ(o.authType, http::AuthenticationType::OAUTH);
    SecureBuffer token;
    o.credentials->token.decryptInto(token);
    EXPECT_STREQ(token.c_str(), "edge-token");
    EXPECT_EQ(o.credentials->userName, "");
    EXPECT_EQ(*o.headers, (http::HeaderList{{"User-Agent", "edge-agent/1"}}));
    EXPECT_TRUE(data->identityInformation.identifierToDisplay.empty());
    EXPECT_TRUE(data->identityInformation.customReferenceIdentifiers.empty());
    EXPECT_TRUE(log.contains("Adding 3 transformed URLs for the backup EDGE servers as failover URLs"));
}

TEST_F(EdgeUtilsAdapterTest, WithoutATokenSendsTheEdgeCookiesAndKeepsOtherFailoverUrlsForOneEdgeServer) {
    auto data = request();
    ASSERT_EQ(adapter.transformRequest(data), Result::SUCCESS);
    const auto& o = options(data);
    EXPECT_EQ(o.url, "https://edge-a.test/dG9r/api");
    EXPECT_EQ(failoverUrlsOf(data), (std::deque<std::string>{"https://app2.corp.test/api"}));
    ASSERT_EQ(o.cookies.size(), 1U);
    EXPECT_EQ(o.cookies[0].getRawFormat(), kEdgeCookie);
    EXPECT_EQ(o.authType, http::AuthenticationType::HTTP_BASIC) << "the host's own credentials stay";
}

TEST_F(EdgeUtilsAdapterTest, SkipsEdgeServersWithoutAUrlAndRefusesWhenNoneIsLeft) {
    utils->urls = {"", "https://edge-b.test/dG9r/api"};
    auto data = request();
    ASSERT_EQ(adapter.transformRequest(data), Result::SUCCESS);
    EXPECT_EQ(options(data).url, "https://edge-b.test/dG9r/api");
    EXPECT_EQ(failoverUrlsOf(data).size(), 1U) << "one usable edge server adds no failover URL";

    for (const std::deque<std::string>& urls : {std::deque<std::string>{"", ""}, std::deque<std::string>{}}) {
        utils->urls = urls;
        utils->token = "edge-token";
        auto refused = request();
        const std::string before = fingerprint(refused);
        EXPECT_EQ(adapter.transformRequest(refused), Result::EDGE_ENVIRONMENT_UNAVAILABLE);
        EXPECT_EQ(fingerprint(refused), before);
    }
}

TEST_F(EdgeUtilsAdapterTest, AUserAgentOfTheRequestStaysAndAnEmptyOneIsFilledIn) {
    auto data = request();
    options(data).headers->emplace_back("user-agent", "host/2");
    ASSERT_EQ(adapter.transformRequest(data), Result::SUCCESS);
    EXPECT_EQ(*options(data).headers, (http::HeaderList{{"user-agent", "host/2"}}));

    auto empty = request();
    options(empty).headers->emplace_back("USER-AGENT", "");
    ASSERT_EQ(adapter.transformRequest(empty), Result::SUCCESS);
    EXPECT_EQ(*options(empty).headers, (http::HeaderList{{"USER-AGENT", "edge-agent/1"}}));
}

TEST_F(EdgeUtilsAdapterTest, XEdgeAuthCarriesTheEdgeTokenBesideTheRequestsOwnCredentials) {
    utils->token = "edge-token";
    auto data = request();
    ASSERT_EQ(adapter.transformRequestUsingXEdgeAuth(data), Result::SUCCESS);
    EXPECT_EQ(*options(data).headers,
              (http::HeaderList{{"X-EdgeAuth", "Bearer edge-token"}, {"User-Agent", "edge-agent/1"}}));
    EXPECT_EQ(options(data).authType, http::AuthenticationType::HTTP_BASIC);
    EXPECT_EQ(options(data).credentials->userName, "alice");

    // A basic request without cookies authenticates the same way on the cookie road.
    auto selvo = request();
    ASSERT_EQ(adapter.transformRequestUsingEdgeTokenAndSelvoCookie(selvo), Result::SUCCESS);
    EXPECT_EQ(options(selvo).headers->front().first, "X-EdgeAuth");
}

TEST_F(EdgeUtilsAdapterTest, AFailedRewritingLeavesNothingForTheEdgeOnTheRequest) {
    utils->token = "edge-token";
    utils->tokenVerified = false;
    struct Case {
        const char* name;
        Result::Result (EdgeUtilsAdapter::*operation)(std::shared_ptr<http::HttpRequestData>);
        http::AuthenticationType::Type authType;
        bool withCookie;
        Result::Result expected;
    };
    const Case cases[] = {
        {"plain", &EdgeUtilsAdapter::transformRequest, http::AuthenticationType::HTTP_BASIC, true,
         Result::EDGE_TOKEN_EXPIRED},
        {"request token", &EdgeUtilsAdapter::transformRequestUsingRequestOAuthToken, http::AuthenticationType::OAUTH,
         false, Result::EDGE_TOKEN_EXPIRED},
        {"x-edgeauth", &EdgeUtilsAdapter::transformRequestUsingXEdgeAuth, http::AuthenticationType::HTTP_BASIC, true,
         Result::EDGE_TOKEN_EXPIRED},
        {"selvo with cookie", &EdgeUtilsAdapter::transformRequestUsingEdgeTokenAndSelvoCookie,
         http::AuthenticationType::HTTP_BASIC, true, Result::EDGE_PROXY_TOKEN_EXPIRED},
        {"selvo without cookie", &EdgeUtilsAdapter::transformRequestUsingEdgeTokenAndSelvoCookie,
         http::AuthenticationType::HTTP_BASIC, false, Result::EDGE_PROXY_TOKEN_EXPIRED},
    };
    for (const auto& c : cases) {
        auto data = request();
        options(data).authType = c.authType;
        if (c.withCookie) {
            options(data).cookies.emplace_back(kHostCookie);
        }
        const std::string before = fingerprint(data);
        EXPECT_EQ((adapter.*c.operation)(data), c.expected) << c.name;
        EXPECT_EQ(fingerprint(data), before) << c.name;
    }

    // The remote-access policy forbids the edge: the header added ahead of the check goes again.
    utils->tokenVerified = true;
    utils->lumoAllowed = false;
    auto forbidden = request();
    const std::string before = fingerprint(forbidden);
    EXPECT_EQ(adapter.transformRequestUsingXEdgeAuth(forbidden), Result::EDGE_DISABLED_BY_LUMO_POLICY);
    EXPECT_EQ(adapter.transformRequest(forbidden), Result::EDGE_DISABLED_BY_LUMO_POLICY);
    EXPECT_EQ(fingerprint(forbidden), before);
}

TEST_F(EdgeUtilsAdapterTest, TranslatesTheEdgeUtilitiesFailures) {
    const std::pair<UrlResult::Result, Result::Result> codes[] = {
        {UrlResult::EDGE_CONFIGURATION_UNAVAILABLE, Result::EDGE_ENVIRONMENT_UNAVAILABLE},
        {UrlResult::EDGE_HTTP_SERVER_UNAVAILABLE, Result::EDGE_ENVIRONMENT_UNAVAILABLE},
        {UrlResult::EDGE_DOMAIN_UNAVAILABLE, Result::EDGE_ENVIRONMENT_UNAVAILABLE},
        {UrlResult::INVALID_URL, Result::MALFORMED_REQUEST},
        {UrlResult::EDGE_AUTHENTICATION_FAILED, Result::EDGE_AUTHENTICATION_FAILED},
        {static_cast<UrlResult::Result>(6), Result::EDGE_TOKEN_EXPIRED},
        {static_cast<UrlResult::Result>(7), Result::EDGE_PROXY_TOKEN_EXPIRED},
        {UrlResult::EDGE_SSL_CONNECTION_ERROR, Result::EDGE_SSL_CONNECTION_ERROR},
        {static_cast<UrlResult::Result>(42), Result::UNKNOWN},
    };
    for (const auto& [code, expected] : codes) {
        utils->code = code;
        auto data = request();
        const std::string before = fingerprint(data);
        EXPECT_EQ(adapter.transformRequest(data), expected) << code;
        EXPECT_EQ(fingerprint(data), before) << code;
    }

    utils->code = UrlResult::SUCCESS;
    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    utils->cookiesCode = 1;
    EXPECT_EQ(adapter.transformRequest(request()), Result::EDGE_ENVIRONMENT_UNAVAILABLE);
    EXPECT_TRUE(log.contains("Failed to getHttpCookies for Edge."));
    utils->cookiesCode = 2;
    EXPECT_EQ(adapter.transformRequest(request()), Result::UNKNOWN);

    http::Response response;
    response.cookies.emplace_back(kRewrittenCookie);
    EXPECT_EQ(adapter.removeTransformedCookies(response, "https://app.corp.test/api"), Result::SUCCESS);
    EXPECT_TRUE(response.cookies.empty());
    utils->removeCode = UrlResult::EDGE_DOMAIN_UNAVAILABLE;
    EXPECT_EQ(adapter.removeTransformedCookies(response, "https://app.corp.test/api"),
              Result::EDGE_ENVIRONMENT_UNAVAILABLE);
    EXPECT_TRUE(log.contains("Failed to remove tranformed cookies in Response."));
}

TEST_F(EdgeUtilsAdapterTest, TellsARewrittenRequestByItsPathInsideTheCurrentOne) {
    struct Case {
        const char* made;
        const char* current;
        bool transformed;
    };
    const Case cases[] = {
        {"https://app.corp.test/a/b", "https://edge.test/tok/x/a/b", true},
        {"https://app.corp.test/A/b", "https://edge.test/tok/x/a/B", true},
        {"https://app.corp.test/A/B", "https://app.corp.test/a/b", false},
        {"https://app.corp.test/a/b", "https://edge.test/c", false},
        {"https://app.corp.test", "https://edge.test/tok", true},
    };
    for (const auto& c : cases) {
        auto data = request(c.made);
        options(data).url = c.current;
        EXPECT_EQ(adapter.isRequestTransformed(data->requestWrapper), c.transformed) << c.made << " -> " << c.current;
    }
}

}  // namespace
}  // namespace vyn::netutils::adapters
