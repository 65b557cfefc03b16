// Reading back what a transfer left: status codes, a proxy's demand, addresses, cookies, and the text readers.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedProxy.h"
#include "vyn/http/Proxy.h"

namespace vyn::http {
namespace {

TEST(HeaderPairTest, SplitsAtTheFirstColonWithoutTheBlanksAround) {
    const struct {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"Content-Type: text/plain", "Content-Type", "text/plain"},
        {"X-A:bc", "X-A", "bc"},
        {"X-A:b", "X-A", "b"},
        {"X-A:", "X-A", ""},
        {"X-Time: 10:20", "X-Time", "10:20"},
        {"X-A: \tpadded\t ", "X-A", "padded"},
        {"HTTP/1.1 200 OK", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buildHeaderPair(c.line), std::make_pair(std::string(c.name), std::string(c.value))) << c.line;
    }
}

TEST(TextReadersTest, PickTheirPartOutOfLibcurlsLines) {
    EXPECT_EQ(CurlHttpUtils::getSslVersion("TLSv1.3 (OUT), TLS handshake, Client hello (1):"), "TLSv1.3 (OUT)");
    EXPECT_EQ(CurlHttpUtils::getSslVersion("handshake, Client hello"), "");
    EXPECT_EQ(CurlHttpUtils::getCipherSuite("SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384"),
              "TLSv1.3 / TLS_AES_256_GCM_SHA384");
    EXPECT_EQ(CurlHttpUtils::getCipherSuite("SSL connection using "), "");
    EXPECT_EQ(CurlHttpUtils::getResolvedIp("  Trying 127.0.0.1:443..."), "");
    EXPECT_EQ(CurlHttpUtils::getResolvedIp("  Trying 10.1.2.3..."), "10.1.2.3");
    EXPECT_EQ(CurlHttpUtils::getResolvedIp("  Trying [::1]:443..."), "[::1]:443");

    const struct {
        const char* text;
        const char* ip;
    } cases[] = {{"  10.1.2.3 ...  ", "10.1.2.3"},
                 {"[fe80::1]:8443", "[fe80::1]:8443"},
                 {"host.test", ""},
                 {"10.1.2.3:80", ""},
                 {"   ", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(CurlHttpUtils::normalizeIp(c.text), c.ip) << c.text;
    }
}

TEST(SmallTestsTest, AnswerAsTheirContractSays) {
    char two[] = "\r\n";
    EXPECT_FALSE(CurlHttpUtils::isValidCurlString(two, 1, 1));
    EXPECT_TRUE(CurlHttpUtils::isValidCurlString(two, 1, 2));
    EXPECT_FALSE(CurlHttpUtils::isValidCurlString(nullptr, 1, 2));
    EXPECT_TRUE(CurlHttpUtils::isResponseSuccessful(200));
    EXPECT_FALSE(CurlHttpUtils::isResponseSuccessful(204));
    EXPECT_TRUE(CurlHttpUtils::isFileProtocol("file:///tmp/x"));
    EXPECT_FALSE(CurlHttpUtils::isFileProtocol("FILE:///tmp/x"));
    EXPECT_FALSE(CurlHttpUtils::isFileProtocol("/tmp/x"));
    EXPECT_TRUE(isReceivedHeaderLoggable({"server", "nginx"}));
    EXPECT_FALSE(isReceivedHeaderLoggable({"Server", ""}));
    EXPECT_FALSE(isReceivedHeaderLoggable({"Set-Cookie", "sid=1"}));
}

TEST(ProxyDemandTest, RecordsTheConnectCodeAndTheStrongestOfferedScheme) {
    const struct {
        std::vector<std::string> challenges;
        const char* scheme;
    } cases[] = {{{"Basic realm=\"x\"", "NTLM"}, "NTLM"}, {{"Digest realm=\"x\", nonce=\"1\""}, "NONE"}};
    for (const auto& c : cases) {
        vyn::test::ScriptedProxy proxy([&](const vyn::test::ProxyRequest&) -> std::optional<vyn::test::ProxyAnswer> {
            auto answer = vyn::test::ProxyAnswer::challenge(c.challenges);
            answer.close = true;
            return answer;
        });
        auto request = std::make_shared<Request>("https://localhost:1/");
        auto through = std::make_shared<Proxy>();
        through->setProxyServer(proxy.url(), ProxyType::HTTP);
        request->setProxy(through);

        const auto outcome = vyn::test::Transfer().perform(request);

        EXPECT_EQ(outcome.data->response.connectCode, 407) << c.scheme;
        EXPECT_EQ(outcome.data->response.proxyAuthenticationScheme, c.scheme);
    }
}

TEST(AfterTransferTest, ReadsAddressesAndStoresTheCookiesOnce) {
    vyn::test::ScriptedHttpServer server;
    server.answer("GET", "/", {.headers = {{"Set-Cookie", "sid=1; Path=/"}}});
    const vyn::test::Transfer transfer;
    auto data = transfer.dataFor(std::make_shared<Request>(server.url("/")));
    transfer.client()->provideEasyCURLConnection(data);
    ASSERT_TRUE(CurlHttpUtils::configureEasyRequest(data));
    ASSERT_EQ(curl_easy_perform(data->getCurlConnection()->get()), CURLE_OK);

    EXPECT_TRUE(CurlHttpUtils::getIpAddress(data));
    EXPECT_EQ(data->response.remoteAddress.getAddress(), "127.0.0.1");
    EXPECT_TRUE(CurlHttpUtils::storeCookies(data));
    EXPECT_TRUE(CurlHttpUtils::storeCookies(data));
    ASSERT_EQ(data->response.cookies.size(), 1u);
    EXPECT_EQ(data->response.cookies[0].getName(), "sid");
    EXPECT_EQ(data->response.cookies[0].getValue(), "1");
    data->returnEasyCURLConnection();
    EXPECT_FALSE(CurlHttpUtils::storeCookies(data));
    EXPECT_FALSE(CurlHttpUtils::getResponseCode(data.get()));
}

// The jar outlives the transfers of a kept handle: each transfer sends the jar's cookies and stores the jar as it
// stands after it, whether a cookie came in, the request's own lines changed, or neither.
TEST(AfterTransferTest, StoresTheJarAsItStandsAfterEachTransferOnAKeptHandle) {
    vyn::test::ScriptedHttpServer server;
    server.answer("GET", "/", {});
    server.answer("GET", "/set", {.headers = {{"Set-Cookie", "sid=2; Path=/"}}});
    const vyn::test::Transfer transfer;
    const struct {
        const char* path;
        const char* given;
        const char* sent;
        std::vector<std::string> stored;
    } steps[] = {
        {"/", "1", "given=1", {"given=1"}},
        {"/", "1", "given=1", {"given=1"}},
        {"/set", "1", "given=1", {"given=1", "sid=2"}},  // a cookie comes in
        {"/", "1", "given=1; sid=2", {"given=1", "sid=2"}},
        {"/", "1", "given=1; sid=2", {"given=1", "sid=2"}},
        {"/", "5", "given=5; sid=2", {"given=5", "sid=2"}},  // the request's own line changes
        {"/", "5", "given=5; sid=2", {"given=5", "sid=2"}},
    };
    const auto given = [](const char* value) {
        return common::Cookie(std::string("127.0.0.1\tFALSE\t/\tFALSE\t0\tgiven\t") + value);
    };
    // Handed over as hosts hand them: the same cookie object at every request until its value changes.
    common::Cookie cookie = given(steps[0].given);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        if (cookie.getValue() != step.given) {
            cookie = given(step.given);
        }
        auto request = std::make_shared<Request>(server.url(step.path));
        request->getOptions()->cookies = {cookie};
        const auto outcome = transfer.perform(request);
        ASSERT_EQ(outcome.code, CURLE_OK) << i;
        std::vector<std::string> stored;
        for (const auto& kept : outcome.data->response.cookies) {
            stored.push_back(kept.getName() + "=" + kept.getValue());
        }
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, step.stored) << "after transfer " << i << " to " << step.path;
        EXPECT_EQ(server.requests().back().header("Cookie").value_or(""), step.sent) << "transfer " << i;
    }
}

// A kept handle keeps its callbacks from one transfer to the next: run again once it is given back, it must reach
// nothing of the request it was lent to.
TEST(KeptHandleTest, ARunAfterTheHandleWasGivenBackReachesNoRequest) {
    vyn::test::ScriptedHttpServer server;
    server.answer("GET", "/", {.body = "first"});
    const vyn::test::Transfer transfer;
    auto data = transfer.dataFor(std::make_shared<Request>(server.url("/")));
    transfer.client()->provideEasyCURLConnection(data);
    ASSERT_TRUE(CurlHttpUtils::configureEasyRequest(data));
    const auto connection = data->getCurlConnection();
    connection->journal.seal();
    ASSERT_EQ(curl_easy_perform(connection->get()), CURLE_OK);
    const std::size_t headerCount = data->response.headers->size();
    data->returnEasyCURLConnection();
    ASSERT_TRUE(connection->journal.holdsRecordedOptions());

    curl_easy_perform(connection->get());
    EXPECT_EQ(server.requestCount(), 2U);
    EXPECT_EQ(data->response.body, "first");
    EXPECT_EQ(data->response.headers->size(), headerCount);
}

}  // namespace
}  // namespace vyn::http
