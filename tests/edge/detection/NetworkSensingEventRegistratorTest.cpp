/*
 * Tests that an observer gets registered with the edge detection controller even when the edge is
 * not up yet. Registration looks up the published global edge state; if there is none it answers
 * false and tries again every five seconds, until the state appears or the observer is gone. A
 * test clock drives the retries and mocks stand for state and controller. A controller injected by
 * a test takes precedence over the published one.
 */
#include "vyn/edge/NetworkSensingEventRegistrator.h"

#include <gtest/gtest.h>

#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/support/EdgeFakes.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"

namespace vyn::edge {
namespace {

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

struct Observer : NetworkSensingObserver {
    void onNetworkSensingEvent(const NetworkSensingEvent&) override {}
};

class NetworkSensingEventRegistratorTest : public ::testing::Test {
protected:
    // The slot is global to the process; a state left in it would let the next test start with the
    // edge already up.
    void TearDown() override { GlobalEdgeStateSlot::publish(nullptr); }

    void publishEdgeState() {
        auto state = std::make_shared<NiceMock<test::MockGlobalEdgeState>>();
        ON_CALL(*state, getEdgeDetectionController()).WillByDefault(Return(controller_));
        GlobalEdgeStateSlot::publish(state);
    }

    TestClock clock_;
    std::shared_ptr<NiceMock<test::MockEdgeDetectionController>> controller_ =
        std::make_shared<NiceMock<test::MockEdgeDetectionController>>();
    std::shared_ptr<Observer> observer_ = std::make_shared<Observer>();
};

TEST_F(NetworkSensingEventRegistratorTest, RetriesEveryFiveSecondsUntilTheEdgeIsUp) {
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    auto registrator = NetworkSensingEventRegistrator::build(observer_);
    ASSERT_NE(registrator, nullptr);
    EXPECT_FALSE(registrator->doRegistration(observer_));
    EXPECT_TRUE(capture.contains("Start failed: Edge not initialized, retrying after 5 seconds"));

    // Atomic because the retry may register from another thread than the one polling the count.
    // The expectation is set before the state is published, so no retry can come ahead of it.
    std::atomic<int> registered{0};
    EXPECT_CALL(*controller_, registerNetworkSensingObserver(std::shared_ptr<NetworkSensingObserver>(observer_)))
        .WillOnce([&] { ++registered; });
    publishEdgeState();
    // Exactly one retry period, so a retry armed later than five seconds would not fire.
    clock_.advance(5s);
    clock_.settle();
    EXPECT_TRUE(vyn::test::waitUntil([&] { return registered == 1; }));
}

TEST_F(NetworkSensingEventRegistratorTest, AGoneObserverEndsTheRetries) {
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    // An observer that is already gone yields no registrator at all.
    EXPECT_EQ(NetworkSensingEventRegistrator::build(std::weak_ptr<NetworkSensingObserver>()), nullptr);
    auto registrator = NetworkSensingEventRegistrator::build(observer_);
    // Fails because nothing is published, and thereby arms the retry that has to notice the lost
    // observer.
    registrator->doRegistration(observer_);
    observer_.reset();
    clock_.advance(5s);
    clock_.settle();
    EXPECT_TRUE(
        vyn::test::waitUntil([&] { return capture.contains("onTimer failed: the observer pointer is expired"); }));
}

TEST_F(NetworkSensingEventRegistratorTest, AnInjectedControllerIsUsedOnceTheEdgeIsUp) {
    auto other = std::make_shared<NiceMock<test::MockEdgeDetectionController>>();
    EXPECT_CALL(*other, registerNetworkSensingObserver(_)).Times(1);
    EXPECT_CALL(*controller_, registerNetworkSensingObserver(_)).Times(0);
    auto registrator =
        NetworkSensingEventRegistrator::buildForTesting(observer_, std::make_shared<common::BackgroundTimer>(), other);
    publishEdgeState();
    EXPECT_TRUE(registrator->doRegistration(observer_));
}

TEST_F(NetworkSensingEventRegistratorTest, ACopyOrAMoveKeepsTheInjectedController) {
    auto other = std::make_shared<NiceMock<test::MockEdgeDetectionController>>();
    // One call comes from the copy and one from the object moved out of it; the original never
    // registers. The published controller must see neither.
    EXPECT_CALL(*other, registerNetworkSensingObserver(_)).Times(2);
    EXPECT_CALL(*controller_, registerNetworkSensingObserver(_)).Times(0);
    const auto original =
        NetworkSensingEventRegistrator::buildForTesting(observer_, std::make_shared<common::BackgroundTimer>(), other);
    const auto copy = std::make_shared<NetworkSensingEventRegistrator>(*original);
    publishEdgeState();
    EXPECT_TRUE(copy->doRegistration(observer_));
    const auto moved = std::make_shared<NetworkSensingEventRegistrator>(std::move(*copy));
    EXPECT_TRUE(moved->doRegistration(observer_));
}

}  // namespace
}  // namespace vyn::edge
