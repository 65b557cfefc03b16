/*
 * Runs every walk in two tables against every event listed for its machine, and checks that no
 * timer outlives the state that armed it. A test parameter is an index into a table; the walk
 * found there leads a new machine into a state, one event is handed over, and the machine is
 * brought back to Idle. Ticks travel from the timers through the recording controller's queue to
 * the machine's deliver(). The verdict on rest comes from two sides: the clock's count of armed
 * alarms, and an hour of moved time in which nothing may be queued or announced.
 */
#include "edge/fsm/StateTimer.h"

#include <functional>

#include <gtest/gtest.h>

#include "edge/fsm/DetectDirectConnectAvailableFsm.h"
#include "edge/fsm/DetectDirectConnectUnavailableFsm.h"
#include "edge/fsm/RecordingFsmController.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/clock/TestClock.h"

namespace vyn::edge {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Each machine is walked into each of its states, in every way that leaves a timer of that state armed, and given
// each of its events there; it is then led back to Idle by its ordinary road. At rest it must hold no alarm, and an
// hour must pass without a tick reaching its serving thread.

/// "example.test" has an edge record, "noedge.test" none; the internal network is the stand-in tester's.
vyn::test::DnsZone zone() {
    // There is no internal service record here because the scripted tester answers for the
    // internal network.
    vyn::test::DnsZone zone;
    zone.services = {{"_movra-edge._tls.example.test", "edge1.example.test", 443, 10, 5}};
    zone.addresses = {{"example.test", "192.0.2.20"}, {"noedge.test", "192.0.2.30"}};
    return zone;
}

class PassingDirectTester : public NetworkTester {
public:
    bool test() override { return passes; }
    // Left true, it lets the direct side of a confirmation succeed, so the machine can get from
    // Confirming to Idle.
    bool passes = true;
};

/// A name server shared by the suite, and a resolver that gives up on a silent one after a second. The parameter
/// picks the walk.
class DetectionFsmAtRest : public ::testing::TestWithParam<std::size_t> {
public:
    static void SetUpTestSuite() { server_ = new vyn::test::Dnsmasq(zone()); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    /// Moves time on by `by`, a second at a time, handing each tick to `deliver` as the serving thread would.
    void advance(std::chrono::seconds by, test::RecordingFsmController& controller,
                 const std::function<void(const std::string&)>& deliver) {
        for (auto passed = 0s; passed < by; ++passed) {
            // Small steps let a timer armed by a delivered tick expire within the same call, and
            // give the machine each tick within a second of its time instead of all of them at the
            // end.
            clock_.advance(1s);
            clock_.settle();
            // The batch is taken before it is delivered; a tick queued during delivery waits for
            // the next round.
            for (const std::string& tick : controller.takeTicks()) {
                deliver(tick);
            }
        }
    }

    /// Runs `act` while the name server answers nothing, so that the edge query times out.
    void withoutAnswers(const std::function<void()>& act) {
        // The server is shared by the whole suite, so it is thawed before the walk goes on;
        // otherwise later look-ups would time out too.
        server_->freeze();
        act();
        server_->thaw();
    }

    /// What an hour at rest brings: the ticks queued and the verdicts told, none of either when resting.
    Strings anHourAtRest(test::RecordingFsmController& controller) {
        // verdicts() keeps the whole history, so the number told so far marks where the new ones
        // begin.
        const std::size_t told = controller.verdicts().size();
        // 360 steps of 10 s make 3600 s. Ticks are left undelivered, so a forgotten timer shows up
        // in the result by its id.
        for (int step = 0; step < 360; ++step) {
            clock_.advance(10s);
            clock_.settle();
        }
        Strings woken = controller.takeTicks();
        const Strings verdicts = controller.verdicts();
        // Ticks and new verdicts go into one list, so a failed comparison with an empty list
        // prints what woke the machine.
        woken.insert(woken.end(), verdicts.begin() + static_cast<std::ptrdiff_t>(told), verdicts.end());
        return woken;
    }

protected:
    static vyn::test::Dnsmasq* server_;
    vyn::test::DnsSandbox sandbox_{server_->address(), server_->port(), "options timeout:1 attempts:1\n"};
    TestClock clock_;
};

vyn::test::Dnsmasq* DetectionFsmAtRest::server_ = nullptr;

/// One machine under test, with its controller and stand-in testers.
struct Available {
    using Fsm = DetectDirectConnectAvailableFsm;

