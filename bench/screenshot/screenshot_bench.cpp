// The overlay's paint per mouse move at 1920 x 1080 (dragging a selection,
// dragging a mark) against a plain copy of the whole frame, and the composed
// image of a large selection with a mosaic.
#include <benchmark/benchmark.h>

#include <cstring>

#include "native_screenshot/compose.h"
#include "native_screenshot/overlay_paint.h"

namespace norlet::native_screenshot {
namespace {

constexpr int kW = 1920, kH = 1080;

// i * 31 cut to a byte gives a varied pattern: byte 8 is 248 and byte 9 is 23. Each benchmark
// builds its own state before its timed loop starts.
OverlayState full_hd() {
  OverlayState s;
  s.session = std::make_unique<ScreenshotSession>();
  s.session->width = kW, s.session->height = kH;
  s.session->frame.resize(static_cast<std::size_t>(kW) * kH * 4);
  for (std::size_t i = 0; i < s.session->frame.size(); ++i) s.session->frame[i] = static_cast<std::uint8_t>(i * 31);
  s.width = kW, s.height = kH;
  return s;
}

// The baseline for the paints: the target is allocated once outside the loop, so only the copy is
// timed.
void FrameCopy(benchmark::State& state) {
  auto s = full_hd();
  std::vector<std::uint8_t> out(s.session->frame.size());
  for (auto _ : state) {
    std::memcpy(out.data(), s.session->frame.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(FrameCopy)->Unit(benchmark::kMillisecond);

void PaintDraggingSelection(benchmark::State& state) {
  auto s = full_hd();
  s.has_selection = true;
  s.selecting = true;
  int step = 0;
  for (auto _ : state) {
    // The last two values change on every pass, so no paint repeats the selection before it: step
    // 49 gives 949 and 749, step 50 is back at 900 and 700.
    s.selection = {200, 200, 900 + step % 50, 700 + step % 50};
    ++step;
    benchmark::DoNotOptimize(paint_overlay(s));
  }
}
BENCHMARK(PaintDraggingSelection)->Unit(benchmark::kMillisecond);

void PaintDraggingMarks(benchmark::State& state) {
  auto s = full_hd();
  s.has_selection = true;
  s.selection = {200, 200, 1400, 900};
  Annotation mosaic;
  mosaic.kind = Annotation::Kind::Mosaic;
  mosaic.x1 = 10, mosaic.y1 = 10, mosaic.x2 = 400, mosaic.y2 = 300;
  Annotation arrow;
  arrow.kind = Annotation::Kind::Arrow;
  arrow.x1 = 500, arrow.y1 = 500;
  s.annotations = {mosaic};
  int step = 0;
  for (auto _ : state) {
    // The end point runs through 80 positions: step 45 gives 745 and 605. The mosaic stays in
    // annotations, while copying the arrow into drawing is part of each timed pass.
    arrow.x2 = 700 + step % 80, arrow.y2 = 600 + step % 40;
    ++step;
    s.drawing = arrow;
    benchmark::DoNotOptimize(paint_overlay(s));
  }
}
BENCHMARK(PaintDraggingMarks)->Unit(benchmark::kMillisecond);

// The state is built once, so the loop times only the composing of the full 1920 x 1080 selection.
void ComposeWithMosaic(benchmark::State& state) {
  auto s = full_hd();
  s.has_selection = true;
  s.selection = {0, 0, kW, kH};
  Annotation mosaic;
  mosaic.kind = Annotation::Kind::Mosaic;
  mosaic.x2 = kW, mosaic.y2 = kH;
  s.annotations = {mosaic};
  for (auto _ : state) benchmark::DoNotOptimize(compose_selection_image(s));
}
BENCHMARK(ComposeWithMosaic)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norlet::native_screenshot

BENCHMARK_MAIN();
