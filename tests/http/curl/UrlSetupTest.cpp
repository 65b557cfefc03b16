// Where the handle connects (plain, under the edge's TLS server name, or to the address edge detection recorded),
// which host routing decisions take, and what a redirect does to the server's identities and to headers meant for
// the first host.
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "http/fakes/FakeEdgeState.h"
#include "http/tls/SNIUtil.h"
#include "support/LogCapture.h"
#include "support/RawSocketServer.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedProxy.h"
#include "vyn/http/CurlAnswerEvaluator.h"
#include "vyn/http/Proxy.h"

namespace vyn::http {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

std::string connectTo(const HttpRequestData& data) {
    return data.getConnectToList() != nullptr ? data.getConnectToList()->data : "";
}

/// Configures without performing, as far as the URL set-up goes.
std::shared_ptr<HttpRequestData> configured(const std::string& url, bool useSNI) {
    auto request = std::make_shared<Request>(url);
    request->getOptions()->setUseSNI(useSNI);
    const vyn::test::Transfer transfer;
    auto data = transfer.dataFor(request);
    transfer.client()->provideEasyCURLConnection(data);
    EXPECT_TRUE(CurlHttpUtils::configureEasyRequest(data));
    data->returnEasyCURLConnection();
    return data;
}

class UrlSetupTest : public ::testing::Test {
protected:
    void TearDown() override { netutils::SNIUtil::setEdgeDomain(""); }

