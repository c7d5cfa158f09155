// Where the time of one recognition goes: each stage of the pipeline timed on
// its own, median of repeated runs, for the 1080p screen and the 30-line page.
// Wall time and the process's CPU time (all threads, getrusage) side by side:
// on a loaded machine the wall time grows while the CPU time stays put.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "accuracy_set.h"
#include "bench_support.h"

namespace norlet::recognition::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  f >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Usage {
  double cpu_ms;
  long faults;  // minor page faults: on a virtual machine each costs tens of microseconds
};

Usage usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3,
          u.ru_minflt};
}

// A point in time on both clocks; `since` gives the wall and CPU time after it.
struct Mark {
  Clock::time_point wall = Clock::now();
  Usage at = usage();
};

struct Span {
  double wall = 0, cpu = 0, faults = 0;
  Span& operator+=(const Span& o) {
    wall += o.wall;
    cpu += o.cpu;
    faults += o.faults;
    return *this;
  }
};

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Span since(const Mark& m) {
  const Usage now = usage();
  return {std::chrono::duration<double, std::milli>(Clock::now() - m.wall).count(), now.cpu_ms - m.at.cpu_ms,
          double(now.faults - m.at.faults)};
}

struct Stages {
  std::vector<Span> orientation, det_prep, det_run, geometry, crops, rec_run, decode, rec_all, total;
};

// The median of each figure on its own.
Span median(const std::vector<Span>& spans) {
  if (spans.empty()) return {};
  auto mid = [&](double Span::*field) {
    std::vector<double> v;
    for (const Span& s : spans) v.push_back(s.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {mid(&Span::wall), mid(&Span::cpu), mid(&Span::faults)};
}

// One pass through the stages in the pipeline's order; `false` on any failure.
bool time_once(const OcrEngineHolder& h, const Image& image, Stages& s) {
  Mark t;
  auto input = prepare_detection_input(image, h.det_config, std::move(h.detection_scratch));
  if (!input) return false;
  s.det_prep.push_back(since(t));

  t = Mark{};
  std::vector<std::uint8_t> mask;
  std::size_t hm = 0, wm = 0;
  const TextDetector detector{h.det_engine, h.det_config, nullptr, h.small_detection ? &*h.small_detection : nullptr};
  const std::size_t pixels = input->tensor.shape[2] * input->tensor.shape[3];
  if (!run_inference_lent(detection_engine_for(detector, pixels), TensorView::of(input->tensor),
                          [&](const OutputView& map) {
        hm = map.shape[2];
        wm = map.shape[3];
        mask = binarize_map(map.data, wm, hm, h.det_config.binary_threshold);
        return true;
      }))
    return false;
  s.det_run.push_back(since(t));
  h.detection_scratch = std::move(input->tensor);

  t = Mark{};
  auto boxes = boxes_from_mask(mask, {std::uint32_t(wm), std::uint32_t(hm), input->width, input->height, image.width,
                                      image.height},
                               h.det_config);
  s.geometry.push_back(since(t));

  t = Mark{};
  if (h.orientation) {
    std::vector<Rect> regions;
    for (const TextBox& b : boxes) regions.push_back(b.rect);
    vote_line_orientation(image, regions, h.orientation->engine, h.orientation->config,
                          h.pipeline.orientation_min_confidence);
  }
  s.orientation.push_back(since(t));

  // Recognition as recognize_lines does it: each engine thread warps its
  // next batch, runs it and decodes it. Warping and decoding are timed on
  // the thread that does them (thread CPU time, summed over threads); the
  // runs are the rest of the stream's CPU time.
  Span crops;
  t = Mark{};
  for (TextBox& b : boxes) b = read_region(b, h.rec_config.read_margin, h.rec_config.read_end_margin, image.width, image.height);
  std::vector<std::uint32_t> widths;
  for (const TextBox& b : boxes) widths.push_back(line_target_width(b, h.rec_config.target_height));
  crops += since(t);
  auto batches = plan_line_batches(widths, h.rec_config.batch_size);
  std::reverse(batches.begin(), batches.end());
  std::vector<Tensor> scratch(engine_worker_count(h.rec_engine));
  std::vector<double> warp_ms(scratch.size()), decode_ms(scratch.size());
  std::atomic<bool> ok{true};
  auto make_input = [&](std::size_t b, std::size_t worker, TensorView& input) {
    const double t0 = thread_cpu_ms();
    std::vector<TextBox> group;
    std::vector<std::uint32_t> group_widths;
    for (std::size_t i : batches[b]) {
      group.push_back(boxes[i]);
      group_widths.push_back(widths[i]);
    }
    if (!build_line_batch_into(image, group, group_widths, h.rec_config, scratch[worker])) ok = false;
    input = TensorView::of(scratch[worker]);
    warp_ms[worker] += thread_cpu_ms() - t0;
    return true;
  };
  auto read_output = [&](std::size_t, std::size_t worker, const OutputView& out) {
    const double t0 = thread_cpu_ms();
    const std::size_t item = out.shape[1] * out.shape[2];
    for (std::size_t k = 0; k < out.shape[0]; ++k)
      if (!ctc_greedy_decode(out.data.subspan(k * item, item), {out.shape[1], out.shape[2]}, h.charset, h.rec_config))
        ok = false;
    decode_ms[worker] += thread_cpu_ms() - t0;
    return true;
  };
  t = Mark{};
  if (!run_inference_stream(h.rec_engine, batches.size(), make_input, read_output) || !ok) return false;
  Span stream = since(t);
  double warp = 0, dec = 0;
  for (std::size_t w = 0; w < scratch.size(); ++w) {
    warp += warp_ms[w];
    dec += decode_ms[w];
  }
  crops.cpu += warp;
  s.crops.push_back(crops);
  s.rec_run.push_back(Span{stream.wall, stream.cpu - warp - dec, stream.faults});
  s.decode.push_back(Span{0, dec, 0});
  s.rec_all.push_back(stream);

  t = Mark{};
  if (!recognize_image(h, image)) return false;
  s.total.push_back(since(t));
  return true;
}

}  // namespace
}  // namespace norlet::recognition::bench

