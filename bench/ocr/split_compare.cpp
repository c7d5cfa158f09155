// Each box of both sets read alone, as a lone line is, whole and cut at its
// word gaps: the lines whose reading the cut changes, and the time of the
// lone reads. Arguments: pairs of "min_width min_part_width" to compare
// with the embedded setting (e.g. `240 160 200 0`).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accuracy_set.h"
#include "bench_support.h"

using namespace norlet::recognition;
using testing::trimmed;

int main(int argc, char** argv) {
  auto holder = bench::must_build_holder();
  const OcrEngineHolder& h = holder;
  std::vector<std::pair<std::string, OcrRecognizeConfig>> configs;
  OcrRecognizeConfig whole = h.rec_config;
  whole.split.min_width = 0;
  configs.emplace_back("embedded", h.rec_config);
  for (int i = 1; i + 1 < argc; i += 2) {
    OcrRecognizeConfig c = h.rec_config;
    c.split.min_width = static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10));
    c.split.min_part_width = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    configs.emplace_back(std::string(argv[i]) + "/" + argv[i + 1], c);
  }
  std::vector<int> changed(configs.size()), lines(configs.size());
  std::vector<double> ms(configs.size());
  double whole_ms = 0;
  const std::string root = NORLET_OCR_ACCURACY_DIR;
  for (const std::string& dir : {root, root + "/ui"}) {
    for (const auto& c : testing::load_accuracy_set(dir)) {
      // Its lines read upright only after the orientation step, which a box read alone skips.
      if (c.name.ends_with("_rot180")) continue;
      auto boxes = detect_text(TextDetector{h.det_engine, h.det_config}, c.image);
      if (!boxes) return 1;
      for (TextBox box : *boxes) {
        box = read_region(box, h.rec_config.read_margin, h.rec_config.read_end_margin, c.image.width, c.image.height);
        auto read = [&](const OcrRecognizeConfig& cfg, double& total) {
          auto t0 = std::chrono::steady_clock::now();
          auto r = recognize_lines(c.image, {&box, 1}, h.rec_engine, h.charset, cfg);
          total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
          return r && !r->empty() ? trimmed((*r)[0].text) : std::string("<failed>");
        };
        const std::string base = read(whole, whole_ms);
        for (std::size_t k = 0; k < configs.size(); ++k) {
          const std::string got = read(configs[k].second, ms[k]);
          ++lines[k];
          if (got != base) {
            ++changed[k];
            std::printf("%-10s %-16s \"%s\" -> \"%s\"\n", configs[k].first.c_str(), c.name.c_str(), base.c_str(),
                        got.c_str());
          }
        }
      }
    }
  }
  std::printf("whole: %.1f ms in all\n", whole_ms);
  for (std::size_t k = 0; k < configs.size(); ++k)
    std::printf("%-10s %d of %d lines changed, %.1f ms in all\n", configs[k].first.c_str(), changed[k], lines[k],
                ms[k]);
  return 0;
}
