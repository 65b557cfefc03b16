// The main road of a host over the wire: outside through the edge, inside straight to the service, and the
// switches between the two.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "scenarios/Scenario.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientError.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/MultiHttpClient.h"
#include "vyn/http/Request.h"
#include "vyn/netutils/NetUtilsFactory.h"
#include "vyn/netutils/TomcatPortModifier.h"

namespace vyn::scenario {
namespace {

using http::BasicHttpClient;
using http::EdgePolicy;
using http::HttpClientResult;
using test::waitUntil;

class EdgeRouteScenarioTest : public Scenario {
protected:
    explicit EdgeRouteScenarioTest(bool inside = false) : Scenario(inside) {
        enterprise.service().answer("GET", "/greeting", {.body = "hello from inside"});
        client->addPolicy(EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);
    }

    /// Fetches the greeting; answers the edge it came through, or "" when it came straight.
    std::string greet() {
        http::Response response;
        EXPECT_EQ(client->execute(std::make_shared<http::Request>(enterprise.serviceUrl("/greeting")), response),
                  HttpClientResult::SUCCESS);
        EXPECT_EQ(response.code, 200);
        EXPECT_EQ(response.body, "hello from inside");
        return edgeOf(response);
    }

    /// The same on a multiplexed client.
    std::string greetMultiplexed() {
        const auto multi = netutils::NetUtilsFactory().createMultiHttpClient(2);
        multi->addPolicy(EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);
        const auto listener = std::make_shared<Answers>();
        auto request = std::make_shared<http::Request>(enterprise.serviceUrl("/greeting"));
        request->setListener(listener);
        unsigned int id = 0;
        EXPECT_EQ(multi->enqueueRequest(request, id), http::HttpClientError::SUCCESS);
        EXPECT_TRUE(waitUntil([&listener] { return listener->done(); }));
        return listener->edge();
    }

    /// Keeps the one answer of a multiplexed request.
    class Answers : public http::HttpClientListener {
    public:
        void onFailure(unsigned int, HttpClientResult::Result result) override {
            ADD_FAILURE() << "the multiplexed request failed: " << result;
            finish("");
        }
        void onResponse(unsigned int, http::Response& response) override {
            EXPECT_EQ(response.code, 200);
            EXPECT_EQ(response.body, "hello from inside");
            finish(edgeOf(response));
        }
        void onProgress(unsigned int, http::ProgressData) override {}

        bool done() {
            std::lock_guard lock(mutex_);
            return done_;
        }
        std::string edge() {
            std::lock_guard lock(mutex_);
            return edge_;
        }

    private:
        void finish(const std::string& edge) {
            std::lock_guard lock(mutex_);
            EXPECT_FALSE(done_) << "one answer only";
            done_ = true;
            edge_ = edge;
        }

        std::mutex mutex_;
        bool done_ = false;  // guarded by mutex_
        std::string edge_;   // guarded by mutex_
    };

    std::shared_ptr<BasicHttpClient> client = netutils::NetUtilsFactory().createBasicHttpClient();
};

class InsideScenarioTest : public EdgeRouteScenarioTest {
protected:
    InsideScenarioTest() : EdgeRouteScenarioTest(true) {}