    Available() {
        controller->internalStandIn = &internal;
        controller->directStandIn = &direct;
        fsm.start();
    }
    void handle(Fsm::FsmEvent* event) { fsm.processEvent(event); }
    void deliver(const std::string& timerId) { handle(fsm.createTimerExpiryEvent(timerId)); }
    void startPolling(const std::string& externalDomain) {
        DetectionParameters parameters;
        parameters.externalDomainName = externalDomain;
        // In milliseconds; the walk that ends in a confirmation advances by the same 2 s.
        parameters.confirmingStateDelayBetweenTests = 2000;
        fsm.setDetectionParameters(parameters);
        handle(fsm.createStartPollingEvent("StartPollingFromOutside"));
    }

    std::shared_ptr<test::RecordingFsmController> controller = std::make_shared<test::RecordingFsmController>();
    test::ScriptedInternalTester internal;
    PassingDirectTester direct;
    // Declared last so that it is destroyed first, before the testers its controller points to.
    Fsm fsm{controller};
};

struct Unavailable {
    using Fsm = DetectDirectConnectUnavailableFsm;

    Unavailable() {
        controller->internalStandIn = &internal;
        fsm.start();
        DetectionParameters parameters;
        // No internal domain is needed, as the scripted tester answers in its place. The external
        // one has an edge record, so the edge query made once the internal network is gone finds
        // something.
        parameters.externalDomainName = "example.test";
        fsm.setDetectionParameters(parameters);
    }
    void handle(Fsm::FsmEvent* event) { fsm.processEvent(event); }
    void deliver(const std::string& label) {
        // This machine queues a single kind of tick, so any other label is a failure.
        ASSERT_EQ(label, "DelayedSensingTimerExpiry");
        handle(fsm.createDelayedSensingTimerExpiryEvent());
    }

