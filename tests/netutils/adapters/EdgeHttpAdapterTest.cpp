#include "vyn/netutils/EdgeHttpAdapter.h"

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/support/EdgeFakes.h"
#include "netutils/TrustedTls.h"
#include "support/ScriptedHttpServer.h"
#include "vyn/common/Cookie.h"
#include "vyn/edge/EdgeUtils.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/GlobalInit.h"

namespace vyn::netutils::adapters {
namespace {

using Result = edge::EdgeConfigHttpClient::Result;
using vyn::test::Answer;
using vyn::test::ScriptedHttpServer;

class EdgeHttpAdapterTest : public ::testing::Test {
protected:
    // Edge configuration is fetched for the edge state, which the transfer asks for a host's recorded address.
    void SetUp() override {
        ASSERT_EQ(GlobalInit(), 0);
        edge::GlobalEdgeStateSlot::publish(std::make_shared<::testing::NiceMock<edge::test::MockGlobalEdgeState>>());
    }
    void TearDown() override { edge::GlobalEdgeStateSlot::publish(nullptr); }

    edge::HttpClientRequest record(const std::string& path = "/Y29ycA/get_edge_config") const {
        edge::HttpClientRequest made;
        made.url = server.url(path);
        made.userName = "alice";
        made.password = SecureString("secret");
        made.domain = "corp.test";
        return made;
    }

    ScriptedHttpServer server{test::TrustedTls::get().server};
    EdgeHttpAdapter adapter;
};

TEST_F(EdgeHttpAdapterTest, AuthenticatesWithThePasswordOrOnlyTheTokenAndSendsTheSessionCookie) {
    server.answer("GET", "/Y29ycA/get_edge_config",
                  Answer{.status = 200,
                         .body = "<getEdgeConfigResponse/>",
                         .contentType = "text/xml",
                         .headers = {{"Set-Cookie", "X-Auth=fresh; Path=/; Secure"}}});

    edge::HttpClientResponse basicAnswer;
    ASSERT_EQ(adapter.execute(record(), basicAnswer), Result::SUCCESS);
    EXPECT_EQ(basicAnswer.statusCode, 200U);
    EXPECT_EQ(basicAnswer.body, "<getEdgeConfigResponse/>");
    ASSERT_EQ(basicAnswer.cookies.size(), 1U);
    EXPECT_EQ(basicAnswer.cookies[0].getName(), "X-Auth");
    EXPECT_EQ(basicAnswer.cookies[0].getValue(), "fresh");

    auto withToken = record();
    withToken.token = SecureString("edge-token");
    withToken.xAuthCookie = common::Cookie("localhost\tFALSE\t/\tTRUE\t0\tX-Auth\tsession-1");
    edge::HttpClientResponse tokenAnswer;
    ASSERT_EQ(adapter.execute(withToken, tokenAnswer), Result::SUCCESS);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
    EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
    EXPECT_EQ(requests[0].header("User-Agent"), edge::EdgeUtils::getInstance()->getUserAgent());
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer edge-token");
    EXPECT_EQ(requests[1].header("Cookie"), "X-Auth=session-1");
}

TEST_F(EdgeHttpAdapterTest, ReportsARedirectAsAnAnswerWithoutFollowingIt) {
    server.answer("GET", "/moved", Answer{.status = 302, .headers = {{"Location", "/elsewhere"}}});
    edge::HttpClientResponse answer;
    EXPECT_EQ(adapter.execute(record("/moved"), answer), Result::SUCCESS);
    EXPECT_EQ(answer.statusCode, 302U);
    EXPECT_EQ(server.requestCount(), 1U);
}

TEST_F(EdgeHttpAdapterTest, AcceptsOnlyACertificateThatNamesTheEdgeDomain) {
    auto foreign = record();
    foreign.domain = "other.test";
    edge::HttpClientResponse answer;
    EXPECT_EQ(adapter.execute(foreign, answer), Result::CERTIFICATE_VALIDATION_ERROR);
    EXPECT_EQ(server.requestCount(), 0U) << "nothing is sent to an unverified server";
}

TEST_F(EdgeHttpAdapterTest, ARefusedConnectionFailsTheConnection) {
    std::string url;
    {
        ScriptedHttpServer gone{test::TrustedTls::get().server};
        url = gone.url("/get_edge_config");
    }
    auto closed = record();
    closed.url = url;
    edge::HttpClientResponse answer;
    EXPECT_EQ(adapter.execute(closed, answer), Result::CONNECTION_FAILED);
}

/// A client that answers every request with a scripted result.
class ScriptedClient : public http::BasicHttpClient {
public:
    ScriptedClient() : BasicHttpClient({}, false) {}
    http::HttpClientResult::Result execute(std::shared_ptr<http::Request> request, http::Response& response) override {
        lastRequest = request;
        response.code = 502;
        response.body = "from the scripted client";
        return result;
    }
    http::HttpClientError::Error executeAsync(std::shared_ptr<http::Request>, unsigned int&) override { return {}; }
    http::HttpClientError::Error downloadAsync(std::shared_ptr<http::Request>, unsigned int&,
                                               const std::string&) override {
        return {};
    }
    http::HttpClientError::Error uploadAsync(std::shared_ptr<http::Request>, unsigned int&,
                                             const std::string&) override {
        return {};
    }

