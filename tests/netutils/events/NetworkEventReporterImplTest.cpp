#include "vyn/netutils/NetworkEventReporterImpl.h"

#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/support/EdgeFakes.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "vyn/edge/EdgeInfrastructureEvent.h"
#include "vyn/edge/EdgeInfrastructureEventController.h"
#include "vyn/edge/EdgeTransitionDetectionController.h"
#include "vyn/framework/Event.h"

namespace vyn::netutils {
namespace {

using ::testing::NiceMock;
using ::testing::Return;

struct RecordingCallback : NetworkEventCallback {
    std::mutex mutex;
    std::vector<std::string> events;
    void onNetworkEvent(const std::string& name) override {
        std::lock_guard lock(mutex);
        events.push_back(name);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return events.size();
    }
};

struct RecordingInfrastructure : edge::EdgeInfrastructureEventController {
    std::mutex mutex;
    std::vector<std::string> events;
    void setOnHold() override {}
    void setActive() override {}
    void enqueue(const common::Reactor::Event* event) override {
        std::unique_ptr<const common::Reactor::Event> owned(event);
        const auto* failed = dynamic_cast<const edge::EdgeConnectionFailedEvent*>(event);
        std::lock_guard lock(mutex);
        events.push_back(event->toString() + (failed ? (failed->clusterFailed ? " cluster" : " failover") : ""));
    }
    common::Reactor::Event* createEdgeConnectionFailedEvent(const std::string& server, bool clusterFailed) override {
        return new edge::EdgeConnectionFailedEvent(server, clusterFailed);
    }
    common::Reactor::Event* createEdgeOauthExpiredEvent(const std::string& server) override {
        return new edge::EdgeOauthExpiredEvent(server);
    }
};

struct RecordingTransition : edge::EdgeTransitionDetectionController {
    std::mutex mutex;
    std::vector<std::string> events;
    void enqueue(ControllerEvent* event) override {
        std::unique_ptr<ControllerEvent> owned(event);
        std::lock_guard lock(mutex);
        events.push_back(event->toString());
    }
    void start() override {}
    void stop() override {}
    void reset() override {}
    bool isIpAddressChanged() override { return false; }
    void registerInternalConnectivityObserver(std::weak_ptr<edge::InternalConnectivityObserver>) override {}
    void notifyDirectConnectAvailable(unsigned int, const edge::ServiceRecord&, const std::string&) override {}
    void notifyDirectConnectUnavailable(unsigned int, const std::string&) override {}
    void notifyEdgeConnectAvailable(unsigned int, const std::vector<edge::EdgeServiceRecordData>&,
                                    const std::string&) override {}
    void notifyEdgeConnectUnavailable(unsigned int, const std::string&) override {}
    void notifyDirectAndEdgeConnectUnavailable(unsigned int, const std::string&) override {}
    void notifyDirectConnectUnavailableAndEdgeConnectAvailable(unsigned int,
                                                               const std::vector<edge::EdgeServiceRecordData>&,
                                                               const std::string&) override {}
    void notifyConfirmingDirectConnectivity(unsigned int, const std::string&) override {}
    void setServiceRecordsFromThinClient(const edge::ServiceRecord&,
                                         const std::vector<edge::EdgeServiceRecordData>&) override {}
    void stopIpInterfaceChangeMonitor() override {}
};

class NetworkEventReporterImplTest : public ::testing::Test {
protected:
    void SetUp() override { observer_->registerForNetworkEvents(callback_); }
    void TearDown() override {
        edge::GlobalEdgeStateSlot::publish(nullptr);
        edge::EdgeInfrastructureEventController::setInstance(nullptr);
        NetworkEventReporterObserver::resetForTesting();
    }

    /// Publishes an edge state whose detection reaches `transition_`, and installs `infrastructure_`.
    void initialiseEdge() {
        auto detection = std::make_shared<NiceMock<edge::test::MockEdgeDetectionController>>();
        ON_CALL(*detection, getEdgeTransitionDetectionController()).WillByDefault(Return(transition_));
        auto state = std::make_shared<NiceMock<edge::test::MockGlobalEdgeState>>();
        ON_CALL(*state, getEdgeDetectionController()).WillByDefault(Return(detection));
        edge::GlobalEdgeStateSlot::publish(state);
        edge::EdgeInfrastructureEventController::setInstance(infrastructure_);
    }

