/*
 * Drives an interface-change monitor with a scripted network, and in the last test with real
 * addresses and links in a network namespace. A fired change wakes the monitor, which reads the
 * adapters and queues an event on its controller, where a recorder turns it into text. That
 * happens on another thread, so the tests poll the recorder or the log before they look at the
 * address flag. The scripted network is declared before the monitor, because the monitor's change
 * source refers to it.
 */
#include "edge/transition/IpInterfaceChangeMonitor.h"

#include <gtest/gtest.h>

#include "edge/fsm/RecordingFsmController.h"
#include "edge/sensing/NetworkSensors.h"
#include "edge/transition/EdgeTransitionDetectionControllerImpl.h"
#include "edge/transition/TransitionTestSupport.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"
#include "support/NetworkNamespace.h"
#include "support/WaitUntil.h"

namespace vyn::edge {
namespace {

/// Keeps the events the monitor queues, with their delays.
class QueueRecorder : public test::RecordingFsmController {
public:
    // Takes ownership of the event and deletes it on return, so what the tests need is copied into
    // a line such as "IpInterfaceChanged 300". The lock is declared after the owner and is
    // therefore released before the event's destructor runs.
    void enqueue(ControllerEvent* event) override {
        std::unique_ptr<ControllerEvent> owned(event);
        unsigned int delay = 0;
        if (auto* changed = dynamic_cast<IpInterfaceChangedEvent*>(event)) {
            delay = changed->delay;
        } else if (auto* down = dynamic_cast<AllIpInterfaceDownEvent*>(event)) {
            delay = down->delay;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event->label + " " + std::to_string(delay));
    }
    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// The description is derived from the name, "lo" giving "lo adapter", and the log check for the
// loopback adapter relies on that wording.
netif::NetworkAdapter adapter(const std::string& name, bool up, bool loopback, std::vector<std::string> addresses) {
    netif::NetworkAdapter a;
    a.name = name;
    a.description = name + " adapter";
    a.up = up;
    a.loopback = loopback;
    a.unicastAddresses = std::move(addresses);
    return a;
}

TEST(IpInterfaceChangeMonitor, QueuesAnEventForEveryChangeAndTellsWhetherTheAddressesChanged) {
    test::ScriptedNetwork network;
    network.setAddresses({"192.0.2.5", "2001:db8::5"});
    QueueRecorder controller;
    IpInterfaceChangeMonitor monitor(&controller);
    monitor.start();
    EXPECT_TRUE(monitor.isIpAddressChanged());

    // The steps build on each other. The first repeats the starting addresses and counts as
    // unchanged; the second swaps their order and the third holds a duplicate, still two entries,
    // and both count as changed. In the last the loopback adapter is up but eth0 is down, which
    // gives the down event with no delay.
    const struct {
        std::vector<netif::NetworkAdapter> adapters;
        const char* event;
        bool changed;
    } steps[] = {
        {{adapter("eth0", true, false, {"192.0.2.5", "2001:db8::5"})}, "IpInterfaceChanged 300", false},
        {{adapter("eth0", true, false, {"2001:db8::5", "192.0.2.5"})}, "IpInterfaceChanged 300", true},
        {{adapter("eth0", true, false, {"192.0.2.5", "192.0.2.5"})}, "IpInterfaceChanged 300", true},
        {{adapter("lo", true, true, {"127.0.0.1"}), adapter("eth0", false, false, {"192.0.2.5"})},
         "AllIpInterfaceDown 0",
         true},
    };
    std::size_t expected = 0;
    for (const auto& step : steps) {
        // The adapters must be in place before the change fires, because the monitor may read them
        // as soon as it wakes.
        network.setAdapters(step.adapters);
        vyn::test::LogCapture log;
        network.fireChange();
        ++expected;
        ASSERT_TRUE(vyn::test::waitUntil([&] { return controller.events().size() == expected; }));
        EXPECT_EQ(controller.events().back(), step.event);
        // Checked right after the event shows up, so the monitor has to settle the flag and write
        // its log before it queues.
        EXPECT_EQ(monitor.isIpAddressChanged(), step.changed) << step.event;
        EXPECT_EQ(log.contains("Address has not changed."), !step.changed);
        EXPECT_FALSE(log.contains("2001:db8")) << "IPv6 addresses are never logged";
        if (std::string(step.event) == "AllIpInterfaceDown 0") {
            EXPECT_TRUE(log.contains("'lo', 'lo adapter'")) << log.text();
        }
    }
    monitor.stop();
}

// There is no queue to watch here, so the log line is the sign that the change was handled.
TEST(IpInterfaceChangeMonitor, WithoutAControllerReadsButChangesNothing) {
    test::ScriptedNetwork network;
    IpInterfaceChangeMonitor monitor(nullptr);
    monitor.start();
    vyn::test::LogCapture log;
    network.setAddresses({});
    network.fireChange();
    ASSERT_TRUE(vyn::test::waitUntil([&] { return log.contains("no controller is configured"); }));
    EXPECT_TRUE(monitor.isIpAddressChanged());
}

// Nothing calls stop(), so the destructor has to end the wait and the thread by itself. Three
// rounds show that a stopped source leaves the next monitor able to start.
TEST(IpInterfaceChangeMonitor, DestroyingAStartedMonitorEndsItsThread) {
    test::ScriptedNetwork network;
    QueueRecorder controller;
    for (int i = 0; i < 3; ++i) {
        IpInterfaceChangeMonitor monitor(&controller);
        monitor.start();
    }
    EXPECT_TRUE(controller.events().empty());
}

vyn::test::DnsZone enterprise(bool inside) {
    vyn::test::DnsZone zone;
    if (inside) {
        zone.services.push_back({"_tarvo-zdv._tcp.corp.test", "zdv1.corp.test", 8443, 10, 0});
    }
    zone.services.push_back({"_movra-edge._tls.example.test", "edge1.example.test", 443, 10, 0});
    return zone;
}

TEST(IpInterfaceChangeMonitorInNamespace, RealAddressesAndLinksDriveTheMachines) {
    VYN_IN_NETWORK_NAMESPACE();
    vyn::test::Dnsmasq server(enterprise(true));
    vyn::test::DnsSandbox sandbox(server.address(), server.port());
    vyn::test::VethPair veth;
    ASSERT_TRUE(veth.addAddress("192.0.2.1/24"));
    auto controller = EdgeTransitionDetectionControllerImpl::build();
    auto observer = std::make_shared<test::RecordingObserver>();
    controller->registerInternalConnectivityObserver(observer);
    controller->start();
    DetectionParameters parameters;
    parameters.internalDomainName = "corp.test";
    parameters.externalDomainName = "example.test";
    parameters.enterpriseNetworkSensor =
        std::make_shared<EnterpriseNetworkSensor>(EnterpriseNetworkSensorStrategy::FindTarvoZdvRecord, "corp.test");
    controller->enqueue(controller->createStartMonitoringFromInsideEvent(parameters));

    ASSERT_TRUE(veth.addAddress("192.0.2.2/24"));
    ASSERT_TRUE(vyn::test::waitUntil([&] { return observer->count() >= 1; }));
    EXPECT_EQ(observer->verdicts().front(), "internal available IpInterfaceChanged _tarvo-zdv")
        << "a new address causes a probe, which finds the record";

    // Once what is queued is handled, a probe would find the internal record gone and say so.
    struct Sentinel : EdgeTransitionDetectionController::ControllerEvent {
        // The controller owns a queued event, so its destructor marks the moment it has been dealt
        // with. The flag it refers to must outlive the event.
        explicit Sentinel(std::atomic<bool>& done) : ControllerEvent("LogDiagnositics"), done(done) {}
        ~Sentinel() override { done = true; }
        std::atomic<bool>& done;
    };
    std::atomic<bool> drained{false};
    controller->enqueue(new Sentinel(drained));
    ASSERT_TRUE(vyn::test::waitUntil([&] { return drained.load(); }));
    // Swapped after the queue has drained; otherwise a leftover probe could miss the record and
    // add a verdict of its own.
    server.setZone(enterprise(false));
    const std::size_t before = observer->count();
    ASSERT_TRUE(veth.setUp(false));
    ASSERT_TRUE(vyn::test::waitUntil([&] {
        const auto v = observer->verdicts();
        return !v.empty() && v.back() == "both unavailable AllIpInterfaceDown";
    })) << "loopback alone is no interface";
    const auto verdicts = observer->verdicts();
    // Compares the verdicts added since the count was taken: with one before and two now, the tail
    // holds the single expected line.
    EXPECT_EQ(std::vector<std::string>(verdicts.begin() + static_cast<std::ptrdiff_t>(before), verdicts.end()),
              std::vector<std::string>{"both unavailable AllIpInterfaceDown"})
        << "no probe before the verdict";
    controller->stop();
}

}  // namespace
}  // namespace vyn::edge
