// Recognition timings on the rendered images: median of 20 runs on 4 threads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>

#include "accuracy_set.h"
#include "bench_support.h"

namespace norlet::recognition::bench {
namespace {

// Only the image of the row at hand is held, so a row's peak is that of
// reading its own image, not of the whole set kept in memory.
const Image& image_named(const std::string& name) {
  static std::pair<std::string, Image> current;
  if (current.first != name) {
    current.second = {};
    current.second = testing::load_png_rgba(std::filesystem::path(NORLET_OCR_ACCURACY_DIR) / (name + ".png"));
    current.first = name;
  }
  return current.second;
}

OcrEngineHolder& holder() {
  static OcrEngineHolder h = must_build_holder();
  return h;
}

void BM_LoadEngines(benchmark::State& state) {
  for (auto _ : state) {
    auto h = build_embedded_engine_holder();
    benchmark::DoNotOptimize(h);
  }
}

void recognize(benchmark::State& state, const char* name) {
  const Image& image = image_named(name);
  OcrEngineHolder& h = holder();
  h.rec_config.batch_size = static_cast<std::size_t>(state.range(0));
  // The peak is over all repetitions of one row.
  static std::string last_row;
  if (std::string row = std::string(name) + "/" + std::to_string(state.range(0)); row != last_row) {
    reset_peak_rss();
    last_row = row;
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    auto result = recognize_image(h, image);
    if (!result) {
      state.SkipWithError(result.error().text().c_str());
      return;
    }
    lines = result->size();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["peak_rss_MiB"] = peak_rss_kib() / 1024.0;
}

void BM_OneLine(benchmark::State& s) { recognize(s, "en_line"); }
void BM_FiveLines900x420(benchmark::State& s) { recognize(s, "document"); }
void BM_FiveLinesUpsideDown(benchmark::State& s) { recognize(s, "document_rot180"); }
void BM_ThirtyLinePage(benchmark::State& s) { recognize(s, "page30"); }
void BM_Screenshot1920x1080(benchmark::State& s) { recognize(s, "screen_1080p"); }

// The embedded batch size (1) gets the full 20 runs; batches of 8 are only
// there to show why they were not kept, and five runs show that plainly.
#define NORLET_OCR_BENCH(fn)                                                                                    \
  BENCHMARK(fn)->ArgName("batch")->Arg(1)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->Unit(      \
      benchmark::kMillisecond);                                                                                 \
  BENCHMARK(fn)->ArgName("batch")->Arg(8)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(       \
      benchmark::kMillisecond)

BENCHMARK(BM_LoadEngines)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
NORLET_OCR_BENCH(BM_OneLine);
NORLET_OCR_BENCH(BM_FiveLines900x420);
NORLET_OCR_BENCH(BM_FiveLinesUpsideDown);
NORLET_OCR_BENCH(BM_ThirtyLinePage);
NORLET_OCR_BENCH(BM_Screenshot1920x1080);

}  // namespace
}  // namespace norlet::recognition::bench

BENCHMARK_MAIN();
