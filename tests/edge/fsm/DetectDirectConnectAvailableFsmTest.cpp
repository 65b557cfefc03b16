/*
 * Tests the state machine that looks for the internal network from outside. Polling reports the
 * edge on entry, and later events also probe for an internal server; a hit leads to Confirming,
 * where repeated tests must succeed before "direct available" is reported and the machine returns
 * to Idle. Schedules run on a test clock, and their expiries are collected as ids by the recording
 * controller. The machine reacts to them only when the test feeds them back as events, as the
 * serving thread would.
 */
#include "edge/fsm/DetectDirectConnectAvailableFsm.h"

#include <sstream>

#include <gtest/gtest.h>

#include "edge/fsm/RecordingFsmController.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"
#include "support/SilentNameServer.h"
#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"
#include "vyn/framework/Clock.h"

namespace vyn::edge {
namespace {

using Fsm = DetectDirectConnectAvailableFsm;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

/// The enterprise as DNS shows it: its internal record points at `internalPort` on loopback when `inside`.
vyn::test::DnsZone zone(bool inside, int internalPort, bool edge = true) {
    vyn::test::DnsZone zone;
    if (inside) {
        zone.services.push_back({"_tarvo-zdv._tcp.corp.test", "127.0.0.1", static_cast<unsigned>(internalPort), 10, 0});
    }
    if (edge) {
        zone.services.push_back({"_movra-edge._tls.example.test", "edge1.example.test", 443, 10, 5});
    }
    // Both domains have an address whatever services are listed, so a left-out service is an
    // absent record and not an unknown domain.
    zone.addresses = {{"corp.test", "192.0.2.10"}, {"example.test", "192.0.2.20"}};
    return zone;
}

// The name server outlives the single test, so a test that changes its zone puts zone(false, 0)
// back at the end. clock_ is declared before fsm_, so the machine is created under the test clock
// and destroyed before it.
class AvailableFsmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new vyn::test::Dnsmasq(zone(false, 0)); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override { fsm_.start(); }

    // The caller's delays are kept; only the two domain names are overwritten. The parameters must
    // be set before the event, because entering Polling already queries the edge.
    void startPolling(DetectionParameters parameters = {}) {
        parameters.internalDomainName = "corp.test";
        parameters.externalDomainName = "example.test";
        fsm_.setDetectionParameters(parameters);
        fsm_.processEvent(fsm_.createStartPollingEvent("StartPollingFromOutside"));
    }
    /// Moves time on and plays the serving thread for the expiries that fell due; answers their ids.
    Strings advance(std::chrono::milliseconds by) {
        clock_.advance(by);
        clock_.settle();
        // The ids are taken before the first one is handled. A timer armed while handling them
        // therefore starts at the new time and shows up only in a later call.
        Strings ids = controller_->takeTicks();
        for (const std::string& id : ids) {
            fsm_.processEvent(fsm_.createTimerExpiryEvent(id));
        }
        return ids;
    }
    void interfaceChanged() {
        // The flag is set from outside the machine. False fits here, as this machine is already
        // polling when the tests call this.
        fsm_.bothFsmsIdle = false;
        fsm_.processEvent(fsm_.createIpInterfaceChangedEvent());
    }
    Fsm::Statistics statistics() const {
        Fsm::Statistics s;
        fsm_.getStatistics(s);
        return s;
    }

