/*
 * Tests the edge detection controller against a real name server, with a fake transition
 * controller that records event labels. The first query after a build gathers DNS; later, verdict
 * callbacks carrying sequence numbers change what is visible. From both, the controller queues
 * notifications to the visibility and sensing observers, posts events to the transition controller
 * and releases the DNS monitor. A verdict changes visibility only if its number is newer than the
 * last one processed. Notifications arrive on other threads, so tests drain or wait before they
 * read what the observers recorded.
 */
#include "edge/detection/EdgeDetectionControllerImpl.h"

#include <mutex>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "common/sequence/SequenceNumber.h"
#include "edge/detection/DnsResolutionMonitor.h"
#include "edge/sensing/NetworkSensors.h"
#include "edge/support/CachedFiles.h"
#include "edge/support/RecordingObservers.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "vyn/edge/EdgeTransitionDetectionController.h"
#include "vyn/edge/VisibilityChangeObserver.h"

namespace vyn::edge {
namespace {

using test::RecordingSensingObserver;
using test::RecordingVisibilityObserver;
using Visibility = test::Visibility;

// Takes the controller's calls without running any machine.
class FakeTransitionController : public EdgeTransitionDetectionController {
public:
    void start() override {}
    void stop() override {}
    void reset() override { ++resets; }
    // The event is owned by the receiver from here on, so its label is copied out before the
    // delete. The mutex is there because the concurrency test drives the controller from two
    // threads at once.
    void enqueue(ControllerEvent* event) override {
        std::lock_guard lock(mutex_);
        labels_.push_back(event->label);
        delete event;
    }
    bool isIpAddressChanged() override { return true; }
    void registerInternalConnectivityObserver(std::weak_ptr<InternalConnectivityObserver> observer) override {
        // Held weakly, since the fixture owns the controller. The thin-client test locks it to
        // deliver verdicts through the registered interface rather than by a direct call.
        observer_ = std::move(observer);
    }
    void notifyDirectConnectAvailable(unsigned int, const ServiceRecord&, const std::string&) override {}
    void notifyDirectConnectUnavailable(unsigned int, const std::string&) override {}
    void notifyEdgeConnectAvailable(unsigned int, const std::vector<EdgeServiceRecordData>&,
                                    const std::string&) override {}
    void notifyEdgeConnectUnavailable(unsigned int, const std::string&) override {}
    void notifyDirectAndEdgeConnectUnavailable(unsigned int, const std::string&) override {}
    void notifyDirectConnectUnavailableAndEdgeConnectAvailable(unsigned int, const std::vector<EdgeServiceRecordData>&,
                                                               const std::string&) override {}
    void notifyConfirmingDirectConnectivity(unsigned int, const std::string&) override {}
    void setServiceRecordsFromThinClient(const ServiceRecord& internalRecord,
                                         const std::vector<EdgeServiceRecordData>&) override {
        // The edge records are dropped; tests look only at the internal record that was passed on.
        thinClientRecord = internalRecord;
    }
    void stopIpInterfaceChangeMonitor() override {}

    // Answers a copy made under the lock, so a caller can walk it while further events are still
    // being enqueued.
    std::vector<std::string> labels() {
        std::lock_guard lock(mutex_);
        return labels_;
    }