    http::HttpClientResult::Result result = http::HttpClientResult::SUCCESS;
    std::shared_ptr<http::Request> lastRequest;
};

TEST(EdgeHttpAdapterMappingTest, MapsEveryTransferOutcomeAndFillsTheAnswerWhateverItIs) {
    using H = http::HttpClientResult;
    const std::pair<std::uint32_t, Result> cases[] = {
        {H::SUCCESS, Result::SUCCESS},
        {H::URL_NOT_SET_ERROR, Result::INTERNAL_ERROR},
        {H::HTTP_CONFIGURATION_ERROR, Result::INTERNAL_ERROR},
        {H::UNRESOLVED_HOST_ERROR, Result::FAILED_TO_RESOLVE_HOST},
        {H::HOST_UNREACHABLE_ERROR, Result::CONNECTION_FAILED},
        {H::CONNECTION_TIMEOUT_ERROR, Result::CONNECTION_FAILED},
        {H::CERTIFICATE_VALIDATION_ERROR, Result::CERTIFICATE_VALIDATION_ERROR},
        {H::CLIENT_CERTIFICATE_ERROR, Result::CERTIFICATE_VALIDATION_ERROR},
        {H::REQUEST_CANCELLED, Result::UNKNOWN_ERROR},
        {H::EDGE_DISABLED_BY_LUMO_POLICY, Result::UNKNOWN_ERROR},
        {H::SSL_CONNECTION_ERROR, Result::SSL_CONNECTION_ERROR},
        {H::FILE_WRITE_ERROR, Result::UNKNOWN_ERROR},
        {H::UNKNOWN_ERROR, Result::UNKNOWN_ERROR},
        {77, Result::UNKNOWN_ERROR},
    };
    auto client = std::make_shared<ScriptedClient>();
    EdgeHttpAdapter adapter;
    adapter.setCustomHttpClientForTesting(client);
    edge::HttpClientRequest record;
    record.url = "https://edge.corp.test/get_edge_config";
    record.domain = "corp.test";
    for (const auto& [outcome, expected] : cases) {
        client->result = static_cast<H::Result>(outcome);
        edge::HttpClientResponse answer;
        EXPECT_EQ(adapter.execute(record, answer), expected) << outcome;
        EXPECT_EQ(answer.statusCode, 502U);
        EXPECT_EQ(answer.body, "from the scripted client");
    }

    const auto& options = *client->lastRequest->getOptions();
    EXPECT_EQ(options.identities, (std::vector<std::string>{"corp.test", "movra-edge.corp.test"}));
    EXPECT_EQ(options.certIdentityValidationModel, http::IdentityMatchModel::STRICT_MATCH);
    EXPECT_FALSE(options.followRedirects);
    EXPECT_TRUE(options.useSNI());
    EXPECT_EQ(options.connectionTimeout, 10000);
    EXPECT_EQ(options.transferTimeout, 30000);
}

TEST(EdgeHttpAdapterMappingTest, PrintsAResultWithoutANameAsItsNumber) {
    std::ostringstream text;
    text << Result::CONNECTION_FAILED << ' ' << static_cast<Result>(9);
    EXPECT_EQ(text.str(), "CONNECTION_FAILED 9");
}

}  // namespace
}  // namespace vyn::netutils::adapters
