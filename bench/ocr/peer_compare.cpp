// Ours, the npm peer and Tesseract on the same images in the same run: per
// image the median time and the character accuracy of each, and our time as a
// ratio to each peer. The npm peer's results come in as JSON (argv[1]).
#include <tesseract/baseapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "accuracy_set.h"
#include "bench_support.h"

namespace {

using namespace norlet::recognition;
using Clock = std::chrono::steady_clock;

// Gives plain strings the TextLine form that score_lines takes, so both peers' texts are scored by
// the same function as our own lines.
std::vector<TextLine> as_lines(const std::vector<std::string>& texts) {
  std::vector<TextLine> lines;
  for (const auto& t : texts) lines.push_back(TextLine{t, {}, 1.0f});
  return lines;
}

// Sorts the timings and takes the element at size / 2 without averaging: of 5 runs that is the
// third smallest, of 4 runs the larger of the two middle ones.
template <typename Fn>
double median_ms(int runs, Fn&& fn) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    fn();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Lines holding only spaces or tabs are dropped, so "a\n \nb\n" gives two lines. A null text
// counts as empty and gives none.
std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text ? text : "");
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t") != std::string::npos) out.push_back(line);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  nlohmann::json peer = nlohmann::json::object();
  if (argc > 1) {
    std::ifstream f(argv[1]);
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // line turns into an empty object. Either way the run goes on, without npm figures.
    if (f) peer = nlohmann::json::parse(f, nullptr, false);
    if (peer.is_discarded()) peer = nlohmann::json::object();
  }
  auto holder = bench::must_build_holder();
  tesseract::TessBaseAPI tess;
  // Init returns 0 on success. A failure only leaves the Tesseract columns at zero.
  const bool have_tess = tess.Init(nullptr, "chi_sim+eng") == 0;
  if (!have_tess) std::fprintf(stderr, "[ocr-bench] Tesseract chi_sim+eng unavailable\n");

  auto cases = testing::load_accuracy_set(NORLET_OCR_ACCURACY_DIR);
  auto ui = testing::load_accuracy_set(std::string(NORLET_OCR_ACCURACY_DIR) + "/ui");
  for (auto& c : ui) cases.push_back(std::move(c));
  std::ifstream load("/proc/loadavg");
  std::string load1;
  load >> load1;
  std::printf("median of %d runs, 4 threads, load average %s\n", runs, load1.c_str());
  std::printf("%-18s %10s %6s | %10s %6s %6s | %10s %6s %6s\n", "image", "ours ms", "chars", "npm ms", "chars",
              "ratio", "tess ms", "chars", "ratio");
  for (const auto& c : cases) {
    std::vector<TextLine> ours;
    // Each run overwrites `ours`, so the lines scored below are those of the last run.
    const double ours_ms = median_ms(runs, [&] { ours = *recognize_image(holder, c.image); });
    const double ours_acc = testing::score_lines(c.expected, ours).char_accuracy();

    // Zeros stand for "no result" and also keep the ratio at 0.00 in the table.
    double npm_ms = 0, npm_acc = 0;
    if (peer.contains(c.name)) {
      npm_ms = peer[c.name]["ms"].get<double>();
      npm_acc = testing::score_lines(c.expected, as_lines(peer[c.name]["lines"].get<std::vector<std::string>>()))
                    .char_accuracy();
    }
    double tess_ms = 0, tess_acc = 0;
    if (have_tess) {
      std::vector<std::string> texts;
      tess_ms = median_ms(runs, [&] {
        // Four bytes per pixel and a stride of width * 4: the rows must follow each other without
        // padding, 3600 bytes each for a 900-pixel image.
        tess.SetImage(c.image.pixels.data(), int(c.image.width), int(c.image.height), 4, int(c.image.width) * 4);
        // GetUTF8Text hands over a new[] buffer that the caller must free, hence the array form of
        // unique_ptr.
        std::unique_ptr<char[]> text(tess.GetUTF8Text());
        texts = split_lines(text.get());
      });
      tess_acc = testing::score_lines(c.expected, as_lines(texts)).char_accuracy();
    }
    // A ratio below 1 means ours is faster: 50 ms against 100 ms prints 0.50.
    std::printf("%-18s %10.1f %5.1f%% | %10.1f %5.1f%% %6.2f | %10.1f %5.1f%% %6.2f\n", c.name.c_str(), ours_ms,
                100 * ours_acc, npm_ms, 100 * npm_acc, npm_ms > 0 ? ours_ms / npm_ms : 0.0, tess_ms, 100 * tess_acc,
                tess_ms > 0 ? ours_ms / tess_ms : 0.0);
  }
  tess.End();
  return 0;
}
