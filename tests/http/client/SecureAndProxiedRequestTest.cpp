// The basic client over TLS and through proxies: its verifier decides before any request leaves, a proxy's 407
// goes to the host and back, and a proxy script picks the route per host.
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../fakes/AnsweringProxyHost.h"
#include "../fakes/MockEdgeTransformer.h"
#include "../tls/RecordingVerifier.h"
#include "http/client/BasicHttpClientImpl.h"
#include "platform/proxy/ProxyScript.h"
#include "platform/proxy/ScopedEnvironment.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedProxy.h"
#include "support/Tinyproxy.h"
#include "support/selftest/SelfSigned.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/http/HttpNetworkEventReporter.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/ProxyAuthenticationHandler.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace vyn::http {
namespace {

using ::testing::NiceMock;
using vyn::test::ScriptedHttpServer;
using vyn::test::ScriptedProxy;

class QuietReporter : public HttpNetworkEventReporter {
public:
    void hintNetworkInterfaceMightHaveDropped(const std::string&) override {}
    void hintNetworkStackNotReady(const std::string&) override {}
    void hintNetworkIsInUse(const std::string&) override {}
    void edgeInfrastructureEvent(const std::string&, const std::string&) override {}
};

class SecureAndProxiedRequestTest : public ::testing::Test {
protected:
    std::shared_ptr<BasicHttpClientImpl> clientWith(std::shared_ptr<CertVerifier> verifier) {
        return BasicHttpClientImpl::buildBasicHttpClientImpl(std::make_shared<NiceMock<test::MockEdgeTransformer>>(),
                                                             std::move(verifier), pool_,
                                                             std::make_shared<QuietReporter>());
    }
    static std::shared_ptr<Request> request(const std::string& url, const std::string& proxyUrl = "") {
        auto made = std::make_shared<Request>(url);
        made->getOptions()->transferTimeout = 20000;
        if (!proxyUrl.empty()) {
            auto proxy = std::make_shared<Proxy>();
            proxy->setProxyServer(proxyUrl, ProxyType::HTTP);
            made->setProxy(proxy);
        }
        return made;
    }

    std::shared_ptr<vyn::ThreadPool> pool_ = std::make_shared<vyn::ThreadPool>(1, 2, "AsyncHttpReq", 30);
    std::shared_ptr<test::RecordingVerifier> accepting_ = std::make_shared<test::RecordingVerifier>(true);
    ScriptedHttpServer secure_{vyn::test::selfSignedLocalhost()};
};

TEST_F(SecureAndProxiedRequestTest, OnlyAnAcceptingVerifierLetsTheRequestOut) {
    secure_.answer("GET", "/", {.body = "secret"});
    struct Case {
        const char* name;
        std::shared_ptr<CertVerifier> verifier;
        HttpClientResult::Result result;
    };
    const Case cases[] = {
        {"accepting", accepting_, HttpClientResult::SUCCESS},
        {"rejecting", std::make_shared<test::RecordingVerifier>(false), HttpClientResult::CERTIFICATE_VALIDATION_ERROR},
        {"missing", nullptr, HttpClientResult::CERTIFICATE_VALIDATION_ERROR},
    };
    std::size_t served = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Response response;
        EXPECT_EQ(clientWith(c.verifier)->execute(request(secure_.url()), response), c.result);
        if (auto* recording = dynamic_cast<test::RecordingVerifier*>(c.verifier.get())) {
            EXPECT_FALSE(recording->calls().empty());
        }
        served += c.result == HttpClientResult::SUCCESS ? 1 : 0;
        EXPECT_EQ(secure_.requestCount(), served);
        EXPECT_EQ(response.body, c.result == HttpClientResult::SUCCESS ? "secret" : "");
    }
}

TEST_F(SecureAndProxiedRequestTest, HttpsGoesThroughTheRequestsProxyInATunnel) {
    secure_.answer("GET", "/", {.body = "tunnelled"});
    ScriptedProxy proxy;
    Response response;
    EXPECT_EQ(clientWith(accepting_)->execute(request(secure_.url(), proxy.url()), response),
              HttpClientResult::SUCCESS);
    EXPECT_EQ(response.body, "tunnelled");
    EXPECT_TRUE(response.throughProxy);
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "CONNECT");
    EXPECT_EQ(seen[0].target, "localhost:" + std::to_string(secure_.port()));
}

/// A proxy that demands credentials, with the host answering the client's question through the handler.
class ProxyAuthenticationThroughClientTest : public SecureAndProxiedRequestTest {
protected:
    void SetUp() override {
        ProxyAuthenticationHandler::getInstance()->reset();
        secure_.answer("GET", "/", {.body = "through"});
    }
    void TearDown() override {
        host_->stop();
        ProxyAuthenticationHandler::getInstance()->reset();
    }

    std::shared_ptr<test::AnsweringProxyHost> host_ = test::AnsweringProxyHost::registered();
};

