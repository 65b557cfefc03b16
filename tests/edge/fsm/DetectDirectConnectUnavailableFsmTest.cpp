/*
 * Feeds hand-made events to a DetectDirectConnectUnavailableFsm on the test's own thread and
 * compares the verdicts, state names and counters that come out. The controller under the machine
 * is a recorder, so a timer that expires only leaves a label in a queue until deliverTicks() turns
 * it into an event for the machine. Names are looked up in a dnsmasq shared by the fixture's
 * tests, except where a test hangs a scripted tester on the controller. Time moves only where a
 * test advances the TestClock, which makes the delays and quiet periods exact.
 */
#include "edge/fsm/DetectDirectConnectUnavailableFsm.h"

#include <sstream>

#include <gtest/gtest.h>

#include "edge/fsm/RecordingFsmController.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"
#include "support/clock/TestClock.h"

namespace vyn::edge {
namespace {

using Fsm = DetectDirectConnectUnavailableFsm;
using namespace std::chrono_literals;

// Only corp.test carries the internal service record and only example.test the edge one.
// nocorp.test has an address but neither record, so a probe of it fails for want of a service, not
// for want of a name.
vyn::test::DnsZone zone() {
    vyn::test::DnsZone zone;
    zone.services = {{"_tarvo-zdv._tcp.corp.test", "zdv1.corp.test", 8443, 10, 0},
                     {"_movra-edge._tls.example.test", "edge1.example.test", 443, 10, 5}};
    zone.addresses = {{"corp.test", "192.0.2.10"}, {"example.test", "192.0.2.20"}, {"nocorp.test", "192.0.2.30"}};
    return zone;
}

class UnavailableFsmTest : public ::testing::Test {
protected:
    void SetUp() override {
        fsm_.start();
        setDomains("corp.test", "example.test");
    }

    void setDomains(const std::string& internal, const std::string& external) {
        DetectionParameters parameters;
        parameters.internalDomainName = internal;
        parameters.externalDomainName = external;
        fsm_.setDetectionParameters(parameters);
    }
    void startMonitoring() { fsm_.processEvent(fsm_.createStartMonitoringEvent("StartMonitoringFromInside")); }
    // The flag is written before every event because the machine reads it while handling the event
    // and may reset it. The cast gives both arms of the conditional one pointer type, as the two
    // create methods return different ones.
    void interfaceEvent(bool allDown, bool bothIdle) {
        fsm_.bothFsmsIdle = bothIdle;
        fsm_.processEvent(allDown ? static_cast<Fsm::FsmEvent*>(fsm_.createAllIpInterfaceDownEvent())
                                  : fsm_.createIpInterfaceChangedEvent());
    }
    /// Plays the serving thread for the timers' events.
    void deliverTicks() {
        clock_.settle();
        for (const std::string& label : controller_->takeTicks()) {
            // A failed ASSERT leaves only this helper, not the calling test, and the remaining
            // labels are then dropped.
            ASSERT_EQ(label, "DelayedSensingTimerExpiry");
            fsm_.processEvent(fsm_.createDelayedSensingTimerExpiryEvent());
        }
    }
    Fsm::Statistics statistics() const {
        Fsm::Statistics s;
        fsm_.getStatistics(s);
        return s;
    }

