#pragma once

// How a comparison benchmark states its figure, so that scripts/bench can gather every figure into one table: the
// label is the figure in words, and the counters are this library's measure ("ours"), the reference's ("plain"), the
// ratio that the figure bounds and its limit. "atLeast" is 1 when the ratio must reach the limit, 0 when it must not
// exceed it.
//
// A request figure is also counted in instructions a request (scripts/bench --instructions). Under callgrind its
// label names the count instead, and its counters say the limit of ours / plain in instructions
// ("instructionLimit"), whether the count is the calling thread's or all the process's threads' ("allThreads"), and
// for a figure that bounds it, the most that libcurl's memory callbacks may take of ours ("memoryShareLimit").
#include <string>

#include <benchmark/benchmark.h>
#include <valgrind/valgrind.h>

namespace vyn::bench {

enum class Bound { AtMost, AtLeast };

/// Whether the program runs under valgrind, where request figures are counted rather than timed.
inline bool counting() {
    return RUNNING_ON_VALGRIND != 0;
}

inline void reportFigure(benchmark::State& state, const std::string& figure, double ours, double plain, double ratio,
                         double limit, Bound bound) {
    state.SetLabel(figure);
    state.counters["ours"] = ours;
    state.counters["plain"] = plain;
    state.counters["ratio"] = ratio;
    state.counters["limit"] = limit;
    state.counters["atLeast"] = bound == Bound::AtLeast ? 1 : 0;
}

/// Whose instructions a request figure counts: the thread that makes the requests, or the whole process, for a
/// client that does its work on threads of its own.
enum class Threads { Calling, All };

/// A request figure: "<what>, <unit>: <comparison>" in time, "<what>, instructions a request on <threads>:
/// <comparison>" in instructions, where the comparison always reads ours / plain.
struct Figure {
    std::string what;
    std::string unit;
    std::string comparison;
    double limit = 0;
    Bound bound = Bound::AtMost;
    /// The most that ours may take in instructions a request, as a multiple of plain's.
    double instructionLimit = 0;
    Threads threads = Threads::Calling;
    /// When not 0, the most that libcurl's memory callbacks may take of ours' instructions, as a fraction.
    double memoryShareLimit = 0;
};

inline void reportFigure(benchmark::State& state, const Figure& figure, double ours, double plain, double ratio) {
    if (!counting()) {
        reportFigure(state, figure.what + ", " + figure.unit + ": " + figure.comparison, ours, plain, ratio,
                     figure.limit, figure.bound);
        return;
    }
    const bool all = figure.threads == Threads::All;
    state.SetLabel(figure.what + ", instructions a request on " + (all ? "all threads" : "the calling thread") + ": " +
                   figure.comparison);
    state.counters["instructionLimit"] = figure.instructionLimit;
    state.counters["allThreads"] = all ? 1 : 0;
    if (figure.memoryShareLimit > 0) {
        state.counters["memoryShareLimit"] = figure.memoryShareLimit;
    }
}

}  // namespace vyn::bench