TEST_F(ProxyAuthenticationThroughClientTest, RightCredentialsFromTheHostCarryTheRequestThrough) {
    ScriptedProxy proxy(ScriptedProxy::basic("alice", "s3cret"));
    host_->answerWith("alice", "s3cret");

    Response response;
    EXPECT_EQ(clientWith(accepting_)->execute(request(secure_.url(), proxy.url()), response),
              HttpClientResult::SUCCESS);

    EXPECT_EQ(host_->questions(), 1);
    EXPECT_EQ(response.code, 200);
    EXPECT_EQ(response.body, "through");
    EXPECT_EQ(secure_.requestCount(), 1u);
    // Only the retry carried the credentials that the host gave.
    const auto seen = proxy.requests();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_NE(seen.front().header("Proxy-Authorization"), "Basic YWxpY2U6czNjcmV0");
    EXPECT_EQ(seen.back().header("Proxy-Authorization"), "Basic YWxpY2U6czNjcmV0");
}

TEST_F(ProxyAuthenticationThroughClientTest, AnEmptyAnswerEndsWithTheProxysRefusal) {
    ScriptedProxy proxy(ScriptedProxy::basic("alice", "s3cret"));
    host_->answerWith("", "");

    Response response;
    EXPECT_EQ(clientWith(accepting_)->execute(request(secure_.url(), proxy.url()), response),
              HttpClientResult::UNKNOWN_ERROR);

    EXPECT_EQ(host_->questions(), 1);
    EXPECT_EQ(response.connectCode, 407);
    EXPECT_EQ(secure_.requestCount(), 0u);
}

TEST_F(ProxyAuthenticationThroughClientTest, CredentialsHeldForARealProxyPassItUnasked) {
    vyn::test::Tinyproxy proxy({.user = "alice", .password = "s3cret"});
    host_->answerWith("", "");
    ProxyAuthenticationHandler::getInstance()->initProxyCredential(proxy.url(), "alice", SecureString("s3cret"),
                                                                   "BASIC");
    Response response;
    EXPECT_EQ(clientWith(accepting_)->execute(request(secure_.url(), proxy.url()), response), HttpClientResult::SUCCESS)
        << proxy.log();
    EXPECT_EQ(host_->questions(), 0);
    EXPECT_EQ(response.body, "through");
}

TEST_F(ProxyAuthenticationThroughClientTest, ASystemProxysDemandIsAnsweredAndReportedBeforeTheRequestCompletes) {
    ScriptedProxy proxy(ScriptedProxy::basic("alice", "s3cret"));
    vyn::test::ScopedEnvironment environment;
    for (const char* name :
         {"auto_proxy", "AUTO_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        environment.set(name, std::nullopt);
    }
    environment.set("https_proxy", proxy.url());
    host_->answerWith("alice", "s3cret");
    auto made = request(secure_.url());
    made->useSystemProxy(true);

    Response response;
    EXPECT_EQ(clientWith(accepting_)->execute(made, response), HttpClientResult::SUCCESS);

    EXPECT_EQ(response.body, "through");
    EXPECT_EQ(host_->questions(), 1);
    // The retry's transfer reports from the handler's pool, but before the request is answered.
    EXPECT_EQ(host_->lastProxyInfo(), std::make_optional(std::pair<bool, std::string>(true, "BASIC")));
}

/// The user's settings name a proxy script that sends "localhost" through the proxy and every other host directly.
class ProxyScriptThroughClientTest : public SecureAndProxiedRequestTest {
protected:
    void SetUp() override {
        platform::proxy::ProxyScript::setHelperPath(vyn::test::builtProxyScriptHelper());
        platform::proxy::ProxyScript::forgetScripts();
        plain_.answer("GET", "/", {.body = "ok"});
        scripts_.answer("GET", "/route.pac",
                        {.body = "function FindProxyForURL(url, host) {\n"
                                 "    return host == 'localhost' ? 'PROXY 127.0.0.1:" +
                                 std::to_string(proxy_.port()) + "' : 'DIRECT';\n}"});
        environment_.set("auto_proxy", scripts_.url("/route.pac"));
    }
    void TearDown() override {
        platform::proxy::ProxyScript::setHelperPath("");
        platform::proxy::ProxyScript::forgetScripts();
    }

    ScriptedHttpServer plain_;
    ScriptedHttpServer scripts_;
    ScriptedProxy proxy_;
    vyn::test::ScopedEnvironment environment_;
};

TEST_F(ProxyScriptThroughClientTest, OneHostGoesThroughTheProxyAndAnotherDirectly) {
    auto client = clientWith(accepting_);
    for (const auto& [host, proxied] : {std::pair{"localhost", true}, std::pair{"127.0.0.1", false}}) {
        SCOPED_TRACE(host);
        auto made = request(plain_.url(host, "/"));
        made->useSystemProxy(true);
        const std::size_t before = proxy_.requests().size();
        Response response;
        EXPECT_EQ(client->execute(made, response), HttpClientResult::SUCCESS);
        EXPECT_EQ(response.body, "ok");
        EXPECT_EQ(response.throughProxy, proxied);
        EXPECT_EQ(proxy_.requests().size() > before, proxied);
    }
}

}  // namespace
}  // namespace vyn::http