    /// Whether the sensing observers heard, since the last time this answered true, that the internal network
    /// became `visible`.
    bool heardInternal(bool visible) {
        const auto sensed = ears->sensed();
        for (; heard_ < sensed.size(); ++heard_) {
            if (sensed[heard_].internalVisibilityChanged && sensed[heard_].internalVisibility == visible) {
                ++heard_;
                return true;
            }
        }
        return false;
    }

private:
    std::size_t heard_ = 0;
};

TEST_F(EdgeRouteScenarioTest, OutsideTheMainRoadLogsInOnceAndReachesTheServiceThroughTheEdge) {
    startEdge();
    ASSERT_TRUE(waitUntil([this] { return state->isEdgeConnectivityAvailable(); }));
    EXPECT_FALSE(state->isInternalConnectivityAvailable());

    EXPECT_EQ(greet(), "edge1.corp.localhost");
    EXPECT_EQ(enterprise.realm().logins(), 1u);
    EXPECT_EQ(credentials->verified.load(), 1);
    const auto login = enterprise.edge(0).requests().front();
    EXPECT_EQ(login.target, "/" + enterprise.realm().domainSegment() + "/get_edge_config?service_name=_tarvo-zdv");
    EXPECT_EQ(greet(), "edge1.corp.localhost");
    EXPECT_EQ(greetMultiplexed(), "edge1.corp.localhost");
    EXPECT_EQ(enterprise.realm().logins(), 1u) << "the session is kept";
    EXPECT_EQ(enterprise.service().requestCount(), 3u) << "every greeting reached the service once";

    EXPECT_EQ(state->terminateEdgeSession().result, edge::GlobalEdgeState::TerminateEdgeSessionResult::SUCCESS);
    EXPECT_EQ(enterprise.realm().sessionEnds(), 1u);
    EXPECT_EQ(enterprise.realm().liveSessions(), 0u);
    const auto end = enterprise.edge(0).requests().back();
    EXPECT_EQ(end.target, "/" + enterprise.realm().domainSegment() + "/get_edge_refresh?ttl=0");
}

// The refresh comes at half the cookie's life, and a server's answer is remembered for 120 s, within which a
// refresh sends nothing: a session shorter than 240 s is never renewed. This one lasts 250 s, so the test takes two
// minutes.
TEST_F(EdgeRouteScenarioTest, TheSessionIsRenewedAtHalfItsLife) {
    enterprise.realm().setSessionLifetime(std::chrono::seconds(250));
    startEdge();
    ASSERT_TRUE(waitUntil([this] { return state->isEdgeConnectivityAvailable(); }));
    EXPECT_EQ(greet(), "edge1.corp.localhost");
    const auto sessionCookie = enterprise.edge(0).requests().back().header("Cookie");

    ASSERT_TRUE(waitUntil([this] { return enterprise.realm().refreshes() == 1; }, std::chrono::seconds(200)));
    EXPECT_EQ(enterprise.edge(0).requestCount("/get_edge_refresh"), 1u);
    EXPECT_EQ(enterprise.edge(0).requests().back().header("Cookie"), sessionCookie);
    EXPECT_EQ(greet(), "edge1.corp.localhost");
    EXPECT_EQ(enterprise.realm().logins(), 1u) << "a renewed session needs no new login";
}

TEST_F(InsideScenarioTest, InsideTheRequestGoesStraightAndTheRouteFollowsEachMove) {
    startEdge();
    ASSERT_TRUE(waitUntil([this] { return state->isInternalConnectivityAvailable(); }));
    EXPECT_EQ(greet(), "");
    EXPECT_EQ(greetMultiplexed(), "");
    EXPECT_EQ(enterprise.realm().logins(), 0u);
    EXPECT_EQ(netutils::TomcatPortModifier().changeDefaultTomcatPort(
                  "https://" + std::string(test::LoopbackEnterprise::kServiceHost) + ":8443/greeting?x=1"),
              enterprise.serviceUrl("/greeting?x=1"))
        << "the port of the internal service record";

    enterprise.goOutside();
    reportNetworkChange();
    ASSERT_TRUE(waitUntil([this] { return !state->isInternalConnectivityAvailable(); }));
    EXPECT_EQ(greet(), "edge1.corp.localhost");
    EXPECT_TRUE(waitUntil([this] { return heardInternal(false); }))
        << "the sensing observers heard that the internal network went away";

    enterprise.goInside();
    reportNetworkChange();
    ASSERT_TRUE(waitUntil([this] { return state->isInternalConnectivityAvailable(); }));
    EXPECT_EQ(greet(), "");
    EXPECT_TRUE(waitUntil([this] { return heardInternal(true); })) << "and that it came back";
    EXPECT_EQ(enterprise.realm().logins(), 1u);
    EXPECT_EQ(enterprise.realm().forwarded(), 1u);
}

TEST_F(EdgeRouteScenarioTest, WhenTheFirstEdgeServerDiesTheSecondServesAndAnExpiredSessionLogsInOnceMore) {
    startEdge();
    ASSERT_TRUE(waitUntil([this] { return state->isEdgeConnectivityAvailable(); }));
    EXPECT_EQ(greet(), "edge1.corp.localhost");

    enterprise.edge(0).stop();
    EXPECT_EQ(greet(), "edge2.corp.localhost");
    EXPECT_TRUE(waitUntil([this] { return ears->count("hintedgeInfrastructureEvent") >= 1; }))
        << "the host's callback hears of the failover";
    enterprise.edge(0).start();

    enterprise.realm().expireSessions();
    const auto loginsBefore = enterprise.realm().logins();
    http::Response refused;
    client->execute(std::make_shared<http::Request>(enterprise.serviceUrl("/greeting")), refused);
    EXPECT_EQ(refused.code, 407);
    ASSERT_TRUE(waitUntil([&] { return enterprise.realm().logins() == loginsBefore + 1; }))
        << "the edge's 407 brings one new login";
    EXPECT_NE(greet(), "");
    EXPECT_EQ(enterprise.realm().logins(), loginsBefore + 1);
}

}  // namespace
}  // namespace vyn::scenario
