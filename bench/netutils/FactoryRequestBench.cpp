// The basic client's request figures for a client as a host makes it: built by the factory, verifying the server
// through the certificate verifiers against the bench's issuer, and reporting its outcomes to the process-wide event
// observer.
#include <memory>

#include <benchmark/benchmark.h>

#include "http/NginxBench.h"
#include "http/RequestFigures.h"
#include "netutils/BenchHost.h"
#include "vyn/http/BasicHttpClient.h"

namespace {

void factoryFigure(benchmark::State& state, void (*figure)(benchmark::State&, const vyn::bench::Nginx&,
                                                           vyn::http::BasicHttpClient&, const std::string&)) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    const auto client = vyn::bench::BenchHost::get(nginx->caFile).basicClient();
    figure(state, *nginx, *client, "factory client: ");
}

void BM_FactoryKeptConnectionGet(benchmark::State& state) {
    factoryFigure(state, vyn::bench::keptConnectionFigure);
}
BENCHMARK(BM_FactoryKeptConnectionGet)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_FactoryNewTlsConnectionGet(benchmark::State& state) {
    factoryFigure(state, vyn::bench::newTlsConnectionFigure);
}
BENCHMARK(BM_FactoryNewTlsConnectionGet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
