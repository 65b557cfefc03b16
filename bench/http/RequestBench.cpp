// The basic client's request figures with stand-ins for the layers above it (see NginxBench.h), so that the HTTP
// layer's own cost shows apart from verification and event reporting.
#include <benchmark/benchmark.h>

#include "http/NginxBench.h"
#include "http/RequestFigures.h"

namespace {

void BM_KeptConnectionGet(benchmark::State& state) {
    if (const auto nginx = vyn::bench::nginxOrSkip(state)) {
        vyn::bench::Client client(nginx->caFile);
        vyn::bench::keptConnectionFigure(state, *nginx, *client.client, "");
    }
}
BENCHMARK(BM_KeptConnectionGet)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_NewTlsConnectionGet(benchmark::State& state) {
    if (const auto nginx = vyn::bench::nginxOrSkip(state)) {
        vyn::bench::Client client(nginx->caFile);
        vyn::bench::newTlsConnectionFigure(state, *nginx, *client.client, "");
    }
}
BENCHMARK(BM_NewTlsConnectionGet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
