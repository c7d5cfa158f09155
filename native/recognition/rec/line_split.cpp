/*
 * Cuts a line tensor at blank gaps and puts the readings of its parts together again.
 * plan_line_cuts calls find_word_gap on one part after another and returns column positions,
 * column_slice copies the columns between two of them into a tensor of their own, and
 * join_readings merges two neighbouring readings. The left reading must be passed first, since
 * characters are joined in that order.
 */
#include "recognition/rec/line_split.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace norlet::recognition {

namespace {

// CJK punctuation and full-width forms carry their own blank.
bool spaced_by_itself(char32_t c) { return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF); }

// Whether the blank gap between two characters is a space.
bool gap_is_space(char32_t left, char32_t right) {
  if (spaced_by_itself(left) || spaced_by_itself(right)) return false;
  return !(unspaced_script(left) && unspaced_script(right));
}

// Changes only the characters; text and score go stale until join_readings builds them anew.
void drop_spaces_at(RecognizedText& t, bool front) {
  auto& chars = t.chars;
  if (front) {
    auto first = std::find_if(chars.begin(), chars.end(), [](const auto& c) { return c.first != U' '; });
    chars.erase(chars.begin(), first);
  } else {
    while (!chars.empty() && chars.back().first == U' ') chars.pop_back();
  }
}

}  // namespace

// Leaves out 0x3000 to 0x303F, which spaced_by_itself covers.
bool unspaced_script(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3040 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

std::optional<std::uint32_t> find_word_gap(const Tensor& line, std::uint32_t begin, std::uint32_t end,
                                           const LineSplitConfig& config) {
  if (line.shape.size() != 4 || line.shape[0] < 1 || line.shape[1] != 3) return std::nullopt;
  const std::size_t h = line.shape[2], w = line.shape[3];
  end = static_cast<std::uint32_t>(std::min<std::size_t>(end, w));
  // The size check covers every index that `blank` computes below.
  if (line.data.size() < 3 * h * w || config.min_gap == 0 || begin >= end) return std::nullopt;
  auto blank = [&](std::uint32_t x) {
    for (std::size_t c = 0; c < 3; ++c) {
      float lo = INFINITY, hi = -INFINITY;
      for (std::size_t y = 0; y < h; ++y) {
        const float v = line.data[(c * h + y) * w + x];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      if (!(hi - lo < config.blank_range)) return false;
    }
    return true;
  };
  // For columns 0 to 1000 a gap must lie wholly within 300 to 700, and the one whose middle is
  // nearest 500 wins. The cut therefore never falls on either end, and both parts hold columns.
  const double span = end - begin, lowest = begin + span * 0.3, highest = begin + span * 0.7,
               centre = begin + span / 2;
  std::optional<std::uint32_t> best;
  double best_distance = INFINITY;
  for (std::uint32_t x = begin; x < end;) {
    if (!blank(x)) {
      ++x;
      continue;
    }
    const std::uint32_t a = x;
    while (x < end && blank(x)) ++x;
    if (x - a < config.min_gap || a < lowest || x > highest) continue;
    const double distance = std::abs((a + x) / 2.0 - centre);
    if (distance < best_distance) {
      best_distance = distance;
      best = (a + x) / 2;
    }
  }
  return best;
}

std::vector<std::uint32_t> plan_line_cuts(const Tensor& line, std::uint32_t width, std::size_t pieces,
                                          const LineSplitConfig& config) {
  // Part p spans bounds[p] to bounds[p + 1], and whole[p] belongs to it, so both vectors must grow
  // together. Each round adds a cut or marks a part as whole, which is why the loop ends.
  std::vector<std::uint32_t> bounds{0, width};  // sorted part boundaries
  std::vector<bool> whole(1, false);            // parts that have no gap to cut
  while (bounds.size() - 1 < pieces) {
    // An index no part can have, standing for none found yet.
    std::size_t widest = bounds.size();
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p)
      if (!whole[p] && bounds[p + 1] - bounds[p] >= config.min_width &&
          (widest == bounds.size() || bounds[p + 1] - bounds[p] > bounds[widest + 1] - bounds[widest]))
        widest = p;
    if (widest == bounds.size()) break;
    auto cut = find_word_gap(line, bounds[widest], bounds[widest + 1], config);
    if (!cut) {
      // The next round then tries the widest of the other parts.
      whole[widest] = true;
      continue;
    }
    bounds.insert(bounds.begin() + static_cast<std::ptrdiff_t>(widest) + 1, *cut);
    whole.insert(whole.begin() + static_cast<std::ptrdiff_t>(widest) + 1, false);
  }
  // Drops the outer bounds 0 and `width`, leaving only the cuts; an uncut line gives an empty
  // list.
  return {bounds.begin() + 1, bounds.end() - 1};
}

Tensor column_slice(const Tensor& line, std::uint32_t begin, std::uint32_t end, std::uint32_t min_width) {
  const std::size_t h = line.shape[2], w = line.shape[3];
  end = static_cast<std::uint32_t>(std::min<std::size_t>(end, w));
  begin = std::min(begin, end);
  const std::size_t n = end - begin, out_w = std::max<std::size_t>(n, min_width);
  Tensor out;
  out.shape = {1, 3, h, out_w};
  out.data.assign(3 * h * out_w, 0.0f);
  // The three planes lie one after another, so they copy as 3 * h rows alike. An empty range
  // copies nothing and leaves only padding.
  for (std::size_t row = 0; row < 3 * h; ++row)
    if (n) std::memcpy(&out.data[row * out_w], &line.data[row * w + begin], n * sizeof(float));
  return out;
}

RecognizedText join_readings(RecognizedText left, RecognizedText right) {
  // Trimming comes first, so that the characters compared at the cut are real ones and not blanks.
  drop_spaces_at(left, false);
  drop_spaces_at(right, true);
  RecognizedText out;
  out.chars = std::move(left.chars);
  if (!out.chars.empty() && !right.chars.empty() && gap_is_space(out.chars.back().first, right.chars.front().first))
    out.chars.emplace_back(U' ', std::min(out.chars.back().second, right.chars.front().second));
  out.chars.insert(out.chars.end(), right.chars.begin(), right.chars.end());
  // The added space counts in the mean: between characters of 0.9 and 0.6 it gets 0.6, and the
  // score is 2.1 / 3 = 0.7.
  float sum = 0;
  for (const auto& [ch, p] : out.chars) {
    append_utf8(out.text, ch);
    sum += p;
  }
  out.score = out.chars.empty() ? 0.0f : sum / static_cast<float>(out.chars.size());
  return out;
}

}  // namespace norlet::recognition