    std::shared_ptr<NetworkEventReporterObserver> observer_ = NetworkEventReporterObserver::getInstance();
    std::shared_ptr<RecordingCallback> callback_ = std::make_shared<RecordingCallback>();
    std::shared_ptr<RecordingTransition> transition_ = std::make_shared<RecordingTransition>();
    std::shared_ptr<RecordingInfrastructure> infrastructure_ = std::make_shared<RecordingInfrastructure>();
    NetworkEventReporterImpl reporter_{observer_};
};

TEST_F(NetworkEventReporterImplTest, BeforeTheEdgeIsUpOnlyTheHostHears) {
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_DEBUG);
    reporter_.hintNetworkIsInUse("vynnetutils.http.clientRequestSuccessful");
    reporter_.edgeInfrastructureEvent("vynnetutils.edge.connectionTimeout", "edge1.example.test");
    ASSERT_TRUE(vyn::test::waitUntil([&] { return callback_->count() == 2; }));
    EXPECT_EQ(callback_->events, (std::vector<std::string>{"hintNetworkIsInUse", "hintedgeInfrastructureEvent"}));
    ASSERT_TRUE(vyn::test::waitUntil([&] { return capture.contains("Event ignored. Edge not initialized."); }));
    EXPECT_FALSE(capture.contains("edge1.example.test")) << "servers are personal data";
}

// A label is kept in the task itself up to some length and in a block of its own beyond; either way it arrives whole.
TEST_F(NetworkEventReporterImplTest, LabelsOfEveryLengthArriveWhole) {
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    const std::vector<std::string> labels{"", std::string(47, 'a'), std::string(48, 'b'), std::string(49, 'c'),
                                          std::string(300, 'd')};
    for (const auto& label : labels) {
        reporter_.hintNetworkIsInUse(label);
    }
    ASSERT_TRUE(vyn::test::waitUntil([&] { return callback_->count() == labels.size(); }));
    std::vector<std::string> logged;
    for (const auto& line : capture.lines()) {
        if (line.message.starts_with("Event Label:")) {
            logged.push_back(line.message.substr(std::string("Event Label:").size()));
        }
    }
    EXPECT_EQ(logged, labels);
}

TEST_F(NetworkEventReporterImplTest, OnceTheEdgeIsUpHintsReachDetectionAndEdgeEventsTheController) {
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    initialiseEdge();
    reporter_.hintNetworkIsInUse("vynnetutils.http.clientRequestSuccessful");
    reporter_.hintHostOsIpInterfaceChanged("host");
    reporter_.hintNetworkInterfaceMightHaveDropped("x");
    reporter_.hintNetworkStackNotReady("y");
    reporter_.edgeInfrastructureEvent("vynnetutils.edge.connectionTimeout", "S");
    reporter_.edgeInfrastructureEvent("edge.successful.failover.connectionTimeout", "S");
    reporter_.edgeInfrastructureEvent("vynnetutils.edge.OAUTHEXPIRED", "S");
    ASSERT_TRUE(vyn::test::waitUntil([&] { return callback_->count() == 7; }));
    EXPECT_EQ(transition_->events,
              (std::vector<std::string>{"NetworkActivity", "IpInterfaceChanged", "HintNetworkInterfaceDropped",
                                        "HintNetworkStackNotReady"}));
    EXPECT_EQ(infrastructure_->events, (std::vector<std::string>{"label: EdgeConnectionFailed server: S cluster",
                                                                 "label: EdgeConnectionFailed server: S failover"}));
    EXPECT_TRUE(capture.contains("unknown event")) << "labels match case-sensitively";
}

TEST_F(NetworkEventReporterImplTest, ADisabledReporterQueuesWithoutRunningAndEnablingDropsThatQueue) {
    NetworkEventReporterImpl::disableNetworkEventReporterForTesting();
    reporter_.hintNetworkStackNotReady("queued while disabled");
    NetworkEventReporterImpl::enableNetworkEventReporterForTesting();
    reporter_.hintNetworkIsInUse("after");
    ASSERT_TRUE(vyn::test::waitUntil([&] { return callback_->count() == 1; }));
    EXPECT_EQ(callback_->events, std::vector<std::string>{"hintNetworkIsInUse"});
}

/// An observer that holds the reporting thread inside the delivery of "hintNetworkStackNotReady" until released.
struct GatedObserver : NetworkEventReporterObserver {
    Event entered{false};
    Event released{false};
    std::mutex mutex;
    std::vector<std::string> events;

    void onNetworkEvent(const std::string& name) override {
        {
            std::lock_guard lock(mutex);
            events.push_back(name);
        }
        if (name == "hintNetworkStackNotReady") {
            entered.set();
            released.waitFor(20000);
        }
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return events;
    }
};

TEST(NetworkEventReporterStopTest, DropsTheQueuedReportsWhileTheRunningOneFinishes) {
    auto gated = std::make_shared<GatedObserver>();
    NetworkEventReporterImpl reporter(gated);
    reporter.hintNetworkStackNotReady("running");
    ASSERT_TRUE(gated->entered.waitFor(20000));
    reporter.hintNetworkIsInUse("queued");
    NetworkEventReporterImpl::stop();
    gated->released.set();
    reporter.hintHostOsIpInterfaceChanged("after stop");
    // One worker, in order: once the later report has run, a surviving queued one would have run before it.
    ASSERT_TRUE(vyn::test::waitUntil([&] { return gated->seen().size() >= 2; }));
    EXPECT_EQ(gated->seen(), (std::vector<std::string>{"hintNetworkStackNotReady", "hintHostOsIpInterfaceChanged"}));
}

}  // namespace
}  // namespace vyn::netutils