    http::test::FakeEdgeState edge_;
};

TEST_F(UrlSetupTest, WithoutSniTheUrlGoesAsItIsAndTheEdgeStateIsNotAsked) {
    vyn::test::RawSocketServer server(kOk);
    netutils::SNIUtil::setEdgeDomain("vyn.localhost");
    const auto outcome = vyn::test::Transfer().get(server.url("/p"));
    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(connectTo(*outcome.data), "");
    EXPECT_EQ(edge_.reads, 0);
    EXPECT_EQ(server.received()[0],
              "GET /p HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\nAccept: */*\r\n\r\n");
}

TEST_F(UrlSetupTest, AUrlHoldingANulByteIsRefusedRatherThanCutAtIt) {
    vyn::test::RawSocketServer server(kOk);
    netutils::SNIUtil::setEdgeDomain("vyn.localhost");
    const vyn::test::Transfer transfer;
    ASSERT_EQ(transfer.get(server.url("/")).code, CURLE_OK) << "the handle held a URL before";
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + std::string("\0.evil.test/", 12);
    for (const bool useSNI : {false, true}) {
        auto request = std::make_shared<Request>(url);
        request->getOptions()->setUseSNI(useSNI);
        const auto outcome = transfer.perform(request);
        EXPECT_EQ(outcome.code, CURLE_URL_MALFORMAT);
        EXPECT_EQ(CurlAnswerEvaluator().curlCodeToResult(outcome.code, outcome.data.get()),
                  HttpClientResult::URL_FORMAT_ERROR);
    }
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(UrlSetupTest, UnderAServerNameConnectsToTheRealHostWhichTheHostLineNames) {
    vyn::test::RawSocketServer server(kOk);
    netutils::SNIUtil::setEdgeDomain("vyn.localhost");
    const std::string port = std::to_string(server.port());
    auto request = std::make_shared<Request>(server.url("/p?q=1"));
    request->getOptions()->setUseSNI(true);

    const auto outcome = vyn::test::Transfer().perform(request);

    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(connectTo(*outcome.data), "127.vyn.localhost::127.0.0.1:" + port);
    EXPECT_EQ(outcome.data->firstHopUrl, "http://127.vyn.localhost:" + port + "/p?q=1");
    EXPECT_EQ(outcome.data->identityInformation.sniName, "127.vyn.localhost");
    EXPECT_EQ(outcome.data->identityInformation.serverCurlFqdn, "127.0.0.1");
    EXPECT_EQ(server.received()[0], "GET /p?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nAccept: */*\r\n\r\n");
    EXPECT_EQ(edge_.reads, 0);
}

TEST_F(UrlSetupTest, ToARecordedAddressKeepsTheHostName) {
    vyn::test::RawSocketServer server(kOk);
    netutils::SNIUtil::setEdgeDomain("a.edge.invalid");
    edge_.addresses = {{"srv.edge.invalid", "127.0.0.1"}};
    const std::string port = std::to_string(server.port());
    auto request = std::make_shared<Request>("http://srv.edge.invalid:" + port + "/");
    request->getOptions()->setUseSNI(true);

    const auto outcome = vyn::test::Transfer().perform(request);

    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(connectTo(*outcome.data), "srv.edge.invalid::127.0.0.1:" + port);
    EXPECT_EQ(outcome.data->identityInformation.sniName, "");
    EXPECT_EQ(server.received()[0], "GET / HTTP/1.1\r\nHost: srv.edge.invalid:" + port + "\r\nAccept: */*\r\n\r\n");
}

TEST_F(UrlSetupTest, WritesConnectToEntriesForEveryShapeOfHost) {
    netutils::SNIUtil::setEdgeDomain("a.edge.invalid");
    edge_.addresses = {{"srv.edge.invalid", "::1"}, {"other.edge.invalid", "10.0.0.1"}};
    EXPECT_EQ(connectTo(*configured("https://srv.edge.invalid:8443/x", true)), "srv.edge.invalid::[::1]:8443");
    EXPECT_EQ(connectTo(*configured("https://other.edge.invalid/x", true)), "other.edge.invalid::10.0.0.1");
    EXPECT_EQ(connectTo(*configured("https://none.edge.invalid/x", true)), "");
    netutils::SNIUtil::setEdgeDomain("vyn.test");
    const auto named = configured("https://h.corp.example/p?q", true);
    EXPECT_EQ(connectTo(*named), "h.vyn.test::h.corp.example");
    EXPECT_EQ(named->firstHopUrl, "https://h.vyn.test/p?q");
}

TEST(UrlSetupWithoutEdgeStateTest, ThrowsForARequestThatNeedsTheEdgeState) {
    netutils::SNIUtil::setEdgeDomain("a.edge.invalid");
    auto request = std::make_shared<Request>("https://srv.edge.invalid/");
    request->getOptions()->setUseSNI(true);
    const vyn::test::Transfer transfer;
    auto data = transfer.dataFor(request);
    transfer.client()->provideEasyCURLConnection(data);
    EXPECT_THROW(CurlHttpUtils::configureEasyRequest(data), std::logic_error);
    netutils::SNIUtil::setEdgeDomain("");
}

TEST(ProxyRoutingTest, TheBypassListJudgesTheHostThatLibcurlContacts) {
    vyn::test::ScriptedHttpServer server;
    server.answer("GET", "/", {.body = "direct"});
    vyn::test::ScriptedProxy proxy;
    const std::string port = std::to_string(server.port());
    const vyn::test::Transfer transfer;

    for (const auto& [url, viaProxy] : {std::pair{"http://127.0.0.1:x@localhost:" + port + "/", false},
                                        std::pair{"http://localhost:x@127.0.0.1:" + port + "/", true}}) {
        auto request = std::make_shared<Request>(url);
        auto through = std::make_shared<Proxy>();
        through->setProxyServer(proxy.url(), ProxyType::HTTP);
        through->setBypassList("localhost");
        request->setProxy(through);
        const auto before = proxy.requests().size();

        const auto outcome = transfer.perform(request);

        ASSERT_EQ(outcome.code, CURLE_OK) << url;
        EXPECT_EQ(outcome.data->response.throughProxy, viaProxy) << url;
        EXPECT_EQ(proxy.requests().size() - before, viaProxy ? 1u : 0u) << url;
    }
}

class RedirectTest : public ::testing::Test {
protected:
    RedirectTest() {
        server_.answer("GET", "/same", {.status = 302, .headers = {{"Location", "/end"}}});
        server_.answer("GET", "/other", {.status = 302, .headers = {{"Location", server_.url("localhost", "/end")}}});
        server_.answer("GET", "/end", {.body = "end"});
    }

    std::shared_ptr<HttpRequestData> follow(const std::string& path, IdentityMatchModel model, bool provided) {
        auto request = std::make_shared<Request>(server_.url(path));
        auto& options = *request->getOptions();
        options.certIdentityValidationModel = model;
        options.useProvidedIdentity = provided;
        options.identities = {"given.test"};
        options.displayIdentifier = "shown.test";
        auto data = transfer_.dataFor(request);
        data->identityInformation.sniName = "sni.test";
        data->identityInformation.serverCurlFqdn = "127.0.0.1";
        data->identityInformation.customReferenceIdentifiers.emplace_back("appended.test");
        EXPECT_EQ(transfer_.perform(data).code, CURLE_OK);
        EXPECT_EQ(data->response.body, "end");
        return data;
    }

    vyn::test::ScriptedHttpServer server_;
    vyn::test::Transfer transfer_;
};

TEST_F(RedirectTest, ToAnotherHostForgetsTheServerIdentities) {
    const auto data = follow("/other", IdentityMatchModel::SOFT_MATCH, true);
    const auto& identity = data->identityInformation;
    EXPECT_EQ(identity.identifierToDisplay, "");
    EXPECT_EQ(identity.serverCurlFqdn, "");
    EXPECT_EQ(identity.sniName, "");
    EXPECT_THAT(identity.customReferenceIdentifiers, IsEmpty());
}

TEST_F(RedirectTest, OnTheSameHostKeepsTheServerNameAndHostName) {
    const auto data = follow("/same", IdentityMatchModel::SOFT_MATCH, true);
    const auto& identity = data->identityInformation;
    EXPECT_EQ(identity.identifierToDisplay, "");
    EXPECT_EQ(identity.serverCurlFqdn, "127.0.0.1");
    EXPECT_EQ(identity.sniName, "sni.test");
    EXPECT_THAT(identity.customReferenceIdentifiers, IsEmpty());
}

TEST_F(RedirectTest, StrictMatchKeepsTheGivenIdentitiesButNotTheAppendedOnes) {
    const auto data = follow("/other", IdentityMatchModel::STRICT_MATCH, true);
    const auto& identity = data->identityInformation;
    EXPECT_EQ(identity.serverCurlFqdn, "");
    EXPECT_THAT(identity.customReferenceIdentifiers, ElementsAre("given.test"));
}

TEST(ProxyAnswerTest, ALocationInTheProxysAnswerIsNoRedirect) {
    vyn::test::ScriptedProxy proxy([](const vyn::test::ProxyRequest&) -> std::optional<vyn::test::ProxyAnswer> {
        return vyn::test::ProxyAnswer{
            .status = 302, .reason = "Found", .headers = {{"Location", "http://elsewhere.test/"}}, .close = true};
    });
    auto request = std::make_shared<Request>("https://localhost:1/");
    auto through = std::make_shared<Proxy>();
    through->setProxyServer(proxy.url(), ProxyType::HTTP);
    request->setProxy(through);
    const auto outcome = vyn::test::Transfer().perform(request, [](HttpRequestData& data) {
        data.identityInformation.serverCurlFqdn = "localhost";
        data.identityInformation.identifierToDisplay = "shown.test";
    });
    EXPECT_EQ(outcome.code, CURLE_RECV_ERROR);
    EXPECT_EQ(outcome.data->response.connectCode, 302);
    EXPECT_EQ(outcome.data->identityInformation.serverCurlFqdn, "localhost");
    EXPECT_EQ(outcome.data->identityInformation.identifierToDisplay, "shown.test");
}

TEST(EdgeAuthHeaderTest, StaysWithTheFirstHostLikeAuthorization) {
    vyn::test::ScriptedHttpServer first;
    vyn::test::ScriptedHttpServer second;
    first.answer("GET", "/same", {.status = 302, .headers = {{"Location", "/away"}}});
    first.answer("GET", "/away", {.status = 302, .headers = {{"Location", second.url("localhost", "/")}}});
    second.answer("GET", "/", {.status = 302, .headers = {{"Location", first.url("/back")}}});
    first.answer("GET", "/back", {.body = "back"});
    auto request = std::make_shared<Request>(first.url("/same"));
    *request->getOptions()->headers = {{"X-EdgeAuth", "edge-token"}, {"Authorization", "Bearer own"}, {"X-Keep", "1"}};

    const auto outcome = vyn::test::Transfer().perform(request);

    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(outcome.data->response.body, "back");
    ASSERT_EQ(first.requests().size(), 3u);
    for (const auto& received : first.requests()) {
        EXPECT_EQ(received.header("X-EdgeAuth"), "edge-token") << received.path;
        EXPECT_EQ(received.header("Authorization"), "Bearer own") << received.path;
    }
    ASSERT_EQ(second.requests().size(), 1u);
    EXPECT_EQ(second.requests()[0].header("X-EdgeAuth"), std::nullopt);
    EXPECT_EQ(second.requests()[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(second.requests()[0].header("X-Keep"), "1");
}

}  // namespace
}  // namespace vyn::http

namespace vyn::http {
namespace {

TEST(ProxyConfigurationTest, SendsTheProxysCredentialsToItAndNeverToTheLog) {
    vyn::test::ScriptedHttpServer server;
    server.answer("GET", "/", {.body = "through"});
    vyn::test::ScriptedProxy proxy(vyn::test::ScriptedProxy::basic("pxuser", "px-secret-8"));
    auto through = std::make_shared<Proxy>();
    through->setProxyServer("127.0.0.1:" + std::to_string(proxy.port()), ProxyType::HTTP);
    through->setAuthentication("pxuser", vyn::SecureString("px-secret-8"), ProxyAuthentication::BASIC);
    auto request = std::make_shared<Request>(server.url("/"));
    request->setProxy(through);
    vyn::test::LogCapture log(VYN_LOG_LEVEL_TRACE);

    const auto outcome = vyn::test::Transfer().perform(request);

    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(outcome.data->response.body, "through");
    EXPECT_TRUE(outcome.data->response.throughProxy);
    ASSERT_FALSE(proxy.requests().empty());
    EXPECT_EQ(proxy.requests().back().header("Proxy-Authorization"), "Basic cHh1c2VyOnB4LXNlY3JldC04");
    EXPECT_EQ(server.requests()[0].header("Proxy-Authorization"), std::nullopt);
    EXPECT_TRUE(log.contains("authtype:1"));
    EXPECT_FALSE(log.contains("px-secret-8"));
    EXPECT_FALSE(log.contains("cHh1c2VyOnB4LXNlY3JldC04"));
}

TEST(ProxyConfigurationTest, AProxyWithoutAPortIsAskedOnPort80) {
    auto through = std::make_shared<Proxy>();
    through->setProxyServer("proxy.invalid", ProxyType::HTTP);
    auto request = std::make_shared<Request>("http://127.0.0.1:1/");
    request->setProxy(through);
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    const vyn::test::Transfer transfer;
    auto data = transfer.dataFor(request);
    transfer.client()->provideEasyCURLConnection(data);
    ASSERT_TRUE(CurlHttpUtils::configureEasyRequest(data));
    EXPECT_TRUE(log.contains("proxy configuration: URL '"));
    EXPECT_TRUE(log.contains(" Use default proxy port 80."));
}

}  // namespace
}  // namespace vyn::http
