// Where the time of one recognition goes: each stage of the pipeline timed on
// its own, median of repeated runs, for the 1080p screen and the 30-line page.
#include <algorithm>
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

struct Stages {
  std::vector<double> orientation, det_prep, det_run, geometry, crops, rec_run, decode, total;
};

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One pass through the stages in the pipeline's order; `false` on any failure.
bool time_once(const OcrEngineHolder& h, const Image& image, Stages& s) {
  auto t = Clock::now();
  auto input = prepare_detection_input(image, h.det_config);
  if (!input) return false;
  s.det_prep.push_back(ms_since(t));

  t = Clock::now();
  auto map = run_inference(h.det_engine, input->tensor);
  if (!map) return false;
  s.det_run.push_back(ms_since(t));

  t = Clock::now();
  const std::size_t hm = map->shape[2], wm = map->shape[3];
  auto mask = binarize_map(map->data, wm, hm, h.det_config.binary_threshold);
  auto boxes = boxes_from_mask(mask, {std::uint32_t(wm), std::uint32_t(hm), input->width, input->height, image.width,
                                      image.height},
                               h.det_config);
  s.geometry.push_back(ms_since(t));

  t = Clock::now();
  if (h.orientation) {
    std::vector<Rect> regions;
    for (const TextBox& b : boxes) regions.push_back(b.rect);
    vote_line_orientation(image, regions, h.orientation->engine, h.orientation->config,
                          h.pipeline.orientation_min_confidence);
  }
  s.orientation.push_back(ms_since(t));

  double crops = 0, runs = 0, decode = 0;
  t = Clock::now();
  for (TextBox& b : boxes) pad_text_box(b, h.det_config.padding, image.width, image.height);
  std::vector<std::uint32_t> widths;
  for (const TextBox& b : boxes) widths.push_back(line_target_width(b, h.rec_config.target_height));
  crops += ms_since(t);
  for (const auto& batch : plan_line_batches(widths, h.rec_config.batch_size)) {
    t = Clock::now();
    std::vector<TextBox> group;
    std::vector<std::uint32_t> group_widths;
    for (std::size_t i : batch) {
      group.push_back(boxes[i]);
      group_widths.push_back(widths[i]);
    }
    auto tensor = build_line_batch(image, group, group_widths, h.rec_config);
    if (!tensor) return false;
    crops += ms_since(t);
    t = Clock::now();
    auto out = run_inference(h.rec_engine, *tensor);
    if (!out) return false;
    runs += ms_since(t);
    t = Clock::now();
    const std::size_t item = out->shape[1] * out->shape[2];
    for (std::size_t k = 0; k < out->shape[0]; ++k)
      if (!ctc_greedy_decode(std::span<const float>(out->data.data() + k * item, item), {out->shape[1], out->shape[2]},
                             h.charset, h.rec_config))
        return false;
    decode += ms_since(t);
  }
  s.crops.push_back(crops);
  s.rec_run.push_back(runs);
  s.decode.push_back(decode);

  t = Clock::now();
  if (!recognize_image(h, image)) return false;
  s.total.push_back(ms_since(t));
  return true;
}

}  // namespace
}  // namespace norlet::recognition::bench

int main(int argc, char** argv) {
  using namespace norlet::recognition;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  auto holder = bench::must_build_holder();
  for (const char* name : {"screen_1080p", "page30"}) {
    Image image = testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/" + name + ".png");
    bench::Stages s;
    for (int i = 0; i < runs; ++i)
      if (!bench::time_once(holder, image, s)) {
        std::fprintf(stderr, "[ocr-bench] %s: a stage failed\n", name);
        return 1;
      }
    std::printf("%s (%ux%u), median of %d runs, load average %s\n", name, image.width, image.height, runs,
                bench::load_average().c_str());
    const std::pair<const char*, std::vector<double>*> rows[] = {
        {"detection preprocessing (resize + normalise)", &s.det_prep},
        {"detection run", &s.det_run},
        {"box geometry (mask, borders, boxes)", &s.geometry},
        {"orientation (line vote, one batch)", &s.orientation},
        {"crops (padding, widths, warps into the batch)", &s.crops},
        {"recognition runs", &s.rec_run},
        {"decoding", &s.decode},
        {"whole pipeline (recognize_image)", &s.total}};
    for (const auto& [label, values] : rows) std::printf("  %-48s %8.1f ms\n", label, bench::median(*values));
  }
  return 0;
}
