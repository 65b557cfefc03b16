// Starting the edge machinery against a name server that answers or stays silent, and putting it on hold and back
// while requests run.
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "scenarios/Scenario.h"
#include "support/SilentNameServer.h"
#include "support/Workers.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/Request.h"
#include "vyn/netutils/GlobalEdgeStateController.h"
#include "vyn/netutils/NetUtilsFactory.h"

namespace vyn::scenario {
namespace {

using netutils::GlobalEdgeStateController;
using test::waitUntil;
using Clock = std::chrono::steady_clock;

class EdgeLifeCycleScenarioTest : public Scenario {
protected:
    /// How long the first init took with `shortDnsWait`.
    Clock::duration timeInit(bool shortDnsWait) {
        const auto start = Clock::now();
        GlobalEdgeStateController::init(test::LoopbackEnterprise::kDomain, test::LoopbackEnterprise::kDomain,
                                        shortDnsWait, false);
        const auto took = Clock::now() - start;
        state = GlobalEdgeStateController::getGlobalEdgeState();
        return took;
    }
};

TEST_F(EdgeLifeCycleScenarioTest, InitReturnsOnceTheNameServerHasAnswered) {
    const auto took = timeInit(false);
    EXPECT_LT(took, std::chrono::milliseconds(4500)) << "init waited for its time-out, not for the answer";
    EXPECT_TRUE(state->isEdgeConnectivityAvailable()) << "the answer was there when init returned";
    EXPECT_FALSE(state->isInternalConnectivityAvailable());
}

TEST_F(EdgeLifeCycleScenarioTest, WithASilentNameServerInitReturnsAfterItsShortWait) {
    const test::SilentNameServer silent;
    dns::setDnsSettings({{silent.address()}, silent.port()});
    const auto took = timeInit(true);
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(5) + std::chrono::seconds(20));
    EXPECT_FALSE(state->isEdgeConnectivityAvailable());
    EXPECT_FALSE(state->isInternalConnectivityAvailable());
    EXPECT_GE(silent.queries(), 1);
}

TEST_F(EdgeLifeCycleScenarioTest, WithASilentNameServerInitReturnsAfterItsLongWait) {
    const test::SilentNameServer silent;
    dns::setDnsSettings({{silent.address()}, silent.port()});
    const auto took = timeInit(false);
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_LT(took, std::chrono::seconds(5) + std::chrono::seconds(20));
}

TEST_F(EdgeLifeCycleScenarioTest, ResetAndInitInALoopWhileRequestsAndFetchesRunNeitherHangNorCrash) {
    enterprise.service().answer("GET", "/greeting", {.body = "hello"});
    startEdge();
    ASSERT_TRUE(waitUntil([this] { return state->isEdgeConnectivityAvailable(); }));

    std::atomic<int> answered{0};
    test::Workers workers;
    for (int i = 0; i < 3; ++i) {
        workers.start([&] {
            const auto client = netutils::NetUtilsFactory().createBasicHttpClient();
            client->addPolicy(http::EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);
            while (!workers.stopping()) {
                http::Response response;
                client->execute(std::make_shared<http::Request>(enterprise.serviceUrl("/greeting")), response);
                answered += response.code == 200 ? 1 : 0;
            }
        });
    }
    workers.start([&] {
        const std::set<std::string> services{"_tarvo-zdv"};
        while (!workers.stopping()) {
            GlobalEdgeStateController::getGlobalEdgeState()->getEdgeConfiguration(services);
        }
    });
    for (int round = 0; round < 15; ++round) {
        GlobalEdgeStateController::reset();
        EXPECT_TRUE(GlobalEdgeStateController::isInitialized());
        GlobalEdgeStateController::init(test::LoopbackEnterprise::kDomain, test::LoopbackEnterprise::kDomain, false,
                                        false);
    }
    EXPECT_TRUE(waitUntil([&] { return answered > 0; })) << "requests are answered between and after the rounds";
    workers.stopAndJoin();
    EXPECT_EQ(GlobalEdgeStateController::getGlobalEdgeState(), state) << "reset keeps the one state";
}

}  // namespace
}  // namespace vyn::scenario