    std::weak_ptr<InternalConnectivityObserver> observer_;
    // Counts reset() calls, the sign by which a test tells that setDomains restarted detection.
    int resets = 0;
    ServiceRecord thinClientRecord;

private:
    std::mutex mutex_;
    std::vector<std::string> labels_;
};

// Draws from the sequence the controller's verdicts are numbered by, so a verdict made with it is
// newer than those before it. Numbers must be drawn in the order in which the verdicts are meant
// to count.
unsigned next() {
    return common::SequenceNumber::getSequenceNumber();
}

// The name server is shared by the whole suite, while the rest is made anew for each test. Member
// order matters: sandbox_ reads the address of the running server_, and controller_ comes last, so
// it is destroyed first, while the observers, the fake and the sandbox still exist.
class EdgeDetectionControllerImplTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vyn::test::DnsZone zone;
        // The edge record with the larger priority value is listed first, so that sorting has
        // something to do: 10 (edge1) must come out before 20 (edge2).
        zone.services = {{"_tarvo-zdv._tcp.corp.test", "zdv.corp.test", 8443, 10, 0},
                         {"_movra-edge._tls.outside.test", "edge2.outside.test", 443, 20, 0},
                         {"_movra-edge._tls.outside.test", "edge1.outside.test", 443, 10, 0}};
        server_ = new vyn::test::Dnsmasq(zone);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Attaches everything before the test makes its first query, because that query already
    // gathers DNS and can notify observers, post events and release the monitor. Anything attached
    // later could miss the start-up effects.
    void build(const std::string& internal, const std::string& external, bool edgeOnly = false) {
        controller_ = EdgeDetectionControllerImpl::build(internal, external, edgeOnly);
        controller_->setEdgeTransitionDetectionController(transition_);
        controller_->registerVisibilityChangeObserver(visibility_);
        controller_->registerNetworkSensingObserver(sensing_);
        controller_->setDnsResolutionMonitor(monitor_);
    }
    // Queued deliveries run in order on one thread each, so a marker delivery shows that all before it ran.
    void drain() {
        auto marker = std::make_shared<RecordingSensingObserver>();
        controller_->registerNetworkSensingObserver(marker);
        // The marker's event also reaches sensing_ under this name, which is why sensed() filters
        // it out.
        controller_->onConfirmingDirectConnectivity(next(), "IpInterfaceChanged");
        // An ASSERT in a helper returns only from the helper: after a time-out the test is marked
        // failed, but its body goes on.
        ASSERT_TRUE(vyn::test::waitUntil([&] { return !marker->seen().empty(); }));
        controller_->unregisterNetworkSensingObserver(marker);
    }
    // Visibility deliveries run on their own thread, unordered against the sensing ones.
    void waitForVisibility(std::size_t count) {
        // Waits for at least this many, so an extra notification does not hang the wait; it is
        // left for the caller's exact comparison to show.
        ASSERT_TRUE(vyn::test::waitUntil([&] { return visibility_->seen().size() >= count; }));
    }
    // Real events with the marker's name are hidden as well, so a test that needs to see one has
    // to read sensing_ directly, as the edge-only test does.
    std::vector<NetworkSensingEvent> sensed() {
        std::vector<NetworkSensingEvent> events;
        for (const auto& event : sensing_->seen()) {
            if (event.eventName != "IpInterfaceChanged") {  // the drain markers
                events.push_back(event);
            }
        }
        return events;
    }

