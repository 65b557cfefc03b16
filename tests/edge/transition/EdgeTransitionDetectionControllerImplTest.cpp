/*
 * Drives the real controller with its serving thread and checks the verdicts its observers hear. A
 * local DNS server says whether the internal record exists, a scripted network supplies addresses
 * and change notices, and scripted or blocking testers replace the internal probe where timing
 * matters. Tests enqueue events, wait until the thread has handled them, then compare verdicts,
 * machine states and counters. Because work happens on other threads, the zone or tester has to be
 * set before the event that will look at it. Time-dependent tests move a TestClock instead of
 * sleeping, and the last tests cover the controller's own start, stop and destruction.
 */
#include "edge/transition/EdgeTransitionDetectionControllerImpl.h"

#include <functional>

#include <gtest/gtest.h>

#include "edge/fsm/RecordingFsmController.h"
#include "edge/sensing/NetworkSensors.h"
#include "edge/transition/TransitionTestSupport.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"
#include "support/Loopback.h"
#include "support/ThreadActivity.h"
#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"

namespace vyn::edge {
namespace {

using Impl = EdgeTransitionDetectionControllerImpl;
using Strings = std::vector<std::string>;

// The internal record is what tells inside from outside; the two edge records and the addresses
// are present either way. internalPort matters to a test that lets the controller connect to the
// internal server.
vyn::test::DnsZone zone(bool inside, int internalPort = 0) {
    vyn::test::DnsZone zone;
    if (inside) {
        zone.services.push_back({"_tarvo-zdv._tcp.corp.test", "127.0.0.1", static_cast<unsigned>(internalPort), 10, 0});
    }
    zone.services.push_back({"_movra-edge._tls.example.test", "edge1.example.test", 443, 20, 0});
    zone.services.push_back({"_movra-edge._tls.example.test", "edge2.example.test", 443, 10, 0});
    zone.addresses = {{"corp.test", "192.0.2.10"}, {"example.test", "192.0.2.20"}};
    return zone;
}

// Both domains match the names in zone(), and the sensor looks for the very record that zone(true)
// has and zone(false) lacks, so swapping the zone moves the machine in or out of the enterprise
// network.
DetectionParameters parameters() {
    DetectionParameters p;
    p.internalDomainName = "corp.test";
    p.externalDomainName = "example.test";
    p.enterpriseNetworkSensor =
        std::make_shared<EnterpriseNetworkSensor>(EnterpriseNetworkSensorStrategy::FindTarvoZdvRecord, "corp.test");
    return p;
}

// One DNS server serves the whole suite, while controller, sandbox, network and observer are new
// for each test. A test may change the zone freely, as TearDown puts zone(true) back for the next
// one.
class ControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new vyn::test::Dnsmasq(zone(true)); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        // Registered before start so that no verdict can come before someone listens.
        controller_->registerInternalConnectivityObserver(observer_);
        controller_->start();
    }
    void TearDown() override {
        // Stops the controller first, so that it does not react to the zone being restored.
        controller_->stop();
        server_->setZone(zone(true));
    }
    /// An event that only logs, and tells when the controller has disposed of it.
    class Sentinel : public EdgeTransitionDetectionController::ControllerEvent {
    public:
        // The label is spelled the way the controller knows it. The usual spelling,
        // LogDiagnostics, is discarded as unrecognized, as a test below shows.
        explicit Sentinel(std::atomic<bool>& done) : ControllerEvent("LogDiagnositics"), done_(done) {}
        // The controller owns an enqueued event and deletes it when finished with it, so the
        // destructor marks the moment of disposal.
        ~Sentinel() override { done_ = true; }

    private:
        std::atomic<bool>& done_;
    };

    /// Waits until the serving thread has handled everything queued so far.
    void drain() {
        // The sentinel goes in last and the queue is served in order, so its end means that
        // everything before it is handled. Events that this handling itself enqueues land behind
        // the sentinel and are not waited for.
        std::atomic<bool> done{false};
        controller_->enqueue(new Sentinel(done));
        ASSERT_TRUE(vyn::test::waitUntil([&] { return done.load(); }));
    }
    // Accepts more than n verdicts. Tests that need an exact number drain afterwards and compare
    // the whole list.
    bool waitForVerdicts(std::size_t n) {
        return vyn::test::waitUntil([&] { return observer_->count() >= n; });
    }

