// Cost of one widget cover-ratio walk on a 200-window desktop: every
// top-level window examined through the model's calls, then the 10 x 10
// sample grid over the widget. The day widget runs this several times per
// 100 ms tick.
#include <benchmark/benchmark.h>

#include "cover_walk.h"

namespace {

using norlet::bench::cover_walk;
using norlet::bench::Desk;

void BM_CoverWalk200(benchmark::State& state) {
  Desk desk;
  int covered = 0;
  for (auto _ : state) benchmark::DoNotOptimize(covered = cover_walk(desk.d, desk.widget));
  state.counters["windows"] = static_cast<double>(desk.d.z_order().size());
  state.counters["covered"] = covered;
}
BENCHMARK(BM_CoverWalk200)->Unit(benchmark::kMicrosecond);

void BM_TopLevelSnapshot200(benchmark::State& state) {
  Desk desk;
  for (auto _ : state) benchmark::DoNotOptimize(desk.d.top_level_snapshot());
}
BENCHMARK(BM_TopLevelSnapshot200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
