#pragma once

// How a comparison benchmark states its figure, so that scripts/bench can gather every figure into one table: the
// label is the figure in words, and the counters are this library's measure ("ours"), the reference's ("plain"), the
// ratio that the figure bounds and its limit. "atLeast" is 1 when the ratio must reach the limit, 0 when it must not
// exceed it.
#include <string>

#include <benchmark/benchmark.h>

namespace vyn::bench {

enum class Bound { AtMost, AtLeast };

inline void reportFigure(benchmark::State& state, const std::string& figure, double ours, double plain, double ratio,
                         double limit, Bound bound) {
    state.SetLabel(figure);
    state.counters["ours"] = ours;
    state.counters["plain"] = plain;
    state.counters["ratio"] = ratio;
    state.counters["limit"] = limit;
    state.counters["atLeast"] = bound == Bound::AtLeast ? 1 : 0;
}

}  // namespace vyn::bench
