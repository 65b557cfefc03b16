#include <gtest/gtest.h>

#include "edge/infrastructure/EdgeInfrastructureEventControllerImpl.h"
#include "edge/model/EdgeCredentialsSetter.h"
#include "edge/support/EdgeFakes.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"
#include "vyn/edge/Credentials.h"

namespace vyn::edge {
namespace {

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using Result = GlobalEdgeState::GetEdgeConfigurationResult;

class EdgeStateWithCredentials : public test::MockGlobalEdgeState, public EdgeCredentialsSetter {
public:
    MOCK_METHOD(void, setEdgeCredentials, (const std::string&, const SecureString&, bool), (override));
};

class EdgeInfrastructureEventControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ON_CALL(*state_, getEdgeConfiguration(true)).WillByDefault(Return(Result(EdgeConfig(), Result::SUCCESS)));
        controller_->start();
    }
    void TearDown() override { controller_->stop(); }

    /// Queues one event and waits until the reactor has handled it.
    void handle(common::Reactor::Event* event) {
        const int before = controller_->getCountEventsProcessed();
        controller_->enqueue(event);
        ASSERT_TRUE(vyn::test::waitUntil([&] { return controller_->getCountEventsProcessed() > before; }));
    }

    TestClock clock_;
    std::shared_ptr<NiceMock<EdgeStateWithCredentials>> state_ = std::make_shared<NiceMock<EdgeStateWithCredentials>>();
    std::shared_ptr<EdgeInfrastructureEventControllerImpl> controller_ =
        std::make_shared<EdgeInfrastructureEventControllerImpl>(state_);
};

TEST_F(EdgeInfrastructureEventControllerTest, RefetchesAtMostOncePerMinimumPeriod) {
    EXPECT_CALL(*state_, removeEdgeConfig()).Times(2);
    EXPECT_CALL(*state_, getEdgeConfiguration(true)).Times(2);
    handle(controller_->createEdgeAuthenticationRequiredEvent("edge1.example.test"));
    clock_.advance(10s);
    handle(controller_->createEdgeAuthenticationRequiredEvent("edge1.example.test"));
    clock_.advance(51s);
    handle(controller_->createEdgeAuthenticationRequiredEvent("edge1.example.test"));
}

TEST_F(EdgeInfrastructureEventControllerTest, FailedServersAreMarkedAndOnlyClusterFailuresRefetchAtOnce) {
    EXPECT_CALL(*state_, addRecentlyFailedServer("edge1.example.test", 4)).Times(2);
    EXPECT_CALL(*state_, addRecentlyFailedServer("edge2.example.test", 6));
    EXPECT_CALL(*state_, addRecentlyFailedServer("edge3.example.test", 8));
    EXPECT_CALL(*state_, getEdgeConfiguration(true)).Times(1);
    handle(controller_->createEdgeConnectionFailedEvent("edge1.example.test", false));
    handle(controller_->createEdgeUnresolvedHostEvent("edge2.example.test", false));
    handle(controller_->createEdgeConnectionFailedEvent("edge1.example.test", true));
    handle(controller_->createEdgeServiceUnavailableEvent("edge3.example.test"));  // within the period: no fetch
}

TEST_F(EdgeInfrastructureEventControllerTest, FrequentSuccessfulFailoversRefetch) {
    // At 0 s the first is counted alone; 10 s and 20 s are only recorded; at 100 s three lie in the window.
    EXPECT_CALL(*state_, getEdgeConfiguration(true)).Times(0);
    handle(controller_->createEdgeConnectionFailedEvent("edge1.example.test", false));
    for (int i = 0; i < 2; ++i) {
        clock_.advance(10s);
        handle(controller_->createEdgeConnectionFailedEvent("edge1.example.test", false));
    }
    ::testing::Mock::VerifyAndClearExpectations(state_.get());
    EXPECT_CALL(*state_, getEdgeConfiguration(true)).WillOnce(Return(Result(EdgeConfig(), Result::SUCCESS)));
    clock_.advance(80s);
    handle(controller_->createEdgeConnectionFailedEvent("edge1.example.test", false));
}

TEST_F(EdgeInfrastructureEventControllerTest, OnHoldEventsAreDroppedAndOauthExpiryHandsCredentialsBack) {
    EXPECT_CALL(*state_, addRecentlyFailedServer(_, _)).Times(0);
    controller_->setOnHold();
    handle(controller_->createEdgeConnectionFailedEvent("edge1.example.test", true));
    ::testing::Mock::VerifyAndClearExpectations(state_.get());
    controller_->setActive();

    auto credentials = std::make_shared<Credentials>("alice@corp.test", SecureString("secret"), SecureString());
    EXPECT_CALL(*state_, getEdgeCredentials()).WillOnce(Return(credentials)).WillOnce(Return(nullptr));
    EXPECT_CALL(*state_, setEdgeCredentials("alice@corp.test", _, false)).Times(1);
    EXPECT_CALL(*state_, getEdgeConfiguration(::testing::An<bool>())).Times(0);
    handle(controller_->createEdgeOauthExpiredEvent("edge1.example.test"));
    handle(controller_->createEdgeOauthExpiredEvent("edge1.example.test"));
}

TEST_F(EdgeInfrastructureEventControllerTest, AMislabelledEventMarksNothing) {
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    EXPECT_CALL(*state_, addRecentlyFailedServer(_, _)).Times(0);
    handle(new EdgeInfrastructureEvent("EdgeConnectionFailed", "edge1.example.test"));
    handle(new EdgeInfrastructureEvent("SomethingElse", "edge1.example.test"));
    EXPECT_TRUE(capture.contains("EdgeConnectionFailed event is null"));
    EXPECT_TRUE(capture.contains("unknown label: SomethingElse"));
    EXPECT_EQ(EdgeConnectionFailedEvent("S", true).toString(), "label: EdgeConnectionFailed server: S");
}

TEST(EdgeInfrastructureEventControllerInstance, TheInterfaceForwardsToTheInstalledOne) {
    struct Bare : EdgeInfrastructureEventController {
        void setOnHold() override {}
        void setActive() override {}
    } bare;
    EdgeInfrastructureEventController::setInstance(nullptr);
    EXPECT_THROW(bare.createEdgeNextHopFailedEvent("S"), std::logic_error);
    auto installed = std::make_shared<EdgeInfrastructureEventControllerImpl>(
        std::make_shared<NiceMock<test::MockGlobalEdgeState>>());
    EdgeInfrastructureEventController::setInstance(installed);
    std::unique_ptr<common::Reactor::Event> event(bare.createEdgeNextHopFailedEvent("S"));
    EXPECT_EQ(event->toString(), "label: EdgeNextHopFailed server: S");
    EdgeInfrastructureEventController::setInstance(nullptr);
}

}  // namespace
}  // namespace vyn::edge