    std::shared_ptr<test::RecordingFsmController> controller = std::make_shared<test::RecordingFsmController>();
    test::ScriptedInternalTester internal;
    Fsm fsm{controller};
};

/// A way into a state; `name` names the test.
template <class Machine>
struct Walk {
    const char* name;
    // When true, the test insists on an armed alarm after the walk; without that, a walk that
    // armed nothing would pass while proving nothing. When false, nothing is checked at that
    // point.
    bool leavesATimer;
    // Gets the fixture as well, for walks that must move time or silence the name server.
    std::function<void(Machine&, DetectionFsmAtRest&)> lead;
};
template <class Machine>
struct Event {
    const char* name;
    // A factory and not a finished event, because each event is created by the very machine that
    // will process it.
    std::function<typename Machine::Fsm::FsmEvent*(typename Machine::Fsm&)> make;
};

// The test count, the test names and the look-up by index all read this one list, so an index
// means the same walk in each of them. It is built once, on the first call.
const std::vector<Walk<Available>>& availableWalks() {
    static const std::vector<Walk<Available>> walks = {
        {"IdleAfterStart", false, [](Available&, DetectionFsmAtRest&) {}},
        {"PollingRetryingAfterAnEntryThatFoundNoEdge", true,
         [](Available& m, DetectionFsmAtRest&) { m.startPolling("noedge.test"); }},
        {"PollingOnTheRetryScheduleOfAnInterfaceChange", true,
         [](Available& m, DetectionFsmAtRest&) {
             // Entry finds the edge for this domain, so the timer left armed comes from the
             // interface change.
             m.startPolling("example.test");
             m.handle(m.fsm.createIpInterfaceChangedEvent());
         }},
        {"PollingBackingOffAfterAnEdgeQueryTimedOut", true,
         [](Available& m, DetectionFsmAtRest& test) {
             m.startPolling("example.test");
             // Only the query caused by the interface change goes unanswered; the entry into
             // Polling had its answer before the freeze.
             test.withoutAnswers([&] { m.handle(m.fsm.createIpInterfaceChangedEvent()); });
         }},
        {"ConfirmingAfterAnInterfaceChangeWithTheHoldTimer", true,
         [](Available& m, DetectionFsmAtRest&) {
             m.startPolling("example.test");
             // Set only after polling has begun, so that the interface change, and not the entry,
             // is what finds the internal network.
             m.internal.visible = true;
             m.handle(m.fsm.createIpInterfaceChangedEvent());
         }},
        {"ConfirmingAfterAnOpportunityDuringTheRetrySchedule", true,
         [](Available& m, DetectionFsmAtRest&) {
             m.startPolling("example.test");
             // This first change starts the retry schedule while the network is still invisible.
             // The opportunity then leaves Polling with that timer pending, and it must not follow
             // the machine into Confirming.
             m.handle(m.fsm.createIpInterfaceChangedEvent());
             m.internal.visible = true;
             m.handle(m.fsm.createNetworkAccessOpportunityEvent());
         }},
        {"ConfirmingAfterAWakeupDuringTheBackOff", true,
         [](Available& m, DetectionFsmAtRest& test) {
             m.startPolling("example.test");
             // The same trap with the back-off timer: it is armed by the timed-out query and still
             // pending when the wakeup leaves Polling.
             test.withoutAnswers([&] { m.handle(m.fsm.createIpInterfaceChangedEvent()); });
             m.internal.visible = true;
             m.handle(m.fsm.createApplicationWakeupEvent());
         }},
        {"IdleAfterAConfirmation", false,
         [](Available& m, DetectionFsmAtRest& test) {
             m.startPolling("example.test");
             m.internal.visible = true;
             m.handle(m.fsm.createApplicationWakeupEvent());
             // Two steps of 1 s reach the 2000 ms set in startPolling(), so the confirming test
             // falls due and its tick is delivered.
             test.advance(2s, *m.controller, [&](const std::string& id) { m.deliver(id); });
         }},
    };
    return walks;
}

// An own class for each machine gives each its own suite name, and so its own range of walks.
class AvailableFsmAtRest : public DetectionFsmAtRest {};

TEST_P(AvailableFsmAtRest, EndsEveryTimerWithTheStateThatArmedIt) {
    using Fsm = Available::Fsm;
    const Walk<Available>& walk = availableWalks().at(GetParam());
    // The three timer expiries are handed over in every state, including those where no such timer
    // is armed, as happens when a tick was queued just before the state was left.
    const std::vector<Event<Available>> events = {
        {"StartPolling", [](Fsm& f) -> Fsm::FsmEvent* { return f.createStartPollingEvent("StartPollingFromOutside"); }},
        {"TimerExpiry ScheduleConfirmTest",
         [](Fsm& f) -> Fsm::FsmEvent* { return f.createTimerExpiryEvent(Fsm::kScheduleConfirmTest); }},
        {"TimerExpiry SchedulePollRetry",
         [](Fsm& f) -> Fsm::FsmEvent* { return f.createTimerExpiryEvent(Fsm::kSchedulePollRetry); }},
        {"TimerExpiry SchedulePollDnsTimeout",
         [](Fsm& f) -> Fsm::FsmEvent* { return f.createTimerExpiryEvent(Fsm::kSchedulePollDnsTimeout); }},
        {"NetworkAccessOpportunity", [](Fsm& f) -> Fsm::FsmEvent* { return f.createNetworkAccessOpportunityEvent(); }},
        {"IpInterfaceChanged", [](Fsm& f) -> Fsm::FsmEvent* { return f.createIpInterfaceChangedEvent(); }},
        {"AllIpInterfaceDown", [](Fsm& f) -> Fsm::FsmEvent* { return f.createAllIpInterfaceDownEvent(); }},
        {"ApplicationWakeup", [](Fsm& f) -> Fsm::FsmEvent* { return f.createApplicationWakeupEvent(); }},
        {"HintNetworkInterfaceDropped",
         [](Fsm& f) -> Fsm::FsmEvent* { return f.createHintNetworkInterfaceDroppedEvent(); }},
    };

    for (const auto& event : events) {
        SCOPED_TRACE(event.name);
        // A new machine for every event, so no event meets the leftovers of another. The clock is
        // shared by the rounds, but each must end with no alarm armed, so a count above zero after
        // the walk belongs to this machine.
        Available m;
        walk.lead(m, *this);
        if (walk.leavesATimer) {
            ASSERT_GT(clock_.alarmsArmed(), 0u) << "the walk leaves a timer armed";
        }
        m.handle(event.make(m.fsm));

        // Back to Idle the only way there is: an internal network seen, and confirmed.
        m.internal.visible = true;
        // The wakeup takes Polling to Confirming, and 3 s outlast the 2 s between confirming
        // tests. Five rounds leave room for a detour, while the bound turns a stuck machine into a
        // failed assertion instead of an endless loop.
        for (int round = 0; round < 5 && m.fsm.getStateName() != "Idle"; ++round) {
            if (m.fsm.getStateName() == "Polling") {
                m.handle(m.fsm.createApplicationWakeupEvent());
            }
            advance(3s, *m.controller, [&](const std::string& id) { m.deliver(id); });
        }
        ASSERT_EQ(m.fsm.getStateName(), "Idle");
        EXPECT_EQ(clock_.alarmsArmed(), 0u);
        EXPECT_EQ(anHourAtRest(*m.controller), Strings{});
    }
}

void startMonitoring(Unavailable& m) {
    // Set before the start so that probes made during the walk succeed and do not throw the
    // machine out of Monitoring.
    m.internal.visible = true;
    m.handle(m.fsm.createStartMonitoringEvent("StartMonitoringFromInside"));
}

const std::vector<Walk<Unavailable>>& unavailableWalks() {
    static const std::vector<Walk<Unavailable>> walks = {
        {"IdleAfterStart", false, [](Unavailable&, DetectionFsmAtRest&) {}},
        {"Monitoring", false, [](Unavailable& m, DetectionFsmAtRest&) { startMonitoring(m); }},
        {"MonitoringWithASensingPutOffWhileTheStackIsNotReady", true,
         [](Unavailable& m, DetectionFsmAtRest&) {
             startMonitoring(m);
             m.handle(m.fsm.createHintNetworkStackNotReadyEvent());
         }},
        {"MonitoringWithThePutOffSensingMovedOnByALaterHint", true,
         [](Unavailable& m, DetectionFsmAtRest& test) {
             startMonitoring(m);
             m.handle(m.fsm.createHintNetworkStackNotReadyEvent());
             // The second hint comes at 3 s and moves the probe from 5 s to 8 s. The walk ends at
             // 6 s, past the first due time, with the sensing still pending.
             test.advance(3s, *m.controller, [&](const std::string& label) { m.deliver(label); });
             m.handle(m.fsm.createHintNetworkStackNotReadyEvent());
             test.advance(3s, *m.controller, [&](const std::string& label) { m.deliver(label); });
         }},
        {"IdleAfterTheInternalNetworkWent", false,
         [](Unavailable& m, DetectionFsmAtRest&) {
             startMonitoring(m);
             // With the tester now blind, the change makes the probe fail, and the machine goes to
             // Idle by itself.
             m.internal.visible = false;
             m.handle(m.fsm.createIpInterfaceChangedEvent());
         }},
    };
    return walks;
}

class UnavailableFsmAtRest : public DetectionFsmAtRest {};

TEST_P(UnavailableFsmAtRest, EndsEveryTimerWithTheStateThatArmedIt) {
    using Fsm = Unavailable::Fsm;
    const Walk<Unavailable>& walk = unavailableWalks().at(GetParam());
    // The delayed expiry is also given where no sensing is pending, which stands for a tick that
    // arrives late.
    const std::vector<Event<Unavailable>> events = {
        {"StartMonitoring",
         [](Fsm& f) -> Fsm::FsmEvent* { return f.createStartMonitoringEvent("StartMonitoringFromInside"); }},
        {"HintNetworkInterfaceDropped",
         [](Fsm& f) -> Fsm::FsmEvent* { return f.createHintNetworkInterfaceDroppedEvent(); }},
        {"HintNetworkStackNotReady", [](Fsm& f) -> Fsm::FsmEvent* { return f.createHintNetworkStackNotReadyEvent(); }},
        {"DelayedSensingTimerExpiry",
         [](Fsm& f) -> Fsm::FsmEvent* { return f.createDelayedSensingTimerExpiryEvent(); }},
        {"IpInterfaceChanged", [](Fsm& f) -> Fsm::FsmEvent* { return f.createIpInterfaceChangedEvent(); }},
        {"AllIpInterfaceDown", [](Fsm& f) -> Fsm::FsmEvent* { return f.createAllIpInterfaceDownEvent(); }},
        {"NetworkAccessOpportunity", [](Fsm& f) -> Fsm::FsmEvent* { return f.createNetworkAccessOpportunityEvent(); }},
    };

    for (const auto& event : events) {
        SCOPED_TRACE(event.name);
        Unavailable m;
        walk.lead(m, *this);
        if (walk.leavesATimer) {
            ASSERT_GT(clock_.alarmsArmed(), 0u) << "the walk leaves a timer armed";
        }
        m.handle(event.make(m.fsm));

        // Back to Idle: a change that finds the internal network gone.
        if (m.fsm.getStateName() != "Idle") {
            m.internal.visible = false;
            m.handle(m.fsm.createIpInterfaceChangedEvent());
        }
        ASSERT_EQ(m.fsm.getStateName(), "Idle");
        EXPECT_EQ(clock_.alarmsArmed(), 0u);
        EXPECT_EQ(anHourAtRest(*m.controller), Strings{});
    }
}

template <class Machine>
std::string walkName(const std::vector<Walk<Machine>>& walks, const ::testing::TestParamInfo<std::size_t>& info) {
    // GoogleTest accepts only letters, digits and underscores in such a name and needs it unique
    // within the suite, which binds the names in the walk tables.
    return walks.at(info.param).name;
}

// The end of the range is exclusive, so 8 walks give the indices 0 to 7, and a walk added to the
// table becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryWalk, AvailableFsmAtRest, ::testing::Range<std::size_t>(0, availableWalks().size()),
                         [](const auto& info) { return walkName(availableWalks(), info); });
INSTANTIATE_TEST_SUITE_P(EveryWalk, UnavailableFsmAtRest, ::testing::Range<std::size_t>(0, unavailableWalks().size()),
                         [](const auto& info) { return walkName(unavailableWalks(), info); });

}  // namespace
}  // namespace vyn::edge
