#pragma once

// Measures this library's requests beside the reference's, in blocks of requests interleaved block by block, and
// states the figure.
//
// A block runs one side alone, so that what one side leaves running in the background (a pool waking, a connection
// being put back) falls on its own next block rather than on the other side's time. Under callgrind the same blocks
// are counted instead of timed: each block zeroes the calling thread's counts before it and dumps them after it,
// named "<side> <requests>", and scripts/bench --instructions, which runs one benchmark at a time, adds up the dumps
// of each side. The other threads' counts, from the first block to the last, are left in their files at exit.
#include <chrono>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include "BenchFigure.h"

namespace vyn::bench {

inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// What one side spent over all its blocks.
struct SideTotals {
    double seconds = 0;
    /// The calling thread's own processor time, apart from waiting for the server.
    double cpuSeconds = 0;
    double requests = 0;
    bool ok = true;
};

/// Runs one block, `block` doing `requests` requests and answering whether all went as expected, and adds it to
/// `totals`; answers the block's seconds. Under callgrind the block's counts are dumped as "<side> <requests>".
inline double runBlock(const char* side, int requests, const std::function<bool()>& block, SideTotals& totals) {
    if (counting()) {
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
    }
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    totals.ok = block() && totals.ok;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    totals.cpuSeconds += threadCpuSeconds() - cpuStart;
    if (counting()) {
        const std::string dump = std::string(side) + " " + std::to_string(requests);
        CALLGRIND_DUMP_STATS_AT(dump.c_str());
    }
    totals.seconds += seconds;
    totals.requests += requests;
    return seconds;
}

/// How many blocks of each side callgrind counts in a comparison.
constexpr int kCountedBlocks = 5;

/// Runs the benchmark's blocks: per iteration one block of `plain`, then one of `ours`; the iteration's time is
/// ours. Under callgrind only the first `countedBlocks` iterations run blocks, as counts do not vary as times do.
inline void interleave(benchmark::State& state, int requests, int countedBlocks, const std::function<bool()>& ours,
                       const std::function<bool()>& plain, SideTotals& oursTotals, SideTotals& plainTotals) {
    int blocks = 0;
    for (auto _ : state) {
        if (counting() && blocks++ >= countedBlocks) {
            state.SetIterationTime(0);
            continue;
        }
        runBlock("plain", requests, plain, plainTotals);
        state.SetIterationTime(runBlock("ours", requests, ours, oursTotals));
    }
    // What the process's other threads did from the first block on is counted until here, and no further.
    if (counting()) {
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}

/// `request` `times` times; answers whether every one went as expected.
inline bool repeat(int times, const std::function<bool()>& request) {
    bool ok = true;
    for (int i = 0; i < times; ++i) {
        ok = request() && ok;
    }
    return ok;
}

/// Measures `ours` and `plain`, one request each, in interleaved blocks of `block` requests (an iteration of the
/// benchmark is one block of each), and states the figure in microseconds per request: ours / plain, or plain /
/// ours for a figure whose `plainOverOurs`.
inline void compare(benchmark::State& state, const std::function<bool()>& ours, const std::function<bool()>& plain,
                    const Figure& figure, int block, bool plainOverOurs = false) {
    if (!ours() || !plain()) {
        state.SkipWithError("the server did not answer as expected");
        return;
    }
    // Both sides warm: connections made, caches filled, before anything counts.
    if (!repeat(block / 4, ours) || !repeat(block / 4, plain)) {
        state.SkipWithError("a request failed while warming up");
        return;
    }
    SideTotals oursTotals;
    SideTotals plainTotals;
    interleave(
        state, block, kCountedBlocks, [&] { return repeat(block, ours); }, [&] { return repeat(block, plain); },
        oursTotals, plainTotals);
    if (!oursTotals.ok || !plainTotals.ok) {
        state.SkipWithError("a request failed while measuring");
        return;
    }
    const double oursEach = oursTotals.seconds / oursTotals.requests * 1e6;
    const double plainEach = plainTotals.seconds / plainTotals.requests * 1e6;
    reportFigure(state, figure, oursEach, plainEach, plainOverOurs ? plainEach / oursEach : oursEach / plainEach);
    state.counters["oursCpu"] = oursTotals.cpuSeconds / oursTotals.requests * 1e6;
    state.counters["plainCpu"] = plainTotals.cpuSeconds / plainTotals.requests * 1e6;
}

}  // namespace vyn::bench
