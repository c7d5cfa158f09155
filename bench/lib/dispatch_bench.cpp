// Round trip of a 1 KB JSON command through the bridge and the dispatcher,
// headless: parse, key/token/origin checks, main-loop hop, body, answer.
#include <benchmark/benchmark.h>

#include <memory>

#include "test_app.h"

namespace {

void BM_CommandRoundTrip1KB(benchmark::State& state) {
  norlet::test::RunningApp run;
  auto page = run.open_page("main");
  norlet::Json args = {{"userInfo", std::string(1000, 'x')}};
  for (auto _ : state) {
    auto f = page->invoke("save_user_info", args);
    auto answer = f.get();
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_CommandRoundTrip1KB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