    static vyn::test::Dnsmasq* server_;
    vyn::test::DnsSandbox sandbox_{server_->address(), server_->port()};
    // Declared ahead of controller_ and so destroyed after it: the controller's monitor has to be
    // gone before the scripted network it listens to.
    test::ScriptedNetwork network_;
    std::shared_ptr<Impl> controller_ = Impl::build();
    std::shared_ptr<test::RecordingObserver> observer_ = std::make_shared<test::RecordingObserver>();
};

vyn::test::Dnsmasq* ControllerTest::server_ = nullptr;

TEST_F(ControllerTest, InsideALostRecordAndAnInterfaceChangeGiveOneVerdictWithTheEdge) {
    controller_->enqueue(controller_->createStartMonitoringFromInsideEvent(parameters()));
    drain();
    EXPECT_EQ(controller_->getDetectDirectConnectUnavailableFsmState(), "Monitoring");
    // The record and the address change before the notice is fired, so the probe that the notice
    // sets off already sees the new surroundings.
    server_->setZone(zone(false));
    network_.setAddresses({"192.0.2.6"});
    network_.fireChange();
    ASSERT_TRUE(waitForVerdicts(1));
    // One verdict has arrived; draining gives a wrong second one time to show up, and comparing
    // the full list would then catch it.
    drain();
    EXPECT_EQ(observer_->verdicts(), Strings{"internal unavailable, edge available IpInterfaceChanged"});
    EXPECT_EQ(controller_->getDetectDirectConnectUnavailableFsmState(), "Idle");
    EXPECT_TRUE(controller_->isIpAddressChanged());
}

TEST_F(ControllerTest, OutsideTheInternalServerIsConfirmedByThreeConnects) {
    server_->setZone(zone(false));
    controller_->enqueue(controller_->createStartPollingFromOutsideEvent(parameters()));
    ASSERT_TRUE(waitForVerdicts(1));
    // Default is the reason given when polling starts, before any event has given a more specific
    // one.
    EXPECT_EQ(observer_->verdicts(), Strings{"edge available Default"});

    // The handler does nothing, as a mere connection is what the confirmation needs. The zone
    // below hands out this listener's port.
    vyn::test::LoopbackAcceptor internal([](int, std::size_t) {});
    server_->setZone(zone(true, internal.port()));
    auto* changed = controller_->createIpInterfaceChangedEvent();
    controller_->enqueue(changed);
    ASSERT_TRUE(waitForVerdicts(2));
    EXPECT_EQ(observer_->verdicts().back(), "internal available IpInterfaceChanged _tarvo-zdv");
    // The listener counts a connection once it accepts it, which may come after the probe that made it returned.
    EXPECT_TRUE(vyn::test::waitUntil([&] { return internal.connectionCount() >= 3; }));
    // The wait above settles for three or more connections; after the drain the count must be
    // exactly three, which rules out a fourth probe.
    drain();
    EXPECT_EQ(internal.connectionCount(), 3u);
    EXPECT_EQ(controller_->getDetectDirectConnectAvailableFsmState(), "Idle");
}