    // The server has to exist before the first fixture is constructed, since sandbox_ reads its
    // address and port in a member initializer.
    static void SetUpTestSuite() { server_ = new vyn::test::Dnsmasq(zone()); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static vyn::test::Dnsmasq* server_;

    // The order of these members matters: fsm_ is built from controller_, and being last it is
    // destroyed first, while the clock, controller and name server settings it may use still
    // stand.
    vyn::test::DnsSandbox sandbox_{server_->address(), server_->port()};
    TestClock clock_;
    std::shared_ptr<test::RecordingFsmController> controller_ = std::make_shared<test::RecordingFsmController>();
    Fsm fsm_{controller_};
};

vyn::test::Dnsmasq* UnavailableFsmTest::server_ = nullptr;

TEST(UnavailableFsm, StartsIdleWithoutEnteringAndPrintsNineCounters) {
    auto controller = std::make_shared<test::RecordingFsmController>();
    Fsm fsm(controller);
    EXPECT_EQ(fsm.getStateName(), "Null");
    // Sent before start() on purpose: the event is counted as created (1) but not as processed
    // (0).
    fsm.processEvent(fsm.createNetworkAccessOpportunityEvent());
    fsm.start();
    EXPECT_EQ(fsm.getStateName(), "Idle");
    Fsm::Statistics s;
    fsm.getStatistics(s);
    // start() puts the machine into Idle without counting an entry, so the counter tells only of
    // returns to Idle.
    EXPECT_EQ(s.countIdleStateEntered, 0);
    EXPECT_EQ(s.countFsmEventsCreated, 1);
    EXPECT_EQ(s.countFsmEventsProcessed, 0) << "an event before start is not processed";
    std::ostringstream text;
    text << Fsm::Statistics();
    EXPECT_EQ(text.str(),
              "CountFsmEventsCreated: 0\nCountFsmEventsProcessed: 0\nCountIdleStateEntered: 0\n"
              "CountMonitoringStateEntered: 0\nCountDelayedSensingTimersScheduled: 0\n"
              "CountDirectConnectUnavailableNotified: 0\nCountDirectConnectAvailableNotified: 0\n"
              "CountDirectConnectUnavailableAndEdgeConnectAvailableNotified: 0\n"
              "CountDirectAndEdgeConnectUnavailableNotified: 0\n");
}

// An interface event that arrives in Idle with bothFsmsIdle set is remembered, and the machine
// clears the flag. The next StartMonitoring enters Monitoring, replays the event and falls
// straight back, which gives one entry into Monitoring and one into Idle.
TEST_F(UnavailableFsmTest, ReplaysAnInterfaceEventSeenWhileBothMachinesIdled) {
    interfaceEvent(true, true);
    EXPECT_FALSE(fsm_.bothFsmsIdle);
    startMonitoring();
    EXPECT_EQ(controller_->verdicts(), std::vector<std::string>{"both unavailable AllIpInterfaceDown"});
    EXPECT_EQ(fsm_.getStateName(), "Idle");
    EXPECT_EQ(statistics().countMonitoringStateEntered, 1);
    EXPECT_EQ(statistics().countIdleStateEntered, 1);

    // A change seen while the other machine was busy erases what was remembered.
    controller_->clear();
    // The first change is remembered; the second, with the flag false, wipes it. With nothing to
    // replay, the start gives no verdict and the machine stays in Monitoring.
    interfaceEvent(false, true);
    interfaceEvent(false, false);
    startMonitoring();
    EXPECT_TRUE(controller_->verdicts().empty());
    EXPECT_EQ(fsm_.getStateName(), "Monitoring");

    // Capturing begins only here, so the output of the earlier, accepted starts cannot satisfy or
    // spoil the two log checks.
    vyn::test::LogCapture log;
    startMonitoring();
    EXPECT_TRUE(log.contains("DetectDirectConnectUnavailable.Monitoring: Ignoring event StartMonitoring"));
    EXPECT_FALSE(log.contains("Detection parameters"));
}

// Each row needs the machine in Idle at its start. With corp.test the internal record is found and
// the machine stays in Monitoring; with nocorp.test it leaves for Idle, and the external domain
// decides whether the edge is reported as available.
TEST_F(UnavailableFsmTest, ProbesOnAnInterfaceChangeAndReportsWhatItSeesOfTheEdge) {
    const struct {
        const char* internal;
        const char* external;
        const char* verdict;
        const char* state;
    } cases[] = {
        {"corp.test", "example.test", "direct available IpInterfaceChanged", "Monitoring"},
        {"nocorp.test", "example.test", "direct unavailable, edge available IpInterfaceChanged", "Idle"},
        {"nocorp.test", "nocorp.test", "both unavailable IpInterfaceChanged", "Idle"},
    };
    for (const auto& c : cases) {
        controller_->clear();
        setDomains(c.internal, c.external);
        startMonitoring();
        interfaceEvent(false, false);
        EXPECT_EQ(controller_->verdicts(), std::vector<std::string>{c.verdict}) << c.internal << " " << c.external;
        EXPECT_EQ(fsm_.getStateName(), c.state) << c.internal;
        if (std::string(c.state) == "Monitoring") {
            EXPECT_EQ(controller_->lastRecord.recordName, "_tarvo-zdv");
            ASSERT_EQ(controller_->lastRecord.endpoints.size(), 1u);
            EXPECT_EQ(controller_->lastRecord.endpoints[0].host, "zdv1.corp.test");
            // The verdict this adds is thrown away by the clear() at the top of the next round.
            interfaceEvent(true, false);  // back to Idle for the next case
        } else if (std::string(c.external) == "example.test") {
            ASSERT_EQ(controller_->lastEdgeRecords.size(), 1u);
            EXPECT_EQ(controller_->lastEdgeRecords[0].host, "edge1.example.test");
        }
    }
}

TEST_F(UnavailableFsmTest, ReannouncesOnActivityOnlyFirstAndAfterADropHint) {
    test::ScriptedInternalTester tester;
    tester.visible = true;
    tester.record = {"_tarvo-zdv", {{"zdv1.corp.test", 8443}}};
    controller_->internalStandIn = &tester;
    startMonitoring();

    auto activity = [&] { fsm_.processEvent(fsm_.createNetworkAccessOpportunityEvent()); };
    // Two activities in a row yield one verdict: the first announces what is known, the second has
    // nothing new to tell.
    activity();
    activity();
    EXPECT_EQ(controller_->verdicts(), std::vector<std::string>{"direct available NetworkAccessOpportunity"});
    EXPECT_EQ(tester.tests, 0) << "re-announcing probes nothing";
    EXPECT_EQ(controller_->lastRecord.recordName, "_tarvo-zdv");

    // The first hint probes; a second one 3 s later falls into the 10 s quiet period.
    controller_->clear();
    fsm_.processEvent(fsm_.createHintNetworkInterfaceDroppedEvent());
    clock_.advance(3s);
    vyn::test::LogCapture log;
    // With 3 s of the 10 s gone the machine logs the refusal and does not probe, so tests stays at
    // 1.
    fsm_.processEvent(fsm_.createHintNetworkInterfaceDroppedEvent());
    EXPECT_EQ(tester.tests, 1);
    EXPECT_TRUE(log.contains("not probing network, in a quite period of 10 seconds, with 3 seconds elapsed."))
        << log.text();
    // The hint makes the next activity announce again, which is why a second verdict follows that
    // of the probe.
    activity();
    EXPECT_EQ(controller_->verdicts(), (std::vector<std::string>{"direct available HintNetworkInterfaceDropped",
                                                                 "direct available NetworkAccessOpportunity"}));
    // An interface change clears the hint.
    controller_->clear();
    // Still within the quiet period of the first hint, so this one gives no verdict of its own.
    // The interface change then probes and announces, and the activity after it stays silent.
    fsm_.processEvent(fsm_.createHintNetworkInterfaceDroppedEvent());
    interfaceEvent(false, false);
    activity();
    EXPECT_EQ(controller_->verdicts(), std::vector<std::string>{"direct available IpInterfaceChanged"});
}

TEST_F(UnavailableFsmTest, PutsOffAProbeWhileNotReadyHintsKeepComingButNotPastTheCeiling) {
    test::ScriptedInternalTester tester;
    tester.visible = true;
    controller_->internalStandIn = &tester;
    startMonitoring();

    const auto first = Clock::steadyNow();
    auto notReady = [&] { fsm_.processEvent(fsm_.createHintNetworkStackNotReadyEvent()); };
    // Hints come every 4 s, less than the 5 s delay, so a probe put off by each of them would
    // never run; the 20 s ceiling is what ends the loop. Time is read after a whole 4 s step,
    // hence the upper bound of 25 s plus 4 s. The 40 s assertion keeps a machine that never probes
    // from looping for ever.
    while (tester.tests == 0) {
        notReady();
        clock_.advance(4s);
        deliverTicks();
        ASSERT_LE(Clock::steadyNow() - first, 40s) << "no delayed probe came";
    }
    EXPECT_GE(Clock::steadyNow() - first, 20s);
    EXPECT_LE(Clock::steadyNow() - first, 25s + 4s) << "the ceiling plus one delay, to a tick of the hints";
    EXPECT_EQ(controller_->verdicts().back(), "direct available DelayedSensingTimerExpiry");
    EXPECT_GT(statistics().countDelayedSensingTimersScheduled, 1u);

    // A single hint probes once, 5 s later.
    tester.tests = 0;
    const unsigned int scheduled = statistics().countDelayedSensingTimersScheduled;
    notReady();
    // 4900 ms and then 100 ms pin the delay to exactly 5 s: nothing at 4.9 s, one probe at 5.0 s,
    // and a single timer scheduled for it.
    clock_.advance(4900ms);
    deliverTicks();
    EXPECT_EQ(tester.tests, 0);
    clock_.advance(100ms);
    deliverTicks();
    EXPECT_EQ(tester.tests, 1);
    EXPECT_EQ(statistics().countDelayedSensingTimersScheduled, scheduled + 1);
}

TEST_F(UnavailableFsmTest, ARefusedTimerOrALeftStateDoesNotEndDelayedSensing) {
    test::ScriptedInternalTester tester;
    tester.visible = true;
    controller_->internalStandIn = &tester;
    startMonitoring();

    // A delay of zero makes the timer refuse to be set (-1). The machine must not take the probe
    // for pending after that, or later hints would schedule nothing.
    fsm_.setDelayedSensingDelay(0ms, 20000ms, 100ms);
    {
        vyn::test::LogCapture log;
        fsm_.processEvent(fsm_.createHintNetworkStackNotReadyEvent());
        EXPECT_TRUE(log.contains("Setting delayed sensing timer failed. It returned: -1")) << log.text();
    }
    fsm_.setDelayedSensingDelay(5000ms, 20000ms, 100ms);
    fsm_.processEvent(fsm_.createHintNetworkStackNotReadyEvent());
    // Leave Monitoring with the probe pending, and come back.
    interfaceEvent(true, false);
    startMonitoring();
    // 6 s is longer than the 5 s delay, so a timer left over from the earlier stay would have
    // shown itself by now.
    clock_.advance(6s);
    deliverTicks();
    EXPECT_EQ(tester.tests, 0) << "the pending probe went with the stay it belonged to";
    fsm_.processEvent(fsm_.createHintNetworkStackNotReadyEvent());
    clock_.advance(6s);
    deliverTicks();
    EXPECT_EQ(tester.tests, 1);
}

TEST_F(UnavailableFsmTest, KeepsTheTesterAndItsRecordForARepeatedStart) {
    startMonitoring();
    // This probe fills the tester with the record found in the zone; setting the same parameters
    // again must not replace that tester.
    interfaceEvent(false, false);
    ASSERT_EQ(controller_->lastRecord.recordName, "_tarvo-zdv");
    setDomains("corp.test", "example.test");
    controller_->clear();
    fsm_.processEvent(fsm_.createNetworkAccessOpportunityEvent());
    EXPECT_EQ(controller_->lastRecord.recordName, "_tarvo-zdv") << "a fresh tester would announce an empty record";
}

TEST(UnavailableFsmWithoutController, CountsAndWarnsWhenTheControllerIsGone) {
    auto controller = std::make_shared<test::RecordingFsmController>();
    Fsm fsm(controller);
    fsm.start();
    // Drops the last owner, since the machine holds its controller only weakly. The notification
    // must then log a warning instead of calling it, and the counter goes up all the same.
    controller.reset();
    vyn::test::LogCapture log;
    fsm.notifyDirectAndEdgeConnectUnavailable(1, "AllIpInterfaceDown");
    EXPECT_TRUE(log.contains(
        "Unable to lock EdgeTransitionDetectionController, will not notifyDirectAndEdgeConnectUnavailable."));
    Fsm::Statistics s;
    fsm.getStatistics(s);
    EXPECT_EQ(s.countDirectAndEdgeConnectUnavailableNotified, 1);
}

}  // namespace
}  // namespace vyn::edge
