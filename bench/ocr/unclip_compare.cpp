// Prints how well the rendered set is read at the two candidate unclip ratios.
#include <cstdio>

#include "accuracy_set.h"
#include "bench_support.h"

int main() {
  using namespace norlet::recognition;
  auto holder = bench::must_build_holder();
  auto cases = testing::load_accuracy_set(NORLET_OCR_ACCURACY_DIR);
  for (float ratio : {1.5f, 2.0f}) {
    // Only this setting changes between the two passes; the engines are built once and reused, so
    // differences in the scores come from the ratio.
    holder.det_config.unclip_ratio = ratio;
    testing::AccuracyScore total;
    for (const auto& c : cases) {
      auto lines = recognize_image(holder, c.image);
      // One unreadable image stops the run, so a printed total always covers the full set.
      if (!lines) {
        std::fprintf(stderr, "[ocr-bench] %s: %s\n", c.name.c_str(), lines.error().text().c_str());
        return 1;
      }
      auto s = testing::score_lines(c.expected, *lines);
      std::printf("unclip %.1f  %-18s %2zu/%2zu lines exact  %6.2f%% chars\n", ratio, c.name.c_str(), s.exact, s.lines,
                  100 * s.char_accuracy());
      total += s;
    }
    std::printf("unclip %.1f  TOTAL              %2zu/%2zu lines exact  %6.2f%% chars\n", ratio, total.exact,
                total.lines, 100 * total.char_accuracy());
    // Misses are gathered in the total and listed after it, once per ratio.
    for (const auto& m : total.misses) std::printf("    %s\n", m.c_str());
  }
  return 0;
}
