#include "recognition/rec/masked_text.h"

#include <algorithm>
#include <vector>

namespace norlet::recognition {

namespace {

bool sign(char32_t c) {
  if (c < 0x80) return !((c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z'));
  // Dots, rings, stars and full-width signs the model reads a dot as; no
  // letter of any script and no ideograph.
  return (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x3003) || (c >= 0xFF01 && c <= 0xFF0F) ||
         c == 0xB7 || c == 0xB0;
}

}  // namespace

std::size_t masking_dots(const LineGaps& gaps) {
  std::vector<LineGaps::InkRun> runs = gaps.ink_runs();
  if (runs.size() < 3) return 0;
  auto width = [](const LineGaps::InkRun& r) { return static_cast<double>(r.end - r.begin); };
  auto height = [](const LineGaps::InkRun& r) { return static_cast<double>(r.bottom - r.top); };
  std::vector<double> widths;
  for (const auto& r : runs) widths.push_back(width(r));
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  const double size = widths[widths.size() / 2];
  // A field's border stands at an end as a thin upright stroke.
  while (!runs.empty() && width(runs.front()) < 0.4 * size) runs.erase(runs.begin());
  while (!runs.empty() && width(runs.back()) < 0.4 * size) runs.pop_back();
  if (runs.size() < 3) return 0;
  double min_gap = 1e9, max_gap = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const double w = width(runs[i]), h = height(runs[i]);
    if (h <= 0 || w < 0.7 * size || w > 1.4 * size || w < 0.65 * h || w > 1.5 * h) return 0;
    if (i > 0) {
      const double gap = static_cast<double>(runs[i].begin - runs[i - 1].end);
      min_gap = std::min(min_gap, gap);
      max_gap = std::max(max_gap, gap);
    }
  }
  // Even steps, each gap no wider than two dots.
  if (max_gap > 2 * size || max_gap > 1.6 * min_gap + 2) return 0;
  return runs.size();
}

void read_masking_dots(RecognizedText& reading, const LineGaps& gaps, float score) {
  bool stars = true, any = false;
  for (const auto& [c, p] : reading.chars) {
    if (c == U' ') continue;
    if (!sign(c)) return;
    any = true;
    stars = stars && c == U'*';
  }
  if (any && stars) return;
  const std::size_t n = masking_dots(gaps);
  if (n == 0) return;
  reading.chars.assign(n, {U'•', score});
  reading.text.clear();
  for (std::size_t i = 0; i < n; ++i) append_utf8(reading.text, U'•');
  reading.score = score;
}

}  // namespace norlet::recognition