// Network activity that finds the internal network while the poll-retry schedule of an interface change runs. The
// pause between confirmation tests is longer than the schedule's period, so any tick of the schedule that reached
// the confirmation would put it off for good.
TEST_F(ControllerTest, AConfirmationDuringTheRetryScheduleEndsItAndLeavesTheServingThreadAsleep) {
    server_->setZone(zone(false));
    TestClock clock;
    test::ScriptedInternalTester tester;
    tester.record = {"_tarvo-zdv", {}};
    // The controller is given a bare pointer to a local object, so the tester is taken out again
    // with nullptr before the test body ends. The same goes for the other tests that install one.
    controller_->setMockInternalNetworkVisibilityTester(&tester);
    DetectionParameters slow = parameters();
    slow.confirmingStateDelayBetweenTests = 5000;
    controller_->enqueue(controller_->createStartPollingFromOutsideEvent(slow));
    controller_->enqueue(controller_->createIpInterfaceChangedEvent());
    // The two verdicts belong to the start of polling and to the interface change. Only then does
    // the tester turn visible, so it is the network activity that finds the internal network.
    ASSERT_TRUE(waitForVerdicts(2));
    drain();
    tester.visible = true;
    controller_->enqueue(controller_->createNetworkActivityEvent());
    drain();
    ASSERT_EQ(controller_->getDetectDirectConnectAvailableFsmState(), "Confirming");

    // Goes in steps of one second, letting timers fire and the thread handle their events before
    // the next step. A single jump could not show ticks of the schedule falling between
    // confirmation tests. The bound of 60 steps keeps a confirmation that is put off forever from
    // hanging the test.
    for (int second = 0; second < 60 && controller_->getDetectDirectConnectAvailableFsmState() != "Idle"; ++second) {
        clock.advance(std::chrono::seconds(1));
        clock.settle();
        drain();
    }
    EXPECT_EQ(controller_->getDetectDirectConnectAvailableFsmState(), "Idle");
    // The reason is still the network activity that began the confirmation, not the earlier
    // interface change or a timer.
    EXPECT_EQ(observer_->verdicts().back(), "internal available NetworkAccessOpportunity _tarvo-zdv");
    EXPECT_EQ(clock.alarmsArmed(), 0u);

    const int enqueued = controller_->getCountEventsEnqueued();
    const auto servingThread = [](const std::string& name) { return name == "Edge Tran Ctrl"; };
    const auto before = vyn::test::ThreadActivity::take(servingThread);
    // 360 steps of 10 seconds make one hour. There is no drain in this loop: a sentinel would
    // itself wake the serving thread and raise the enqueued count compared below.
    for (int step = 0; step < 360; ++step) {
        clock.advance(std::chrono::seconds(10));
        clock.settle();
    }
    EXPECT_EQ(vyn::test::ThreadActivity::woken(before, vyn::test::ThreadActivity::take(servingThread)), "")
        << "an hour at rest";
    EXPECT_EQ(controller_->getCountEventsEnqueued(), enqueued);
    controller_->setMockInternalNetworkVisibilityTester(nullptr);
}

// A reset replaces machines that hold timers while the serving thread rests: each of those timers ends with the
// reset, before any tick of it, and an hour later nothing has woken the serving thread.
TEST_F(ControllerTest, AResetEndsTheTimersOfTheMachinesItReplaces) {
    TestClock clock;
    test::ScriptedInternalTester tester;
    tester.record = {"_tarvo-zdv", {}};
    DetectionParameters slow = parameters();
    slow.confirmingStateDelayBetweenTests = 60000;
    const struct {
        const char* name;
        std::function<void()> arm;
    } cases[] = {
        {"the retry schedule of an interface change outside",
         [&] {
             controller_->enqueue(controller_->createStartPollingFromOutsideEvent(parameters()));
             controller_->enqueue(controller_->createIpInterfaceChangedEvent());
         }},
        {"the hold timer and the next test of a confirmation",
         [&] {
             controller_->enqueue(controller_->createStartPollingFromOutsideEvent(slow));
             // Lets polling start while the tester still sees nothing, so that the interface
             // change, and not the start, leads into the confirmation.
             drain();
             tester.visible = true;
             controller_->enqueue(controller_->createIpInterfaceChangedEvent());
         }},
        {"a sensing put off inside while the stack is not ready",
         [&] {
             // Visible from the outset, so monitoring starts inside; the hint that follows puts
             // the sensing off and leaves a timer behind.
             tester.visible = true;
             controller_->enqueue(controller_->createStartMonitoringFromInsideEvent(parameters()));
             controller_->enqueue(controller_->createHintNetworkStackNotReadyEvent());
         }},
    };
    server_->setZone(zone(false));
    controller_->setMockInternalNetworkVisibilityTester(&tester);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, before the tester is made blind again, so each case
        // arms its timers on fresh machines.
        controller_->reset();
        tester.visible = false;
        c.arm();
        // Timers are armed by the serving thread while it handles the events, so they can be
        // counted only after a drain.
        drain();
        // Without an armed alarm here, the zero after the reset would prove nothing.
        ASSERT_GT(clock.alarmsArmed(), 0u);
        // No drain follows: the timers have to be gone by the time reset returns, not at some
        // later event.
        controller_->reset();
        EXPECT_EQ(clock.alarmsArmed(), 0u) << "a timer of a replaced machine";

        // Captures from debug level up and opens after the reset, so the lines it holds come from
        // the hour at rest alone.
        vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
        const int enqueued = controller_->getCountEventsEnqueued();
        const auto servingThread = [](const std::string& name) { return name == "Edge Tran Ctrl"; };
        const auto before = vyn::test::ThreadActivity::take(servingThread);
        for (int step = 0; step < 360; ++step) {
            clock.advance(std::chrono::seconds(10));
            clock.settle();
        }
        EXPECT_EQ(vyn::test::ThreadActivity::woken(before, vyn::test::ThreadActivity::take(servingThread)), "")
            << "an hour at rest";
        EXPECT_EQ(controller_->getCountEventsEnqueued(), enqueued);
        EXPECT_FALSE(log.contains("of a replaced state machine")) << "a tick of a replaced machine";
    }
    controller_->setMockInternalNetworkVisibilityTester(nullptr);
}