int main(int argc, char** argv) {
  using namespace norlet::recognition;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  auto holder = bench::must_build_holder();
  std::vector<std::string> names(argv + std::min(argc, 2), argv + argc);
  if (names.empty()) names = {"screen_1080p", "page30"};
  for (const std::string& name : names) {
    Image image = testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/" + name + ".png");
    bench::Stages s;
    for (int i = 0; i < runs; ++i)
      if (!bench::time_once(holder, image, s)) {
        std::fprintf(stderr, "[ocr-bench] %s: a stage failed\n", name.c_str());
        return 1;
      }
    std::printf("%s (%ux%u), median of %d runs, load average %s\n  %-48s %8s    %8s    %7s\n", name.c_str(), image.width,
                image.height, runs, bench::load_average().c_str(), "stage", "wall", "cpu", "faults");
    const std::pair<const char*, std::vector<bench::Span>*> rows[] = {
        {"detection preprocessing (resize + normalise)", &s.det_prep},
        {"detection run (map binarised in place)", &s.det_run},
        {"box geometry (borders, boxes)", &s.geometry},
        {"orientation (line vote, side by side)", &s.orientation},
        {"crops (padding, widths, warps; cpu on all threads)", &s.crops},
        {"recognition runs (wall: the whole stream)", &s.rec_run},
        {"decoding (cpu on all threads)", &s.decode},
        {"recognition stream: warps + runs + decoding", &s.rec_all},
        {"whole pipeline (recognize_image)", &s.total}};
    for (const auto& [label, values] : rows) {
      const bench::Span m = bench::median(*values);
      std::printf("  %-48s %8.1f ms %8.1f ms %7.0f\n", label, m.wall, m.cpu, m.faults);
    }
  }
  return 0;
}
