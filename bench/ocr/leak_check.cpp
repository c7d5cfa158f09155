// Runs the pipeline 1,000 times, alternating two images of different sizes so
// that every run brings new tensor shapes, and reports how the resident set moved.
#include <cstdio>
#include <cstdlib>

#include "accuracy_set.h"
#include "bench_support.h"

int main(int argc, char** argv) {
  using namespace norlet::recognition;
  constexpr int kRuns = 1000;
  constexpr long kAllowedGrowthKib = 10 * 1024;
  const char* first = argc > 1 ? argv[1] : "document";
  const char* second = argc > 2 ? argv[2] : "en_line";
  auto holder = bench::must_build_holder();
  const Image images[] = {testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/" + first + ".png"),
                          testing::load_png_rgba(std::string(NORLET_OCR_ACCURACY_DIR) + "/" + second + ".png")};

  for (const Image& image : images)
    if (!recognize_image(holder, image)) return 1;
  const long after_first = bench::rss_kib();
  long highest = after_first;
  for (int i = 2; i < kRuns; ++i) {
    if (!recognize_image(holder, images[i % 2])) return 1;
    if (long now = bench::rss_kib(); now > highest) highest = now;
  }
  const long last = bench::rss_kib();
  std::printf("%s + %s: RSS after the first runs %ld KiB, after %d runs %ld KiB (growth %+ld KiB, highest %ld KiB)\n",
              first, second, after_first, kRuns, last, last - after_first, highest);
  return last - after_first <= kAllowedGrowthKib ? 0 : 2;
}