/// Resets the controller from inside the verdict `resetOn`.
class ResettingObserver : public test::RecordingObserver {
public:
    // Weak, because the controller is given shared ownership of its observers; a strong pointer
    // back could keep both alive for good.
    std::weak_ptr<Impl> controller;
    std::string resetOn;
    std::atomic<int> resets{0};

protected:
    void add(std::string line) override {
        // Compared before the next line moves the text away. The verdict is recorded first, so it
        // is in the list even though the reset follows at once.
        const bool reset = line == resetOn;
        RecordingObserver::add(std::move(line));
        if (const auto owner = controller.lock(); reset && owner) {
            owner->reset();
            // Counted after reset has returned, so a test that sees 1 knows that the reset did not
            // deadlock inside the callback.
            ++resets;
        }
    }
};

// The hold timer reports on its own thread; an observer that resets there ends the machine that armed the timer, and
// the timer with it, inside the timer's own callback.
TEST_F(ControllerTest, AnObserverMayResetFromTheHoldTimersReport) {
    server_->setZone(zone(false));
    TestClock clock;
    test::ScriptedInternalTester tester;
    tester.record = {"_tarvo-zdv", {}};
    controller_->setMockInternalNetworkVisibilityTester(&tester);
    // Both fields are filled in before registration, as from then on another thread may read them.
    auto resetting = std::make_shared<ResettingObserver>();
    resetting->controller = controller_;
    resetting->resetOn = "confirming IpInterfaceChanged";
    controller_->registerInternalConnectivityObserver(resetting);
    DetectionParameters slow = parameters();
    // Puts the next confirmation test far beyond the five seconds advanced below, so the hold
    // timer is the first to fire.
    slow.confirmingStateDelayBetweenTests = 60000;
    controller_->enqueue(controller_->createStartPollingFromOutsideEvent(slow));
    drain();
    tester.visible = true;
    controller_->enqueue(controller_->createIpInterfaceChangedEvent());
    drain();
    ASSERT_EQ(controller_->getDetectDirectConnectAvailableFsmState(), "Confirming");

    clock.advance(std::chrono::seconds(5));
    clock.settle();
    ASSERT_TRUE(vyn::test::waitUntil([&] { return resetting->resets.load() == 1; }));
    // Needs no drain: the reset has already put a fresh machine in place of the confirming one.
    EXPECT_EQ(controller_->getDetectDirectConnectAvailableFsmState(), "Idle");
    EXPECT_EQ(clock.alarmsArmed(), 0u) << "the confirmation's next test ended with its machine";
    controller_->setMockInternalNetworkVisibilityTester(nullptr);
}

TEST_F(ControllerTest, DropsAnEventEqualToTheLastOneWaiting) {
    test::BlockingInternalTester tester;
    controller_->setMockInternalNetworkVisibilityTester(&tester);
    controller_->enqueue(controller_->createStartMonitoringFromInsideEvent(parameters()));
    controller_->enqueue(controller_->createIpInterfaceChangedEvent());
    // Once the probe is entered, the first interface change has left the queue and the serving
    // thread is stuck, so what is enqueued from here on stays put and can be compared.
    tester.waitUntilEntered();

    vyn::test::LogCapture log;
    auto* first = controller_->createIpInterfaceChangedEvent();
    // The next change has a different delay and is still dropped as equal. The two timer events
    // below differ in their timer names and also count as the same.
    first->delay = 300;
    controller_->enqueue(first);
    controller_->enqueue(controller_->createIpInterfaceChangedEvent());
    controller_->enqueue(controller_->createTimerExpiryEvent("SchedulePollRetry"));
    controller_->enqueue(controller_->createTimerExpiryEvent("ScheduleConfirmTest"));
    EXPECT_TRUE(log.contains("As event IpInterfaceChanged is same as last event in queue, discard it"));
    EXPECT_TRUE(log.contains("As event TimerExpiry is same as last event in queue, discard it"));
    // Dropped events are not counted: start, first change, delayed change and one timer event make
    // 4 of the 6 offered. Two have been dequeued, the start and the change whose probe is blocked.
    EXPECT_EQ(controller_->getCountEventsEnqueued(), 4);
    EXPECT_EQ(controller_->getCountEventsDequeued(), 2) << "the serving thread is still busy with the first change";
    // Has to come before the drain, as the blocked thread would never reach the sentinel.
    tester.release();
    drain();
    controller_->setMockInternalNetworkVisibilityTester(nullptr);
}