    static vyn::test::Dnsmasq* server_;
    edge::test::CachedFiles files_;
    vyn::test::DnsSandbox sandbox_{server_->address(), server_->port()};
    std::shared_ptr<FakeTransitionController> transition_ = std::make_shared<FakeTransitionController>();
    std::shared_ptr<RecordingVisibilityObserver> visibility_ = std::make_shared<RecordingVisibilityObserver>();
    std::shared_ptr<RecordingSensingObserver> sensing_ = std::make_shared<RecordingSensingObserver>();
    std::shared_ptr<DnsResolutionMonitor> monitor_ = std::make_shared<DnsResolutionMonitor>();
    std::shared_ptr<EdgeDetectionControllerImpl> controller_;
};

vyn::test::Dnsmasq* EdgeDetectionControllerImplTest::server_ = nullptr;

TEST_F(EdgeDetectionControllerImplTest, FirstQueryInsideGathersOnceAndStartsMonitoring) {
    build("corp.test", "outside.test");
    controller_->enqueueProperEdgeTransitionEvent();
    EXPECT_TRUE(controller_->isOnPremServerAvailable());
    EXPECT_TRUE(controller_->isEdgeAvailable());
    const auto records = controller_->getInternalServiceRecords(false);
    ASSERT_EQ(records.size(), 1u);
    // The record name is the leading label alone: "_tarvo-zdv._tcp.corp.test" comes back as
    // "_tarvo-zdv", without protocol and domain.
    EXPECT_EQ(records[0].recordName, "_tarvo-zdv");
    const auto edge = controller_->getEdgeServiceRecordData();
    ASSERT_EQ(edge.size(), 2u);
    // Priority 10 precedes priority 20, although the zone lists them the other way round.
    EXPECT_EQ(edge[0].host, "edge1.outside.test");
    EXPECT_EQ(edge[0].server, "edge1.outside.test");
    drain();
    waitForVisibility(1);
    EXPECT_EQ(visibility_->seen(), (std::vector<Visibility>{{true, true}}));
    // Inside the mode stays OnPrem, so the start-up gathering tells the sensing observers nothing.
    EXPECT_TRUE(sensed().empty());
    // How often the event is posted is left open, since several calls above may each post it; what
    // counts is that no other label appears.
    for (const auto& label : transition_->labels()) {
        EXPECT_EQ(label, "StartMonitoringFromInside");
    }
    EXPECT_FALSE(transition_->labels().empty());
    // A wait of zero seconds cannot block, so it is true only if the gathering has already
    // released the monitor.
    EXPECT_TRUE(monitor_->waitDNSQueryResolutionComplete(0));
}

TEST_F(EdgeDetectionControllerImplTest, OutsideStartupAnnouncesEdgeModeAndPolls) {
    // The zone has no service for nowhere.test but does for outside.test, so the expected pair is
    // {false, true}: first the inside, then the edge.
    build("nowhere.test", "outside.test");
    EXPECT_FALSE(controller_->isOnPremServerAvailable());
    controller_->enqueueProperEdgeTransitionEvent();
    drain();
    waitForVisibility(1);
    EXPECT_EQ(visibility_->seen(), (std::vector<Visibility>{{false, true}}));
    const auto events = sensed();
    // Leaving the initial OnPrem mode for Edge is itself a mode change, hence one sensing event
    // here where a start inside gives none.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventName, "VisibilityChanged");
    EXPECT_EQ(events[0].visibilityMode, NetworkSensingEvent::Edge);
    EXPECT_EQ(transition_->labels().back(), "StartPollingFromOutside");
}

TEST_F(EdgeDetectionControllerImplTest, LosingTheInsideGivesOneSortedEdgeNotification) {
    build("corp.test", "outside.test");
    ASSERT_TRUE(controller_->isOnPremServerAvailable());
    drain();
    // Handed over unsorted, 20 before 10, to show that records carried by a verdict are sorted
    // just like gathered ones.
    const std::vector<EdgeServiceRecordData> found = {{"edge2.outside.test", 443, 20, 0},
                                                      {"edge1.outside.test", 443, 10, 0}};
    controller_->onInternalConnectivityUnavailableAndEdgeConnectivityAvailable(next(), found, "IpInterfaceChanged");
    drain();
    // The first notification stems from start-up, the second from the verdict. The inside and the
    // edge are settled by one call, so there must be no third one with an intermediate state.
    waitForVisibility(2);
    const auto seen = visibility_->seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], Visibility(false, true));
    EXPECT_TRUE(controller_->getInternalServiceRecords(false).empty());
    const auto edge = controller_->getEdgeServiceRecordData();
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0].host, "edge1.outside.test");
    EXPECT_EQ(transition_->labels().back(), "StartPollingFromOutside");
}

TEST_F(EdgeDetectionControllerImplTest, StaleVerdictsChangeNoVisibilityButStillReleaseTheWaiter) {
    build("corp.test", "outside.test");
    ASSERT_TRUE(controller_->isOnPremServerAvailable());
    drain();
    waitForVisibility(1);
    // The start-up gathering has already released the monitor; without this reset the wait below
    // would succeed whatever the stale verdict does.
    monitor_->reset();
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    // Zero is older than the numbers processed so far, so the verdict is refused for visibility.
    controller_->onInternalAndEdgeConnectivityUnavailable(0, "NetworkAccessOpportunity");
    drain();
    EXPECT_TRUE(controller_->isOnPremServerAvailable());
    EXPECT_TRUE(controller_->isEdgeAvailable());
    EXPECT_EQ(visibility_->seen().size(), 1u);
    // The records are empty here although the inside still counts as available, so neither answer
    // can be derived from the other.
    EXPECT_TRUE(controller_->getInternalServiceRecords(false).empty());
    EXPECT_TRUE(monitor_->waitDNSQueryResolutionComplete(0));
    int warnings = 0;
    for (const auto& line : capture.lines()) {
        warnings += line.message.starts_with("Events arrived out of sequence (current: 0 last processed event: ");
    }
    // One call accounts for both warnings, because it rules on the inside and on the edge.
    EXPECT_EQ(warnings, 2);

    // Two verdicts share one number. The first is accepted; the second is equal rather than newer
    // and is refused, so the inside stays unavailable.
    const unsigned number = next();
    controller_->onInternalConnectivityUnavailable(number, "NetworkAccessOpportunity");
    controller_->onInternalConnectivityAvailable(number, {"_tarvo-zdv", {{"zdv.corp.test", 8443}}}, "x");
    EXPECT_FALSE(controller_->isOnPremServerAvailable());
}

