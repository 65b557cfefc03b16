#include "edge/state/EdgeConfigFetcher.h"

#include <map>

#include <gtest/gtest.h>

#include "edge/state/EdgeSession.h"
#include "edge/support/CachedFiles.h"
#include "support/clock/TestClock.h"
#include "vyn/edge/RecentlyUsedServers.h"

namespace vyn::edge {
namespace {

using Request = EdgeConfigRequest::Result;
using Fetch = GlobalEdgeState::GetEdgeConfigurationResult::Result;

/// Answers each server with its scripted result, and records who was asked.
class ScriptedRequest : public EdgeConfigRequest {
public:
    Result execute(const EdgeConfigParams& params, EdgeConfig& config, std::string& body) override {
        asked.push_back(params.host + " " + params.userName);
        const Result result = results.count(params.host) ? results[params.host] : SUCCESS;
        if (result == SUCCESS) {
            EdgeService http;
            http.locations = {{"answer-of-" + params.host, 443, 0}};
            config.setHttpEdgeService(http);
            body = "<answer/>";
        }
        return result;
    }
    std::map<std::string, Result> results;
    std::vector<std::string> asked;
};

class EdgeConfigFetcherTest : public ::testing::Test {
protected:
    EdgeConfigFetcher::Outcome fetch(const std::string& userName = "carol") {
        Credentials credentials(userName, SecureString("secret"), SecureString());
        const auto params = EdgeConfigFetcher::buildEdgeConfigParams(
            {{"a", 443, 0}, {"b", 443, 0}, {"c", 443, 0}}, credentials, {}, "corp.localhost", {}, false, false);
        return fetcher_.execute(params, context_);
    }

    test::CachedFiles files_;
    TestClock clock_;
    ScriptedRequest request_;
    RecentlyUsedServers store_;
    EdgeSession session_;
    std::vector<bool> verified_;
    EdgeConfigFetcher::Context context_{
        request_,
        store_,
        session_,
        [] { return true; },
        [this](const std::string&, const SecureString&, bool verified) { verified_.push_back(verified); },
        [](const EdgeConfigParams&, const EdgeConfig&) { return Fetch::SUCCESS; },
    };
    EdgeConfigFetcher fetcher_;
};

TEST_F(EdgeConfigFetcherTest, EachAnswerOfTheFirstServerDecidesResultFailoverAndMemory) {
    const struct {
        Request first;
        Fetch result;  ///< of the whole fetch
        bool failsOver;
        bool remembered;
    } cases[] = {
        {Request::ILLEGAL_ARGUMENT, Fetch::SUCCESS, true, false},
        {Request::FAILED_TO_PARSE_RESPONSE, Fetch::SUCCESS, true, false},
        {Request::CERTIFICATE_VALIDATION_ERROR, Fetch::SUCCESS, true, false},
        {Request::CONNECTION_FAILED, Fetch::SUCCESS, true, true},
        {Request::SSL_CONNECTION_ERROR, Fetch::SUCCESS, true, true},
        {Request::FAILED_TO_RESOLVE_HOST, Fetch::SUCCESS, true, true},
        {Request::AUTHENTICATION_FAILED, Fetch::EDGE_AUTHENTICATION_FAILED, false, false},
        {Request::UNSUCCESSFUL_RESPONSE, Fetch::SUCCESS, true, true},
        {Request::INTERNAL_ERROR, Fetch::SUCCESS, true, false},
        {Request::FAILED_TO_REFRESH_COOKIE, Fetch::SUCCESS, true, false},
        {Request::TOO_MANY_REQUESTS, Fetch::TOO_MANY_REQUESTS, false, true},
        {Request::UNKNOWN_ERROR, Fetch::SUCCESS, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first);
        store_.clearAll();
        fetcher_.forgetFailedCredentials();
        request_.asked.clear();
        request_.results = {{"a", c.first}};
        const auto outcome = fetch();
        EXPECT_EQ(outcome.result.result, c.result);
        EXPECT_TRUE(outcome.sent);
        EXPECT_EQ(request_.asked.size(), c.failsOver ? 2u : 1u);
        EXPECT_EQ(store_.isRecentlyFailed("a"), c.remembered);
        if (c.failsOver) {
            EXPECT_EQ(outcome.result.edgeConfig.getHttpEdgeService().locations.at(0).host, "answer-of-b");
        }
    }
}

TEST_F(EdgeConfigFetcherTest, TheLastServerIsNeverRememberedAsFailed) {
    request_.results = {
        {"a", Request::CONNECTION_FAILED}, {"b", Request::CONNECTION_FAILED}, {"c", Request::CONNECTION_FAILED}};
    const auto outcome = fetch();
    EXPECT_EQ(outcome.result.result, Fetch::INTERNAL_ERROR);
    EXPECT_TRUE(outcome.sent);
    EXPECT_TRUE(store_.isRecentlyFailed("b"));
    EXPECT_FALSE(store_.isRecentlyFailed("c"));

    request_.asked.clear();
    const auto skipped = fetch();
    EXPECT_EQ(request_.asked, std::vector<std::string>{"c carol"});
    EXPECT_EQ(skipped.result.result, Fetch::INTERNAL_ERROR);
}

TEST_F(EdgeConfigFetcherTest, ARecentAnswerServesOnlyTheUserWhoObtainedIt) {
    ASSERT_EQ(fetch("carol@corp.localhost").result.result, Fetch::SUCCESS);
    ASSERT_EQ(request_.asked.size(), 1u);

    const auto same = fetch("CAROL@elsewhere");
    EXPECT_EQ(same.result.result, Fetch::SUCCESS);
    EXPECT_FALSE(same.sent) << "the same user part, in any case, reuses the answer";
    EXPECT_EQ(request_.asked.size(), 1u);

    const auto other = fetch("dave");
    EXPECT_EQ(other.result.result, Fetch::SUCCESS);
    EXPECT_TRUE(other.sent);
    EXPECT_EQ(request_.asked.back(), "a dave");

    // An answer this fetcher did not obtain serves anybody.
    EdgeConfigFetcher fresh;
    Credentials eve("eve", SecureString("secret"), SecureString());
    const auto reused = fresh.execute(
        EdgeConfigFetcher::buildEdgeConfigParams({{"a", 443, 0}}, eve, {}, "corp.localhost", {}, false, false),
        context_);
    EXPECT_EQ(reused.result.result, Fetch::SUCCESS);
    EXPECT_FALSE(reused.sent);
}

}  // namespace
}  // namespace vyn::edge
