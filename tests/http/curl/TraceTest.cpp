// The trace callback: which informational lines it logs, and that headers, cookies and user names never reach the
// log through it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "support/LogCapture.h"
#include "support/ScriptedHttpServer.h"
#include "vyn/http/Proxy.h"

namespace vyn::http {
namespace {

using Phase = CurlHttpUtils::RequestPhase::Phase;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(TracePhaseTest, MatchesTheFirstKeyInKeyOrderAnywhereInTheLine) {
    const struct {
        const char* text;
        Phase phase;
    } cases[] = {
        {"  Trying 127.0.0.1:443...", Phase::PRE_CONNECT},
        {"Connected to h (127.0.0.1) port 443 (#0)", Phase::POST_CONNECT},
        {"Connection #0 to host h left intact", Phase::CONNECTION},
        {"TLSv1.3 (OUT), TLS handshake, Client hello (1):", Phase::SSL_HANDSHAKE},
        {"SSL connection using TLSv1.3 / TLS_AES_256_GCM_SHA384", Phase::POST_SSL_HANDSHAKE},
        {"Server auth using Basic with user 'bob'", Phase::SERVER_AUTH},
        {"Proxy auth using NTLM with user 'p'", Phase::PROXY_AUTH},
        {"About to connect() to h", Phase::ABOUT_TO_CONNECT},
        {"h2h3 [cookie: Connected=1]", Phase::POST_CONNECT},
        {"", Phase::UNKNOWN},
        {"Mark bundle as not supporting multiuse", Phase::UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurlHttpUtils::matchPhase({CURLINFO_TEXT, c.text}), c.phase) << c.text;
    }
    EXPECT_EQ(CurlHttpUtils::matchPhase({CURLINFO_HEADER_IN, "Connected"}), Phase::HEADER_IN);
    EXPECT_EQ(CurlHttpUtils::matchPhase({CURLINFO_SSL_DATA_OUT, ""}), Phase::SSL_DATA_OUT);
    EXPECT_EQ(CurlHttpUtils::matchPhase({CURLINFO_END, ""}), Phase::UNKNOWN);
}

class TraceCallbackTest : public ::testing::Test {
protected:
    void trace(const std::string& text, curl_infotype type = CURLINFO_TEXT) {
        std::string copy = text + "\n";
        CurlHttpUtils::curlTraceCallback(nullptr, type, copy.data(), copy.size(), data_.get());
    }

    vyn::test::LogCapture log_{VYN_LOG_LEVEL_DEBUG};
    std::shared_ptr<HttpRequestData> data_ =
        std::make_shared<HttpRequestData>(std::make_shared<Request>("http://h/"), nullptr);
};

TEST_F(TraceCallbackTest, LogsMilestonesThatBeginWithTheirKey) {
    trace("  Trying 127.0.0.1:80...");
    trace("TLSv1.3 (OUT), TLS handshake, Client hello (1):");
    EXPECT_THAT(log_.text(), HasSubstr(" pre connect phase: '"));
    EXPECT_THAT(log_.text(), HasSubstr(" SSL handshake phase: '"));
}

TEST_F(TraceCallbackTest, NeverLogsALineThatOnlyHoldsAKey) {
    trace("h2h3 [cookie: Connected=secret-cookie]");
    trace("h2h3 [authorization: Bearer Server auth using 'secret-token']");
    trace("h2h3 [x-a: handshake, Client hello secret-hello]");
    trace("Connected=secret-header", CURLINFO_HEADER_OUT);
    trace("Connection #0 to host h left intact");
    EXPECT_THAT(log_.text(), Not(HasSubstr("secret")));
    EXPECT_THAT(log_.text(), Not(HasSubstr("phase")));
}

TEST_F(TraceCallbackTest, LogsAuthenticationWithoutTheUserNameAndKeepsOnlyAProxysScheme) {
    trace("Server auth using Basic with user 'bob'");
    EXPECT_THAT(log_.text(), HasSubstr("auth phase: Server auth using Basic with user name length = 3"));
    EXPECT_THAT(log_.text(), Not(HasSubstr("bob")));
    EXPECT_EQ(data_->response.proxyAuthenticationScheme, "");

    trace("Proxy auth using NTLM with user 'carol'");
    EXPECT_EQ(data_->response.proxyAuthenticationScheme, "NTLM");
    EXPECT_THAT(log_.text(), Not(HasSubstr("carol")));

    // A line without a user name still names the proxy's scheme.
    trace("Proxy auth using Negotiate");
    EXPECT_EQ(data_->response.proxyAuthenticationScheme, "Negotiate");
}

TEST(ProxySchemeTest, IsTheWordAfterUsing) {
    EXPECT_EQ(proxyAuthSchemeFromTrace("Proxy auth using Basic with user 'u'"), "Basic");
    EXPECT_EQ(proxyAuthSchemeFromTrace("Proxy auth using Digest"), "Digest");
    EXPECT_EQ(proxyAuthSchemeFromTrace("Proxy auth using with"), "");
    EXPECT_EQ(proxyAuthSchemeFromTrace("no scheme here"), "");
}

TEST(TimingTest, LogsSevenFiguresOfAFinishedTransfer) {
    vyn::test::ScriptedHttpServer server;
    server.answer("GET", "/", {});
    const vyn::test::Transfer transfer;
    auto data = transfer.dataFor(std::make_shared<Request>(server.url("/")));
    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);

    CurlHttpUtils::logOperationTiming(data);
    EXPECT_TRUE(log.contains("does not own an EasyCURLConnection"));

    transfer.client()->provideEasyCURLConnection(data);
    ASSERT_TRUE(CurlHttpUtils::configureEasyRequest(data));
    ASSERT_EQ(curl_easy_perform(data->getCurlConnection()->get()), CURLE_OK);
    CurlHttpUtils::logOperationTiming(data);
    data->returnEasyCURLConnection();

    EXPECT_THAT(log.text(), ::testing::ContainsRegex("network IO timestamps: \\[name lookup = [0-9.e-]+ ; connect = "
                                                     "[0-9.e-]+ ; ssl connect = [0-9.e-]+ ; pre-transfer = [0-9.e-]+ "
                                                     "; start-transfer = [0-9.e-]+ ; total = [0-9.e-]+ ; redirect = "
                                                     "[0-9.e-]+\\]"));
}

TEST(TraceSecretsTest, ATransferWithCredentialsAndCookiesLogsNoSecret) {
    vyn::test::ScriptedHttpServer server;
    server.answer("GET", "/", {.headers = {{"Set-Cookie", "sid=cookie-secret-5"}}});
    auto request = std::make_shared<Request>(server.url("/"));
    auto& options = *request->getOptions();
    options.authType = AuthenticationType::HTTP_BASIC;
    auto credentials = std::make_shared<Credentials>();
    credentials->userName = "user-name-4";
    credentials->password = vyn::SecureString("password-secret-6");
    options.credentials = credentials;
    *options.headers = {{"X-Token", "header-secret-7"}};
    vyn::test::LogCapture log(VYN_LOG_LEVEL_TRACE);

    ASSERT_EQ(vyn::test::Transfer().perform(request).code, CURLE_OK);

    for (const char* secret : {"cookie-secret-5", "password-secret-6", "header-secret-7", "user-name-4"}) {
        EXPECT_THAT(log.text(), Not(HasSubstr(secret))) << secret;
    }
}

}  // namespace
}  // namespace vyn::http