TEST_F(EdgeDetectionControllerImplTest, AnUnusableInternalRecordKeepsTheKnownOne) {
    build("corp.test", "outside.test");
    controller_->onInternalConnectivityUnavailable(next(), "IpInterfaceChanged");
    controller_->onInternalConnectivityAvailable(next(), {"_pexlogin", {{"pex.corp.test", 5060}}},
                                                 "IpInterfaceChanged");
    // Capturing starts only after the good verdicts, so that the first captured line is the
    // warning about the empty record.
    vyn::test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    // An empty record still makes the inside available, but it does not replace the stored one:
    // port 5060 from the previous verdict remains.
    controller_->onInternalConnectivityAvailable(next(), {}, "NetworkActivity");
    EXPECT_TRUE(controller_->isOnPremServerAvailable());
    const auto records = controller_->getInternalServiceRecords(false);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].endpoints.at(0).port, 5060);
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_EQ(capture.lines()[0].message,
              "No internal service records are available after receiving the onInternalConnectivityAvailable "
              "callback.");
}

TEST_F(EdgeDetectionControllerImplTest, NetworkHintsDecideTheModeWithoutAGlobalEdgeState) {
    build("corp.test", "outside.test");
    controller_->onInternalConnectivityUnavailableAndEdgeConnectivityAvailable(
        next(), {{"edge1.outside.test", 443, 10, 0}}, "IpInterfaceChanged");
    // Neither side visible in Edge mode: the internal servers are probed, and with no global edge state and no
    // internal record none answers.
    controller_->onInternalAndEdgeConnectivityUnavailable(next(), "HintNetworkInterfaceDropped");
    controller_->onInternalAndEdgeConnectivityUnavailable(next(), "AllIpInterfaceDown");
    drain();
    const auto events = sensed();
    // Three verdicts give three events. The first changes the mode to Edge, the dropped-interface
    // hint is turned into "NetworkLost", and "AllIpInterfaceDown" keeps its own name. The mode
    // stays Edge even though the edge is no longer visible.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].eventName, "VisibilityChanged");
    EXPECT_EQ(events[1].eventName, "NetworkLost");
    EXPECT_EQ(events[1].visibilityMode, NetworkSensingEvent::Edge);
    EXPECT_EQ(events[2].eventName, "AllIpInterfaceDown");
}

TEST_F(EdgeDetectionControllerImplTest, EdgeOnlyModeReportsTheEdgeWhileTheQueryStaysFalse) {
    // Neither domain exists in the zone, so the edge visibility in the event below comes from the
    // edge-only mode and not from DNS. isEdgeAvailable() goes by what was found and stays false.
    build("nowhere.test", "nowhere.test", true);
    controller_->onInternalAndEdgeConnectivityUnavailable(next(), "IpInterfaceChanged");
    drain();
    ASSERT_FALSE(sensing_->seen().empty());
    EXPECT_EQ(sensing_->seen()[0].visibilityMode, NetworkSensingEvent::Edge);
    EXPECT_TRUE(sensing_->seen()[0].edgeVisibility);
    EXPECT_FALSE(controller_->isEdgeAvailable());
}

