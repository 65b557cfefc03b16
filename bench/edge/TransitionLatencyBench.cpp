// The time from an interface change to the verdict, going outside and going inside, on loopback with a real
// dnsmasq and TCP listener, against the pauses that detection itself takes: 0.3 s of settling after the change, and
// going inside 1 s more between the two confirming connects.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchFigure.h"
#include "edge/sensing/NetworkSensors.h"
#include "edge/transition/EdgeTransitionDetectionControllerImpl.h"
#include "edge/transition/TransitionTestSupport.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/Loopback.h"
#include "support/WaitUntil.h"
#include "vyn/platform/Logger.h"

namespace {

using vyn::edge::EdgeTransitionDetectionControllerImpl;

// The edge record is present in both zones, so the internal record's presence is all that tells
// inside from outside. That record points at the loopback acceptor's port. When `inside` is false,
// `internalPort` is not read, which is why callers pass 0.
vyn::test::DnsZone zone(bool inside, int internalPort) {
    vyn::test::DnsZone zone;
    if (inside) {
        zone.services.push_back({"_tarvo-zdv._tcp.corp.test", "127.0.0.1", static_cast<unsigned>(internalPort), 10, 0});
    }
    zone.services.push_back({"_movra-edge._tls.example.test", "edge1.example.test", 443, 10, 0});
    zone.addresses = {{"corp.test", "192.0.2.10"}, {"example.test", "192.0.2.20"}};
    return zone;
}

// Member order matters: the name server's first zone needs the acceptor's port, and the sandbox
// needs the name server's address and port, so each is declared after what it reads. Each
// benchmark builds its own rig, so no detection state passes from one to the other.
struct Rig {
    Rig() {
        VYN::vynlogger::LogController::GetInstance().setLevel(VYN_LOG_LEVEL_ERROR);
        parameters.internalDomainName = "corp.test";
        parameters.externalDomainName = "example.test";
        parameters.enterpriseNetworkSensor = std::make_shared<vyn::edge::EnterpriseNetworkSensor>(
            vyn::edge::EnterpriseNetworkSensorStrategy::FindTarvoZdvRecord, "corp.test");
        controller->registerInternalConnectivityObserver(observer);
        controller->start();
    }
    // Stops detection while the network, the name server and the observer still exist, as members
    // are destroyed only after this body.
    ~Rig() { controller->stop(); }

    /// Fires one interface change and answers the seconds until the next verdict that begins with `verdict`.
    double changeUntil(const std::string& verdict) {
        // Taken before the change is fired, so that a verdict with the same beginning from an
        // earlier iteration cannot end the wait, and one that comes at once is not missed.
        const std::size_t before = observer->count();
        const auto start = std::chrono::steady_clock::now();
        network.fireChange();
        vyn::test::waitUntil([&] {
            const auto all = observer->verdicts();
            for (std::size_t i = before; i < all.size(); ++i) {
                // True only for a match at position 0. "internal available" therefore does not
                // match "internal unavailable, edge available".
                if (all[i].rfind(verdict, 0) == 0) {
                    return true;
                }
            }
            return false;
        });
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void waitForVerdicts(std::size_t n) {
        vyn::test::waitUntil([&] { return observer->count() >= n; });
    }

    vyn::test::LoopbackAcceptor internal{[](int, std::size_t) {}};
    vyn::test::Dnsmasq server{zone(true, internal.port())};
    vyn::test::DnsSandbox sandbox{server.address(), server.port()};
    vyn::edge::test::ScriptedNetwork network;
    vyn::edge::DetectionParameters parameters;
    std::shared_ptr<EdgeTransitionDetectionControllerImpl> controller = EdgeTransitionDetectionControllerImpl::build();
    std::shared_ptr<vyn::edge::test::RecordingObserver> observer =
        std::make_shared<vyn::edge::test::RecordingObserver>();
};

// `pauses` stands as the figure's "plain" side: nothing else is measured beside it. With the limit
// of 1.15, the mean may reach 0.345 s going outside (0.3 s of pauses) and 1.495 s going inside
// (1.3 s).
void report(benchmark::State& state, const std::string& figure, double total, double pauses) {
    const double mean = total / static_cast<double>(state.iterations());
    vyn::bench::reportFigure(state, figure, mean, pauses, mean / pauses, 1.15, vyn::bench::Bound::AtMost);
}

void BM_GoingOutside(benchmark::State& state) {
    Rig rig;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration ends outside, so the inside zone and the monitoring must be set up again
        // before the next one.
        rig.server.setZone(zone(true, rig.internal.port()));
        rig.controller->enqueue(rig.controller->createStartMonitoringFromInsideEvent(rig.parameters));
        vyn::test::waitUntil(
            [&] { return rig.controller->getDetectDirectConnectUnavailableFsmState() == "Monitoring"; });
        // Removed only once the state is "Monitoring", so that detection begins from inside. The
        // acceptor keeps listening: going outside is seen through the missing record alone, and
        // the clock starts later, in `changeUntil`.
        rig.server.setZone(zone(false, 0));
        state.ResumeTiming();
        const double seconds = rig.changeUntil("internal unavailable, edge available");
        total += seconds;
        state.SetIterationTime(seconds);
    }
    report(state, "interface change to verdict going outside, s: ours / the 0.3 s pause", total, 0.3);
}
BENCHMARK(BM_GoingOutside)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_GoingInside(benchmark::State& state) {
    Rig rig;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.server.setZone(zone(false, 0));
        // Counted before the event is queued, so that the verdict which polling gives from outside
        // is the one awaited. Only then does the zone turn to inside, which keeps that first
        // verdict out of the measured time.
        const std::size_t before = rig.observer->count();
        rig.controller->enqueue(rig.controller->createStartPollingFromOutsideEvent(rig.parameters));
        rig.waitForVerdicts(before + 1);
        rig.server.setZone(zone(true, rig.internal.port()));
        state.ResumeTiming();
        const double seconds = rig.changeUntil("internal available");
        total += seconds;
        state.SetIterationTime(seconds);
    }
    report(state, "interface change to verdict going inside, s: ours / the 1.3 s of pauses", total, 1.3);
}
BENCHMARK(BM_GoingInside)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