TEST_F(ControllerTest, BrokenEventsAreLoggedAndTheServingThreadGoesOn) {
    vyn::test::LogCapture log;
    // A base-class event under a label that stands for a derived type: the controller's cast
    // fails, is logged, and the thread carries on with the next event.
    controller_->enqueue(new EdgeTransitionDetectionController::ControllerEvent("TimerExpiry"));
    controller_->enqueue(new EdgeTransitionDetectionController::ControllerEvent("LogDiagnositics"));
    controller_->enqueue(new EdgeTransitionDetectionController::ControllerEvent("LogDiagnostics"));
    controller_->enqueue(new EdgeTransitionDetectionController::ControllerEvent("NetworkActivity"));
    drain();
    EXPECT_TRUE(log.contains("Downcast error on mis-labelled ControllerEvent.")) << log.text();
    EXPECT_TRUE(log.contains("Discarding unrecognized event with label: LogDiagnostics"));
    EXPECT_TRUE(
        log.contains("EdgeTransitionDetectionController processing Event NetworkActivity with DDCAFsm in "
                     "state Idle and DDCUFsm in state Idle"));
    DetectDirectConnectAvailableFsm::Statistics statistics;
    controller_->getDetectDirectConnectAvailableFsmStatistics(statistics);
    // Just one of the four events got as far as the machine. NetworkActivity has no data of its
    // own, so the bare base class is enough for it.
    EXPECT_EQ(statistics.countFsmEventsProcessed, 1) << "the bare NetworkActivity reached the machine";
}

TEST_F(ControllerTest, ThinClientRecordsAnswerWithoutProbingUntilReset) {
    ServiceRecord internal{"_tarvo-zdv", {{"zdv1.corp.test", 8443}}};
    // No start event with parameters is sent, yet the activity below gets a verdict: the answer
    // comes from these records. The hint has no meaning in this mode and is logged as unhandled.
    controller_->setServiceRecordsFromThinClient(internal, {});
    vyn::test::LogCapture log;
    controller_->enqueue(controller_->createNetworkActivityEvent());
    controller_->enqueue(controller_->createHintNetworkStackNotReadyEvent());
    ASSERT_TRUE(waitForVerdicts(1));
    drain();
    EXPECT_EQ(observer_->verdicts(), Strings{"internal available NetworkAccessOpportunity _tarvo-zdv"});
    EXPECT_TRUE(log.contains("Unhandled Event: HintNetworkStackNotReady"));

    // Empty records do not switch the mode off. The controller goes on answering from them and has
    // nothing to say until reset brings back the probing machines.
    controller_->setServiceRecordsFromThinClient({}, {});
    controller_->enqueue(controller_->createIpInterfaceChangedEvent());
    drain();
    EXPECT_EQ(observer_->count(), 1u) << "no records, no verdict";

    controller_->reset();
    controller_->enqueue(controller_->createStartPollingFromOutsideEvent(parameters()));
    ASSERT_TRUE(waitForVerdicts(2));
    EXPECT_EQ(observer_->verdicts().back(), "edge available Default") << "the fresh machines answer again";
}

TEST_F(ControllerTest, AResetDuringABlockedProbeDropsTheOldMachinesVerdict) {
    test::BlockingInternalTester tester;
    controller_->setMockInternalNetworkVisibilityTester(&tester);
    controller_->enqueue(controller_->createStartMonitoringFromInsideEvent(parameters()));
    controller_->enqueue(controller_->createIpInterfaceChangedEvent());
    tester.waitUntilEntered();
    controller_->reset();  // must not wait for the serving thread
    // The new machine is visible at once, although the serving thread is still inside the old
    // one's probe.
    EXPECT_EQ(controller_->getDetectDirectConnectUnavailableFsmState(), "Idle");
    tester.release();
    drain();
    controller_->setMockInternalNetworkVisibilityTester(nullptr);
    // The streamed message is evaluated only on failure, that is when there is at least one
    // verdict, so front() never runs on an empty list.
    EXPECT_TRUE(observer_->verdicts().empty()) << observer_->verdicts().front();

    controller_->stop();
    // Reset also revives a stopped controller: with no further start(), the event enqueued after
    // the last reset is served and gives a verdict.
    controller_->reset();
    controller_->stop();
    controller_->reset();
    controller_->enqueue(controller_->createStartPollingFromOutsideEvent(parameters()));
    EXPECT_TRUE(waitForVerdicts(1));
}

