// The edge detection controller driving the real transition controller, its machines and its interface-change
// monitor, against a real name server: what a host sees of edge detection.

#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include "common/sequence/SequenceNumber.h"
#include "edge/detection/EdgeDetectionControllerImpl.h"
#include "edge/support/CachedFiles.h"
#include "edge/support/RecordingObservers.h"
#include "edge/transition/EdgeTransitionDetectionControllerImpl.h"
#include "edge/transition/TransitionTestSupport.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/NetworkNamespace.h"
#include "support/ThreadActivity.h"
#include "support/WaitUntil.h"
#include "vyn/edge/VisibilityChangeObserver.h"

namespace vyn::edge {
namespace {

using test::RecordingVisibilityObserver;
using Visibility = test::Visibility;

vyn::test::DnsZone::Service internalRecord() {
    return {"_tarvo-zdv._tcp.corp.test", "zdv.corp.test", 8443, 10, 0};
}

vyn::test::DnsZone::Service edgeRecord(const std::string& host, unsigned priority) {
    return {"_movra-edge._tls.outside.test", host, 443, priority, 0};
}

std::vector<std::string> hosts(const std::vector<EdgeServiceRecordData>& records) {
    std::vector<std::string> names;
    for (const auto& record : records) {
        names.push_back(record.host);
    }
    return names;
}

class EdgeDetectionEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        transition_->start();
        detection_->setEdgeTransitionDetectionController(transition_);
        detection_->registerVisibilityChangeObserver(visibility_);
    }
    void TearDown() override {
        detection_->stop();
        transition_->stop();
    }

    /// Waits until the serving thread has handled everything queued so far, verdicts included.
    void drainTransitions() {
        struct Sentinel : EdgeTransitionDetectionController::ControllerEvent {
            explicit Sentinel(std::atomic<bool>& done) : ControllerEvent("LogDiagnositics"), done(done) {}
            ~Sentinel() override { done = true; }
            std::atomic<bool>& done;
        };
        std::atomic<bool> done{false};
        transition_->enqueue(new Sentinel(done));
        ASSERT_TRUE(vyn::test::waitUntil([&] { return done.load(); }));
    }

    edge::test::CachedFiles files_;
    vyn::test::Dnsmasq server_{{{}, {internalRecord(), edgeRecord("edge-a.outside.test", 10)}, {}}};
    vyn::test::DnsSandbox sandbox_{server_.address(), server_.port()};
    test::ScriptedNetwork network_;
    std::shared_ptr<EdgeTransitionDetectionControllerImpl> transition_ = EdgeTransitionDetectionControllerImpl::build();
    std::shared_ptr<EdgeDetectionControllerImpl> detection_ =
        EdgeDetectionControllerImpl::build("corp.test", "outside.test", false);
    std::shared_ptr<RecordingVisibilityObserver> visibility_ = std::make_shared<RecordingVisibilityObserver>();
};

TEST_F(EdgeDetectionEndToEndTest, InsideLosingTheInternalRecordGivesOneNotificationWithTheEdgeRecordsSorted) {
    ASSERT_TRUE(detection_->isOnPremServerAvailable());
    ASSERT_TRUE(
        vyn::test::waitUntil([&] { return transition_->getDetectDirectConnectUnavailableFsmState() == "Monitoring"; }));
    ASSERT_TRUE(vyn::test::waitUntil([&] { return visibility_->seen().size() == 1; }));

    server_.setZone({{},
                     {edgeRecord("edge-c.outside.test", 30), edgeRecord("edge-a.outside.test", 10),
                      edgeRecord("edge-b.outside.test", 20)},
                     {}});
    network_.setAddresses({"192.0.2.6"});
    network_.fireChange();

    // The verdict hands the outside to the other machine, whose first edge probe finds what the verdict carried.
    ASSERT_TRUE(vyn::test::waitUntil([&] {
        DetectDirectConnectAvailableFsm::Statistics statistics;
        transition_->getDetectDirectConnectAvailableFsmStatistics(statistics);
        return statistics.countEdgeConnectAvailableNotified == 1;
    }));
    drainTransitions();
    EXPECT_FALSE(detection_->isOnPremServerAvailable());
    EXPECT_TRUE(detection_->getInternalServiceRecords(false).empty());
    EXPECT_EQ(hosts(detection_->getEdgeServiceRecordData()),
              (std::vector<std::string>{"edge-a.outside.test", "edge-b.outside.test", "edge-c.outside.test"}));
    EXPECT_EQ(transition_->getDetectDirectConnectUnavailableFsmState(), "Idle");
    EXPECT_EQ(transition_->getDetectDirectConnectAvailableFsmState(), "Polling");

    // Notifications go out one at a time in the order they were queued, so one of our own marks the end of those
    // the change caused.
    detection_->onInternalConnectivityAvailable(common::SequenceNumber::getSequenceNumber(),
                                                {"_tarvo-zdv", {{"zdv.corp.test", 8443}}}, "Marker");
    ASSERT_TRUE(vyn::test::waitUntil([&] { return visibility_->seen().size() >= 3; }));
    EXPECT_EQ(visibility_->seen(), (std::vector<Visibility>{{true, true}, {false, true}, {true, true}}));
}

// In a network namespace of its own, so that the address-change thread waits on the real routing socket and no
// change of this machine's network wakes it.
TEST(EdgeDetectionIdle, InsideOrOutsideWithNothingHappeningNoThreadWakes) {
    VYN_IN_NETWORK_NAMESPACE();
    edge::test::CachedFiles files;
    vyn::test::Dnsmasq server;
    vyn::test::DnsSandbox sandbox(server.address(), server.port());
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "inside" : "outside");
        vyn::test::DnsZone zone{{}, {edgeRecord("edge-a.outside.test", 10)}, {}};
        if (inside) {
            zone.services.push_back(internalRecord());
        }
        server.setZone(zone);
        auto transition = EdgeTransitionDetectionControllerImpl::build();
        auto detection = EdgeDetectionControllerImpl::build("corp.test", "outside.test", false);
        auto visibility = std::make_shared<RecordingVisibilityObserver>();
        transition->start();
        detection->setEdgeTransitionDetectionController(transition);
        detection->registerVisibilityChangeObserver(visibility);

        EXPECT_EQ(detection->isOnPremServerAvailable(), inside);
        ASSERT_TRUE(vyn::test::waitUntil([&] {
            return inside ? transition->getDetectDirectConnectUnavailableFsmState() == "Monitoring"
                          : transition->getDetectDirectConnectAvailableFsmState() == "Polling";
        }));
        ASSERT_TRUE(vyn::test::waitUntil([&] { return visibility->seen().size() == 1; }));
        // Every thread of the library is watched. The window is longer than any pause of the machines that could
        // still be due (the polling retry, the 300 ms before an interface change is handled), so that a timer or a
        // poll left running shows.
        EXPECT_EQ(vyn::test::ThreadActivity::quietWindow(std::chrono::seconds(3)), "");
        detection->stop();
        transition->stop();
    }
}

}  // namespace
}  // namespace vyn::edge