    static vyn::test::Dnsmasq* server_;
    vyn::test::DnsSandbox sandbox_{server_->address(), server_->port()};
    TestClock clock_;
    std::shared_ptr<test::RecordingFsmController> controller_ = std::make_shared<test::RecordingFsmController>();
    Fsm fsm_{controller_};
};

vyn::test::Dnsmasq* AvailableFsmTest::server_ = nullptr;

TEST(AvailableFsm, StartsInIdleAndKeepsAnInterfaceChangeAsTheCause) {
    auto controller = std::make_shared<test::RecordingFsmController>();
    Fsm fsm(controller);
    EXPECT_EQ(fsm.getStateName(), "Null");
    fsm.start();
    EXPECT_EQ(fsm.getStateName(), "Idle");
    EXPECT_EQ(fsm.getTriggeringEventName(), "Default");

    fsm.setTriggeringEventName("IpInterfaceChanged");
    // An interface change is not overwritten by a later cause, so the verdict that follows still
    // names it. Only a reset lets TimerExpiry take its place.
    fsm.setTriggeringEventName("TimerExpiry");
    EXPECT_EQ(fsm.getTriggeringEventName(), "IpInterfaceChanged");
    fsm.resetTriggeringEventName();
    fsm.setTriggeringEventName("TimerExpiry");
    EXPECT_EQ(fsm.getTriggeringEventName(), "TimerExpiry");

    vyn::test::LogCapture log;
    // An event that a state has no use for leaves one debug line and changes nothing.
    fsm.processEvent(fsm.createTimerExpiryEvent(Fsm::kSchedulePollRetry));
    EXPECT_EQ(fsm.getStateName(), "Idle");
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_EQ(log.lines()[0].message, "DetectDirectConnectAvailable.Idle: Ignoring event TimerExpiry");
    EXPECT_EQ(log.lines()[0].level, VYN_LOG_LEVEL_DEBUG);

    std::ostringstream text;
    text << Fsm::Statistics();
    // The printed text is compared as a whole, so adding, renaming or reordering a counter also
    // means changing it here.
    EXPECT_EQ(text.str(),
              "CountFsmEventsCreated: 0\nCountFsmEventsProcessed: 0\nCountIdleStateEntered: 0\n"
              "CountPollingStateEntered: 0\nCountConfirmingStateEntered: 0\nCountDirectConnectAvailableNotified: 0\n"
              "CountEdgeConnectAvailableNotified: 0\nCountEdgeConnectUnavailableNotified: 0\n"
              "CountConfirmingDirectConnectivityNotified: 0\n");
}

TEST_F(AvailableFsmTest, EntryReportsTheEdgeAndRetriesOnceWhenItIsMissing) {
    startPolling();
    EXPECT_EQ(controller_->verdicts(), Strings{"edge available Default"});
    EXPECT_TRUE(advance(10s).empty()) << "no retry while the edge is visible";

    server_->setZone(zone(false, 0, false));
    // A second machine is needed because the fixture's one has already made its entry report with
    // the edge present.
    auto fresh = std::make_shared<test::RecordingFsmController>();
    Fsm fsm(fresh);
    fsm.start();
    // With both machines idle, the change starts nothing and is only remembered as the cause. The
    // entry report then carries "IpInterfaceChanged" instead of the "Default" seen above.
    fsm.bothFsmsIdle = true;
    fsm.processEvent(fsm.createIpInterfaceChangedEvent());
    DetectionParameters parameters;
    parameters.internalDomainName = "corp.test";
    parameters.externalDomainName = "example.test";
    fsm.setDetectionParameters(parameters);
    fsm.processEvent(fsm.createStartPollingEvent("StartPollingFromOutside"));
    EXPECT_EQ(fresh->verdicts(), Strings{"edge unavailable IpInterfaceChanged"}) << "the cause recorded in Idle";
    // The single retry after entry is due two seconds later.
    clock_.advance(2s);
    clock_.settle();
    EXPECT_EQ(fresh->takeTicks(), Strings{Fsm::kSchedulePollRetry});
    fsm.processEvent(fsm.createTimerExpiryEvent(Fsm::kSchedulePollRetry));
    // The first verdict must have used up the interface change; had it remained the cause,
    // TimerExpiry could not have replaced it.
    EXPECT_EQ(fresh->verdicts().back(), "edge unavailable TimerExpiry");
    clock_.advance(10s);
    clock_.settle();
    EXPECT_TRUE(fresh->takeTicks().empty()) << "the retry after entry is a single one";
    server_->setZone(zone(false, 0));
}

TEST_F(AvailableFsmTest, ConfirmsAnInternalServerWithThreeConnectsAfterAnInterfaceChange) {
    vyn::test::LoopbackAcceptor internal([](int, std::size_t) {});
    startPolling();
    // Changed only after Polling was entered, so that the internal server is first found by the
    // interface change.
    server_->setZone(zone(true, internal.port()));
    controller_->clear();
    interfaceChanged();
    EXPECT_EQ(fsm_.getStateName(), "Confirming");
    // Two connects happen without any timer, and the third follows on the confirmation tick a
    // second later, giving 3 in total. The acceptor counts on its own, hence the wait.
    EXPECT_TRUE(vyn::test::waitUntil([&] { return internal.connectionCount() == 2; }));
    EXPECT_EQ(advance(1000ms), Strings{Fsm::kScheduleConfirmTest});
    EXPECT_EQ(controller_->verdicts(), Strings{"direct available IpInterfaceChanged"});
    EXPECT_EQ(controller_->lastRecord.recordName, "_tarvo-zdv");
    EXPECT_EQ(fsm_.getStateName(), "Idle");
    EXPECT_EQ(fsm_.getTriggeringEventName(), "Default");
    EXPECT_TRUE(vyn::test::waitUntil([&] { return internal.connectionCount() == 3; }));
    // The hold timer was cancelled and the retry schedule never started.
    EXPECT_TRUE(advance(20s).empty());
    EXPECT_EQ(internal.connectionCount(), 3u);
    EXPECT_EQ(statistics().countConfirmingStateEntered, 1);
    server_->setZone(zone(false, 0));
}

TEST_F(AvailableFsmTest, AFailedConfirmationReturnsToPolling) {
    // Held by pointer so that the listener can be closed in the middle of the confirmation.
    auto internal = std::make_unique<vyn::test::LoopbackAcceptor>([](int, std::size_t) {});
    startPolling();
    server_->setZone(zone(true, internal->port()));
    interfaceChanged();
    ASSERT_EQ(fsm_.getStateName(), "Confirming");
    internal.reset();  // after the second connect
    controller_->clear();
    vyn::test::LogCapture log;
    EXPECT_EQ(advance(1000ms), Strings{Fsm::kScheduleConfirmTest});
    EXPECT_TRUE(log.contains("Direct connectivity is unavailable.  Abandoning test sequence."));
    EXPECT_EQ(fsm_.getStateName(), "Polling");
    // The abandoned confirmation sent no verdict, so the interface change is still the recorded
    // cause when Polling reports.
    EXPECT_EQ(controller_->verdicts(), Strings{"edge available IpInterfaceChanged"}) << "Polling's entry reports";
    server_->setZone(zone(false, 0));
}

TEST_F(AvailableFsmTest, HoldTimerTellsThatConfirmationIsInProgress) {
    test::ScriptedInternalTester tester;
    tester.visible = true;
    tester.record = {"_tarvo-zdv", {}};
    // A plain pointer to a local: no event that probes the internal side may be processed once the
    // test body has ended.
    controller_->internalStandIn = &tester;
    DetectionParameters slow;
    // Longer than the hold timer, which fires at 5 s; with the usual pause of one second the
    // confirmation would finish first and cancel it.
    slow.confirmingStateDelayBetweenTests = 10000;
    startPolling(slow);
    controller_->clear();
    interfaceChanged();
    ASSERT_EQ(fsm_.getStateName(), "Confirming");
    // The hold timer reports straight to the controller and is not collected as a tick, so the
    // list is empty although a verdict was sent.
    EXPECT_TRUE(advance(5000ms).empty());
    EXPECT_EQ(controller_->verdicts(), Strings{"confirming IpInterfaceChanged"});
    EXPECT_EQ(fsm_.getTriggeringEventName(), "Default");
    EXPECT_EQ(statistics().countConfirmingDirectConnectivityNotified, 1);
    EXPECT_EQ(advance(5000ms), Strings{Fsm::kScheduleConfirmTest});
    // The "confirming" verdict set the cause back to Default. A direct verdict with no cause left
    // goes out as NetworkAccessOpportunity.
    EXPECT_EQ(controller_->verdicts().back(), "direct available NetworkAccessOpportunity");
}

TEST_F(AvailableFsmTest, AStrayExpiryInConfirmingArmsTheConfirmationAgain) {
    test::ScriptedInternalTester tester;
    tester.visible = true;
    controller_->internalStandIn = &tester;
    startPolling();
    interfaceChanged();
    ASSERT_EQ(fsm_.getStateName(), "Confirming");
    // As if the controller had dropped the confirmation's expiry as equal to this poll tick.
    fsm_.processEvent(fsm_.createTimerExpiryEvent(Fsm::kSchedulePollRetry));
    // Takes away the running confirmation timer, so only the next stray expiry can bring it back.
    // If it did not, the machine would stay in Confirming with nothing to wake it.
    fsm_.cancelTestTimer();
    fsm_.processEvent(fsm_.createTimerExpiryEvent(Fsm::kSchedulePollDnsTimeout));
    EXPECT_EQ(fsm_.getStateName(), "Confirming");
    // Exactly one id: arming again leaves a single timer, not one for each stray expiry.
    EXPECT_EQ(advance(1000ms), Strings{Fsm::kScheduleConfirmTest});
    EXPECT_EQ(fsm_.getStateName(), "Idle");
}

// A network activity or a wake-up that finds the internal network while the poll-retry schedule runs: the
// schedule's 3-second ticks must not reach the confirmation, whose pause here is longer than their period.
TEST_F(AvailableFsmTest, APollRetryScheduleEndsWhenSensingLeavesPolling) {
    // The lambdas capture nothing and so convert to plain function pointers. Each run makes the
    // event on its own machine.
    const std::vector<std::pair<const char*, Fsm::FsmEvent* (*)(Fsm&)>> opportunities = {
        {"NetworkAccessOpportunity",
         [](Fsm& fsm) -> Fsm::FsmEvent* { return fsm.createNetworkAccessOpportunityEvent(); }},
        {"ApplicationWakeup", [](Fsm& fsm) -> Fsm::FsmEvent* { return fsm.createApplicationWakeupEvent(); }},
    };
    for (const auto& [name, make] : opportunities) {
        SCOPED_TRACE(name);
        auto controller = std::make_shared<test::RecordingFsmController>();
        test::ScriptedInternalTester tester;
        controller->internalStandIn = &tester;
        Fsm fsm(controller);
        fsm.start();
        DetectionParameters parameters;
        parameters.externalDomainName = "example.test";
        // Five seconds exceed the three-second poll period, so a schedule that survived the change
        // of state would tick at 3 s, before the confirmation is due.
        parameters.confirmingStateDelayBetweenTests = 5000;
        fsm.setDetectionParameters(parameters);
        fsm.processEvent(fsm.createStartPollingEvent("StartPollingFromOutside"));
        fsm.processEvent(fsm.createIpInterfaceChangedEvent());  // the edge answers: the schedule starts
        tester.visible = true;
        fsm.processEvent(make(fsm));
        ASSERT_EQ(fsm.getStateName(), "Confirming");

        Strings stray;
        // One-second steps hand over each expiry when it falls due, and the limit of 60 ends the
        // loop if the machine never reaches Idle.
        for (int second = 0; second < 60 && fsm.getStateName() != "Idle"; ++second) {
            clock_.advance(1s);
            clock_.settle();
            for (const std::string& id : controller->takeTicks()) {
                if (id != Fsm::kScheduleConfirmTest) {
                    stray.push_back(id);
                }
                fsm.processEvent(fsm.createTimerExpiryEvent(id));
            }
        }
        EXPECT_EQ(fsm.getStateName(), "Idle");
        EXPECT_EQ(controller->verdicts().back(), "direct available NetworkAccessOpportunity");
        EXPECT_EQ(stray, Strings{});
        // 360 steps of 10 s make 3600 s.
        for (int step = 0; step < 360; ++step) {
            clock_.advance(10s);
            clock_.settle();
        }
        EXPECT_EQ(controller->takeTicks(), Strings{}) << "an hour in Idle";
        // Goes further than the hour without ticks: nothing is pending for later either. The
        // fixture's own machine never left Idle here, so it adds no alarm.
        EXPECT_EQ(clock_.alarmsArmed(), 0u);
    }
}

TEST_F(AvailableFsmTest, PollsEveryThreeSecondsForSixteenAfterAChangeWhenTheEdgeAnswers) {
    server_->setZone(zone(false, 0, false));  // "no such domain" for nothing: the edge record is simply absent
    startPolling();
    // Uses up the retry that follows entry, so that it is not counted among the ticks below.
    advance(2s);  // the retry after entry
    interfaceChanged();
    int ticks = 0;
    // Ten steps cover 30 s. At 15 s the 16 are not yet over, so a tick at 18 s still follows; the
    // four steps after it must stay silent.
    for (int i = 0; i < 10; ++i) {
        ticks += static_cast<int>(advance(3s).size());
    }
    EXPECT_EQ(ticks, 6) << "3, 6, ... 18 s: the sensing at 18 s finds 16 s passed and ends the schedule";
    server_->setZone(zone(false, 0));
}

TEST_F(AvailableFsmTest, AllInterfacesDownInConfirmingReportsAndPollsAgain) {
    test::ScriptedInternalTester tester;
    tester.visible = true;
    controller_->internalStandIn = &tester;
    startPolling();
    interfaceChanged();
    ASSERT_EQ(fsm_.getStateName(), "Confirming");
    controller_->clear();
    // The loss is reported at once, then Polling is entered and reports the edge, which the name
    // server still serves. Entry does not probe the internal side: the tester is still visible,
    // yet the machine stays in Polling.
    fsm_.processEvent(fsm_.createAllIpInterfaceDownEvent());
    EXPECT_EQ(controller_->verdicts(),
              (Strings{"edge unavailable AllIpInterfaceDown", "edge available IpInterfaceChanged"}));
    EXPECT_EQ(fsm_.getStateName(), "Polling");
    EXPECT_TRUE(advance(20s).empty()) << "no test timer, hold timer or schedule survives";
}

TEST(AvailableFsmBackOff, ATimedOutEdgeQueryBacksOffThroughTheWholeTable) {
    vyn::test::SilentNameServer silent;
    // The resolver runs on real time, not on the test clock. These options limit a query that gets
    // no answer to one attempt of about a second.
    vyn::test::DnsSandbox sandbox(silent.address(), silent.port(), "options timeout:1 attempts:1\n");
    TestClock clock;
    auto controller = std::make_shared<test::RecordingFsmController>();
    // Keeps the internal probe away from DNS, so that only the edge query times out.
    test::ScriptedInternalTester tester;  // not visible
    controller->internalStandIn = &tester;
    Fsm fsm(controller);
    fsm.start();
    DetectionParameters parameters;
    parameters.externalDomainName = "example.test";
    fsm.setDetectionParameters(parameters);
    fsm.processEvent(fsm.createStartPollingEvent("StartPollingFromOutside"));
    // Handles the retry after entry first, so that the loop below sees nothing but the back-off
    // schedule, whose id it asserts.
    clock.advance(2s);
    clock.settle();
    for (const auto& id : controller->takeTicks()) {
        fsm.processEvent(fsm.createTimerExpiryEvent(id));
    }
    fsm.processEvent(fsm.createIpInterfaceChangedEvent());

    std::vector<long> pauses;
    auto last = Clock::steadyNow();
    // Asks for a seventh pause although six are expected. After the longest one, 1200 s, an hour
    // without a tick shows that the table has ended and does not start over.
    while (pauses.size() < 7 && Clock::steadyNow() - last < 3600s) {
        clock.advance(1s);
        clock.settle();
        for (const auto& id : controller->takeTicks()) {
            ASSERT_EQ(id, Fsm::kSchedulePollDnsTimeout);
            pauses.push_back(std::chrono::duration_cast<std::chrono::seconds>(Clock::steadyNow() - last).count());
            last = Clock::steadyNow();
            fsm.processEvent(fsm.createTimerExpiryEvent(id));
            if (pauses.size() == 2) {
                // Sent after the pauses of 10 and 30 s: the next must be 120, whereas a restarted
                // table would give 10 again.
                fsm.processEvent(fsm.createIpInterfaceChangedEvent());  // a second time-out does not restart it
            }
        }
    }
    EXPECT_EQ(pauses, (std::vector<long>{10, 30, 120, 300, 600, 1200}));
}

}  // namespace
}  // namespace vyn::edge