/// Lets go of the controller's last owner from inside a verdict.
class ReleasingObserver : public test::RecordingObserver {
public:
    // Forms a cycle with the controller, which is given shared ownership of this observer, until
    // add breaks it. The test holds its own pointer to the observer, so the object outlives the
    // controller and may still set released afterwards.
    std::shared_ptr<Impl> owner;
    std::string releaseOn;
    std::atomic<bool> released{false};

protected:
    void add(std::string line) override {
        const bool release = line == releaseOn;
        RecordingObserver::add(std::move(line));
        if (release) {
            owner.reset();
            released = true;
        }
    }
};

TEST(ControllerLifetime, TheLastOwnerMayLetGoInsideAVerdict) {
    vyn::test::Dnsmasq server(zone(false));
    vyn::test::DnsSandbox sandbox(server.address(), server.port());
    test::ScriptedNetwork network;
    // The first round lets go on the serving thread, the second on the hold timer's thread, so the
    // controller has to cope with being destroyed from either.
    for (bool onHoldTimer : {false, true}) {
        auto observer = std::make_shared<ReleasingObserver>();
        test::BlockingInternalTester tester;
        tester.release();
        DetectionParameters slow = parameters();
        slow.confirmingStateDelayBetweenTests = 60000;  // so that the hold timer speaks first
        {
            // The local pointer ends with the inner block and leaves observer->owner as the owner
            // that the verdict releases.
            auto controller = Impl::build();
            controller->registerInternalConnectivityObserver(observer);
            controller->start();
            controller->enqueue(controller->createStartPollingFromOutsideEvent(slow));
            // With the first verdict recorded, add has finished reading releaseOn, so the fields
            // can be set from this thread before the next event is sent.
            ASSERT_TRUE(vyn::test::waitUntil([&] { return observer->count() == 1; }));
            observer->releaseOn = onHoldTimer ? "confirming IpInterfaceChanged" : "edge unavailable AllIpInterfaceDown";
            observer->owner = controller;
            if (onHoldTimer) {
                controller->setMockInternalNetworkVisibilityTester(&tester);
                controller->enqueue(controller->createIpInterfaceChangedEvent());
            } else {
                controller->enqueue(controller->createAllIpInterfaceDownEvent());
            }
        }
        // No TestClock here, so the hold timer runs in real time and the wait is given more room.
        ASSERT_TRUE(vyn::test::waitUntil([&] { return observer->released.load(); }, std::chrono::seconds(30)));
        EXPECT_EQ(observer->verdicts().back(), observer->releaseOn);
        // The controller ends after the verdict, and its monitor must be gone before the scripted network goes.
        ASSERT_TRUE(vyn::test::waitUntil([&] { return network.liveSources() == 0; }));
    }
}

TEST(ControllerLifetime, NoMonitorBeforeStartAndAChangedAddressAfter) {
    test::ScriptedNetwork network;
    auto controller = Impl::build();
    EXPECT_FALSE(controller->isIpAddressChanged());
    // Null means that no machine exists yet; the machines' Idle state is seen after start.
    EXPECT_EQ(controller->getDetectDirectConnectAvailableFsmState(), "Null");
    controller->start();
    // The first start counts the present addresses as a change, though the network has reported
    // none.
    EXPECT_TRUE(controller->isIpAddressChanged());
    vyn::test::LogCapture log;
    controller->stop();
    controller->stop();
    int stops = 0;
    for (const auto& line : log.lines()) {
        // Adds 1 for each matching line. The second stop logs the same line again, so stopping
        // twice is allowed and gives 2.
        stops += line.message == "Stopping EdgeTransitionDetectionController.";
    }
    EXPECT_EQ(stops, 2);
}

}  // namespace
}  // namespace vyn::edge
