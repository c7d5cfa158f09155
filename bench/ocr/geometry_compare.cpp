// How well both rendered sets (plain lines and pages, UI screens) are read at
// other box geometries: pairs of padding and unclip ratio from the command
// line, by default the embedded pair and its neighbours. Lines exact are in
// the order-independent form the accuracy tests use.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "accuracy_set.h"
#include "bench_support.h"

int main(int argc, char** argv) {
  using namespace norlet::recognition;
  auto holder = bench::must_build_holder();
  std::vector<std::pair<std::uint32_t, float>> geometries;
  for (int i = 1; i + 1 < argc; i += 2)
    geometries.emplace_back(static_cast<std::uint32_t>(std::atoi(argv[i])), std::strtof(argv[i + 1], nullptr));
  if (geometries.empty()) {
    const std::uint32_t p = holder.det_config.padding;
    const float u = holder.det_config.unclip_ratio;
    geometries = {{p, u}, {0, u}, {p > 2 ? p - 2 : 0, u}, {p, u - 0.25f}, {p, u + 0.25f}, {p, 2.0f}};
  }
  const auto plain = testing::load_accuracy_set(NORLET_OCR_ACCURACY_DIR);
  const auto ui = testing::load_accuracy_set(std::string(NORLET_OCR_ACCURACY_DIR) + "/ui");
  for (const auto& [padding, unclip] : geometries) {
    holder.det_config.padding = padding;
    holder.det_config.unclip_ratio = unclip;
    testing::AccuracyScore scores[2];
    for (int s = 0; s < 2; ++s)
      for (const auto& c : s == 0 ? plain : ui) {
        auto lines = recognize_image(holder, c.image);
        if (!lines) {
          std::fprintf(stderr, "[ocr-bench] %s: %s\n", c.name.c_str(), lines.error().text().c_str());
          return 1;
        }
        scores[s] += testing::score_lines(c.expected, *lines);
      }
    std::printf("padding %u unclip %.2f:  plain %2zu/%2zu exact %6.2f%% chars   ui %2zu/%2zu exact %6.2f%% chars\n",
                padding, unclip, scores[0].exact, scores[0].lines, 100 * scores[0].char_accuracy(), scores[1].exact,
                scores[1].lines, 100 * scores[1].char_accuracy());
    for (const auto& score : scores)
      for (const auto& m : score.misses) std::printf("    %s\n", m.c_str());
  }
  return 0;
}