TEST_F(EdgeDetectionControllerImplTest, ThinClientRecordsAnswerWithoutDnsAndIgnoreStaleVerdicts) {
    build("corp.test", "outside.test");
    // Drawn before the number of the verdict it will follow, so it is already outdated when it is
    // delivered further down.
    const unsigned stale = next();
    vyn::test::LogCapture refusals(VYN_LOG_LEVEL_DEBUG);
    // A record with a name but no endpoints is refused: nothing is posted to the transition
    // controller.
    controller_->setServiceRecordsFromThinClient({"_tarvo-zdv", {}}, {});
    EXPECT_TRUE(transition_->labels().empty());
    controller_->setServiceRecordsFromThinClient({"_tarvo-zdv", {{"zdv.corp.test", 8443}}}, {});
    EXPECT_EQ(transition_->thinClientRecord.endpoints.size(), 1u);
    // Accepting usable records posts exactly one event, named as if an interface had changed.
    EXPECT_EQ(transition_->labels(), std::vector<std::string>{"IpInterfaceChanged"});
    // Thin-client mode gathers nothing: the name server is gone, yet the verdict is what counts.
    sandbox_.writeResolvConf("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    const auto observer = transition_->observer_.lock();
    ASSERT_TRUE(observer);
    observer->onInternalConnectivityAvailable(next(), {"_tarvo-zdv", {{"zdv.corp.test", 8443}}}, "IpInterfaceChanged");
    EXPECT_EQ(controller_->getInternalServiceRecords(false).size(), 1u);
    // Without the sequence check this late verdict would overwrite the newer one and report the
    // inside as lost.
    observer->onInternalConnectivityUnavailable(stale, "IpInterfaceChanged");
    EXPECT_TRUE(controller_->isOnPremServerAvailable());
    // Still the one event from the hand-over; neither the verdicts nor the queries have posted
    // another.
    EXPECT_EQ(transition_->labels().size(), 1u);
}

TEST_F(EdgeDetectionControllerImplTest, StopEmptiesAndNewDomainsRunAgain) {
    build("corp.test", "outside.test");
    ASSERT_TRUE(controller_->isOnPremServerAvailable());
    controller_->stop();
    EXPECT_FALSE(controller_->isOnPremServerAvailable());
    EXPECT_TRUE(controller_->getEdgeServiceRecordData().empty());
    // The number is fresh, so it is the stopped state and not the sequence check that makes the
    // controller ignore this verdict.
    controller_->onInternalConnectivityAvailable(next(), {"_tarvo-zdv", {{"zdv.corp.test", 8443}}}, "x");
    EXPECT_FALSE(controller_->isOnPremServerAvailable());

    vyn::test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    transition_->labels();
    // The names equal those given to build(), yet after a stop they count as a change: the
    // transition controller is reset, and the next query gathers again.
    controller_->setDomains("corp.test", "outside.test", false);
    EXPECT_EQ(transition_->resets, 1);
    EXPECT_TRUE(controller_->isOnPremServerAvailable());
    EXPECT_EQ(transition_->labels().back(), "StartMonitoringFromInside");
    bool logged = false;
    for (const auto& line : capture.lines()) {
        logged |= line.message.starts_with("Domains are changed: Previous values: internal domain: ");
    }
    EXPECT_TRUE(logged);

    // While detection runs with the same two names, a different edge-only flag alone causes no
    // reset, so the count stays at 1.
    controller_->setDomains("corp.test", "outside.test", true);
    EXPECT_EQ(transition_->resets, 1);
    controller_->terminateEdgeSession();
    // The same names once more, but terminating the session before makes this call restart
    // detection, as stop() did above.
    controller_->setDomains("corp.test", "outside.test", false);
    EXPECT_EQ(transition_->resets, 2);
}

TEST_F(EdgeDetectionControllerImplTest, ConcurrentVerdictsAndStopsLeaveObserversOnTheNewestState) {
    build("corp.test", "outside.test");
    ASSERT_TRUE(controller_->isOnPremServerAvailable());
    // Each verdict draws its own number and only this thread sends them, so none is stale and the
    // last of the 400 says "not inside". The other thread keeps querying meanwhile to provoke
    // races on the shared state.
    std::thread flipper([&] {
        for (int i = 0; i < 200; ++i) {
            controller_->onInternalConnectivityAvailable(next(), {"_tarvo-zdv", {{"zdv.corp.test", 8443}}}, "x");
            controller_->onInternalConnectivityUnavailable(next(), "x");
        }
    });
    std::thread queries([&] {
        for (int i = 0; i < 200; ++i) {
            controller_->isEdgeAvailable();
            controller_->getInternalServiceRecords(false);
        }
    });
    flipper.join();
    queries.join();
    // The last state is "not inside"; observers that ended on an older one would never get there.
    EXPECT_TRUE(vyn::test::waitUntil([&] {
        // One snapshot serves both checks; reading seen() twice could compare two different
        // moments.
        const auto seen = visibility_->seen();
        return !seen.empty() && !seen.back().first;
    }));
}

}  // namespace
}  // namespace vyn::edge
