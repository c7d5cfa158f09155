// What recognition made of each box of the UI screens (or of the screens
// named on the command line): the padded box, the line width and the model's
// steps, the text, and two counts about spaces. "near" counts steps where the
// blank won but a space had at least kNearSpace; "dropped" counts steps where
// a space won and the character threshold removed it.
#include <cstdio>
#include <cstring>
#include <string>

#include "accuracy_set.h"
#include "bench_support.h"

namespace {

constexpr float kNearSpace = 0.3f;

}  // namespace

int main(int argc, char** argv) {
  using namespace norlet::recognition;
  auto holder = bench::must_build_holder();
  const OcrEngineHolder& h = holder;
  const std::size_t space = h.charset.size() - 1;  // the table's trailing space
  for (const auto& c : testing::load_accuracy_set(std::string(NORLET_OCR_ACCURACY_DIR) + "/ui")) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i) wanted = wanted || c.name == argv[i];
    if (!wanted) continue;
    auto boxes = detect_text(TextDetector{h.det_engine, h.det_config}, c.image);
    if (!boxes) {
      std::fprintf(stderr, "[ocr-bench] %s: %s\n", c.name.c_str(), boxes.error().text().c_str());
      return 1;
    }
    std::printf("%s: %zu boxes\n", c.name.c_str(), boxes->size());
    for (TextBox box : *boxes) {
      box = read_region(box, h.rec_config.read_margin, h.rec_config.read_end_margin, c.image.width, c.image.height);
      const std::uint32_t width = line_target_width(box, h.rec_config.target_height);
      auto tensor = build_line_batch(c.image, {&box, 1}, {&width, 1}, h.rec_config);
      if (!tensor) return 1;
      auto out = run_inference(h.rec_engine, *tensor);
      if (!out || out->shape.size() != 3) return 1;
      const std::size_t steps = out->shape[1], classes = out->shape[2];
      auto text = ctc_greedy_decode(out->data, {steps, classes}, h.charset, h.rec_config);
      if (!text) return 1;
      int near = 0, dropped = 0;
      for (std::size_t t = 0; t < steps; ++t) {
        const float* row = out->data.data() + t * classes;
        std::size_t best = 0;
        for (std::size_t k = 1; k < classes; ++k)
          if (row[k] > row[best]) best = k;
        if (best == 0 && space < classes && row[space] >= kNearSpace) ++near;
        if (best == space && row[best] < h.rec_config.min_char_score) ++dropped;
      }
      std::printf("  %4d,%-4d %4ux%-3u width %4u steps %3zu near %d dropped %d  \"%s\"\n", box.rect.left, box.rect.top,
                  box.rect.width, box.rect.height, width, steps, near, dropped, text->text.c_str());
    }
  }
  return 0;
}
