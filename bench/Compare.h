#pragma once

// Times this library's request beside the reference's, alternately, and states the figure.
#include <chrono>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <time.h>

#include "BenchFigure.h"

namespace vyn::bench {

inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Kept out of line, so that a profiler can collect the measured requests alone:
/// valgrind --tool=callgrind --toggle-collect='vyn::bench::secondsOf*' <benchmark program>
[[gnu::noinline]] inline double secondsOf(const std::function<bool()>& run, bool& ok, double& cpu) {
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    ok = run() && ok;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += threadCpuSeconds() - cpuStart;
    return seconds;
}

/// Times `ours` and `plain` alternately, one of each per iteration, and states the figure ours / plain (or plain /
/// ours when `plainOverOurs`), in microseconds per request.
inline void compare(benchmark::State& state, const std::function<bool()>& ours, const std::function<bool()>& plain,
                    const std::string& figure, double limit, Bound bound, bool plainOverOurs) {
    if (!ours() || !plain()) {
        state.SkipWithError("the server did not answer as expected");
        return;
    }
    double oursTotal = 0;
    double plainTotal = 0;
    double oursCpu = 0;
    double plainCpu = 0;
    bool ok = true;
    for (auto _ : state) {
        plainTotal += secondsOf(plain, ok, plainCpu);
        const double seconds = secondsOf(ours, ok, oursCpu);
        oursTotal += seconds;
        state.SetIterationTime(seconds);
    }
    if (!ok) {
        state.SkipWithError("a request failed while measuring");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    const double oursEach = oursTotal / n * 1e6;
    const double plainEach = plainTotal / n * 1e6;
    reportFigure(state, figure, oursEach, plainEach, plainOverOurs ? plainEach / oursEach : oursEach / plainEach, limit,
                 bound);
    // The calling thread's own processor time, apart from waiting for the server.
    state.counters["oursCpu"] = oursCpu / n * 1e6;
    state.counters["plainCpu"] = plainCpu / n * 1e6;
}

}  // namespace vyn::bench
