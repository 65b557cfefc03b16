// What each edge-token policy puts on the wire, and what reaches the origin when the edge cannot be used.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "scenarios/Scenario.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/edge/LUMOPolicyManager.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/Request.h"
#include "vyn/netutils/NetUtilsFactory.h"

namespace vyn::scenario {
namespace {

using http::EdgePolicy;
using http::HttpClientResult;
using test::LoopbackEnterprise;
using test::ReceivedRequest;
using test::waitUntil;

const std::string kBearer = std::string("Bearer ") + LoopbackEnterprise::kToken;

class EdgeTokenScenarioTest : public Scenario {
protected:
    EdgeTokenScenarioTest() {
        enterprise.service().answer("GET", "/greeting", {.body = "hello"});
        startEdge(std::make_shared<HostCredentials>("", "", LoopbackEnterprise::kToken));
        EXPECT_TRUE(waitUntil([this] { return state->isEdgeConnectivityAvailable(); }));
    }

    /// Sends a request under `policy`, with the request's own authentication when given; answers what the edge
    /// received, or nothing when the request did not reach it.
    std::optional<ReceivedRequest> send(const std::shared_ptr<common::Policy>& policy,
                                        http::AuthenticationType::Type authType = http::AuthenticationType::NONE,
                                        int* status = nullptr) {
        const auto client = netutils::NetUtilsFactory().createBasicHttpClient();
        client->addPolicy(policy);
        const auto request = std::make_shared<http::Request>(enterprise.serviceUrl("/greeting"));
        if (authType != http::AuthenticationType::NONE) {
            request->getOptions()->authType = authType;
            request->getOptions()->credentials = std::make_shared<http::Credentials>(
                http::Credentials{"bob", SecureString("bobs-password"), SecureString(LoopbackEnterprise::kToken)});
        }
        const auto before = enterprise.edge(0).requestCount();
        http::Response response;
        EXPECT_EQ(client->execute(request, response), HttpClientResult::SUCCESS);
        if (status != nullptr) {
            *status = static_cast<int>(response.code);
        }
        const auto seen = enterprise.edge(0).requests();
        // The last one: a login may come before it.
        return seen.size() > before ? std::optional(seen.back()) : std::nullopt;
    }
};

TEST_F(EdgeTokenScenarioTest, EachTokenPolicyPutsItsHeaderOnTheWire) {
    struct Case {
        const char* name;
        std::shared_ptr<common::Policy> policy;
        http::AuthenticationType::Type authType;
        std::optional<std::string> authorization;
        std::optional<std::string> edgeAuth;
    };
    const Case cases[] = {
        {"the edge token replaces the request's authentication", EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY,
         http::AuthenticationType::HTTP_BASIC, kBearer, std::nullopt},
        {"the request's own token", EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN_POLICY,
         http::AuthenticationType::OAUTH, kBearer, std::nullopt},
        {"X-EdgeAuth beside the request's own basic authentication",
         EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH_POLICY, http::AuthenticationType::HTTP_BASIC,
         "Basic Ym9iOmJvYnMtcGFzc3dvcmQ=", kBearer},
        {"X-EdgeAuth for a basic request without cookies",
         EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_EDGE_TOKEN_AND_SELVO_COOKIE_POLICY,
         http::AuthenticationType::HTTP_BASIC, "Basic Ym9iOmJvYnMtcGFzc3dvcmQ=", kBearer},
        {"the edge token for an OAuth request",
         EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_EDGE_TOKEN_AND_SELVO_COOKIE_POLICY,
         http::AuthenticationType::OAUTH, kBearer, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        const auto seen = send(c.policy, c.authType, &status);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(status, 200);
        EXPECT_EQ(seen->header("Authorization"), c.authorization);
        EXPECT_EQ(seen->header("X-EdgeAuth"), c.edgeAuth);
    }
    EXPECT_EQ(enterprise.realm().logins(), 1u) << "one login with the token serves them all";
    const auto login = enterprise.edge(0).requests().front();
    EXPECT_EQ(login.header("Authorization"), kBearer);
}

TEST_F(EdgeTokenScenarioTest, WhenTheRewriteFailsTheOriginSeesNoEdgeToken) {
    enterprise.edge(0).stop();
    enterprise.edge(1).stop();
    int status = 0;
    EXPECT_FALSE(send(EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH_POLICY,
                      http::AuthenticationType::HTTP_BASIC, &status)
                     .has_value());
    const auto origin = enterprise.service().requests();
    ASSERT_EQ(origin.size(), 1u) << "a soft failure sends the request to its own host";
    EXPECT_EQ(status, 200);
    EXPECT_EQ(origin[0].header("X-EdgeAuth"), std::nullopt);
    EXPECT_EQ(origin[0].header("Authorization"), "Basic Ym9iOmJvYnMtcGFzc3dvcmQ=");
}

class ForbiddingRemoteAccess : public edge::LUMOPolicyManager {
public:
    bool isLUMOAllowed() override { return false; }
};

TEST_F(EdgeTokenScenarioTest, WhenTheRemoteAccessPolicyForbidsTheEdgeTheAnswerIsTheMadeUp403) {
    state->setLUMOPolicyManager(std::make_shared<ForbiddingRemoteAccess>());
    int status = 0;
    EXPECT_FALSE(send(EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY, http::AuthenticationType::NONE, &status));
    EXPECT_EQ(status, 403);
    EXPECT_EQ(enterprise.service().requestCount(), 0u);
}

}  // namespace
}  // namespace vyn::scenario
