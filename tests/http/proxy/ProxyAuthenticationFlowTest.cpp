// A transfer that meets a proxy's 407, driven as the basic client drives it: the host is asked through its callback,
// and its answer either repeats the transfer with the credentials now held or completes it with the 407 outcome.
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../fakes/AnsweringProxyHost.h"
#include "http/curl/Transfer.h"
#include "http/tls/RecordingVerifier.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedProxy.h"
#include "support/Tinyproxy.h"
#include "support/selftest/SelfSigned.h"
#include "vyn/http/CurlAnswerEvaluator.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/ProxyAuthenticationHandler.h"

namespace vyn::http {
namespace {

struct Finished {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    long connectCode = 0;
    std::string body;
};

/// One request through `proxyUrl`, with the client's part of the protocol: after a 407 it leaves a retry function
/// (a new handle, the same request again) and a finish function with the handler, and waits for one of them.
class ProxiedRequest : public std::enable_shared_from_this<ProxiedRequest> {
public:
    ProxiedRequest(std::string url, std::string proxyUrl) : url_(std::move(url)), proxyUrl_(std::move(proxyUrl)) {}

    Finished run() {
        attempt();
        return done_.get_future().get();
    }

private:
    void attempt() {
        auto request = std::make_shared<Request>(url_);
        auto proxy = std::make_shared<Proxy>();
        proxy->setProxyServer(proxyUrl_, ProxyType::HTTP);
        request->setProxy(proxy);
        auto data = std::make_shared<HttpRequestData>(request, std::make_shared<test::RecordingVerifier>(true));
        const auto outcome = transfer_.perform(data);
        Finished finished{outcome.code, outcome.data->response.code, outcome.data->response.connectCode,
                          outcome.data->response.body};
        if (finished.connectCode != 407) {
            done_.set_value(finished);
            return;
        }
        auto self = shared_from_this();
        ProxyAuthenticationHandler::getInstance()->handleProxyAuthRequired(
            proxyUrl_, true,
            [self] {
                self->transfer_.client()->resetEasyCURLConnection();
                self->attempt();
            },
            [self, finished] { self->done_.set_value(finished); });
    }

    const std::string url_;
    const std::string proxyUrl_;
    vyn::test::Transfer transfer_;
    std::promise<Finished> done_;
};

class ProxyAuthenticationFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = test::AnsweringProxyHost::registered();
        ProxyAuthenticationHandler::getInstance()->reset();
        server_.answer("GET", "/", {.body = "through"});
    }
    void TearDown() override {
        host_->stop();
        ProxyAuthenticationHandler::getInstance()->reset();
    }

    Finished through(const std::string& proxyUrl) {
        return std::make_shared<ProxiedRequest>(server_.url(), proxyUrl)->run();
    }

    std::shared_ptr<test::AnsweringProxyHost> host_;
    vyn::test::ScriptedHttpServer server_{vyn::test::selfSignedLocalhost()};
};

TEST_F(ProxyAuthenticationFlowTest, RightCredentialsFromTheHostCarryTheRequestThrough) {
    vyn::test::ScriptedProxy proxy(vyn::test::ScriptedProxy::basic("alice", "s3cret"));
    host_->answerWith("alice", "s3cret");

    const auto finished = through(proxy.url());

    EXPECT_EQ(host_->questions(), 1);
    EXPECT_EQ(finished.code, CURLE_OK);
    EXPECT_EQ(finished.status, 200);
    EXPECT_EQ(finished.body, "through");
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(ProxyAuthenticationFlowTest, EmptyAnswerCompletesWithTheProxysRefusal) {
    vyn::test::ScriptedProxy proxy(vyn::test::ScriptedProxy::basic("alice", "s3cret"));
    host_->answerWith("", "");

    const auto finished = through(proxy.url());

    EXPECT_EQ(host_->questions(), 1);
    EXPECT_EQ(finished.connectCode, 407);
    EXPECT_EQ(CurlAnswerEvaluator().curlCodeToResult(finished.code, nullptr), HttpClientResult::UNKNOWN_ERROR);
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(ProxyAuthenticationFlowTest, CredentialsHeldForARealProxyPassIt) {
    vyn::test::Tinyproxy proxy({.user = "alice", .password = "s3cret"});
    host_->answerWith("", "");
    ProxyAuthenticationHandler::getInstance()->initProxyCredential(proxy.url(), "alice", SecureString("s3cret"),
                                                                   "BASIC");
    const auto finished = through(proxy.url());

    EXPECT_EQ(host_->questions(), 0);
    EXPECT_EQ(finished.code, CURLE_OK);
    EXPECT_EQ(finished.body, "through");
}

}  // namespace
}  // namespace vyn::http
