/*
 * Rewrites a decoded reading in place, turning full-width signs into ASCII where the characters
 * around them call for it. One pass runs left to right, so a decision sees the widths already
 * settled before it and the raw ones after it. The text is then rebuilt from the characters, which
 * keeps the two in step.
 */
#include "recognition/rec/width_forms.h"

#include <cstddef>
#include <vector>

namespace norlet::recognition {

namespace {

// Both ranges run in the same order, so one offset serves: 0xFF1A becomes 0x3A. Holds only for c
// that passes full_width.
constexpr char32_t narrowed(char32_t c) { return c - 0xFF01 + 0x21; }

bool full_width(char32_t c) { return c >= 0xFF01 && c <= 0xFF5E; }

bool ascii(char32_t c) { return c > 0x20 && c < 0x7F; }

bool opening(char32_t c) { return c == U'(' || c == U'[' || c == U'{'; }

bool closing(char32_t c) { return c == U')' || c == U']' || c == U'}'; }

}  // namespace

void narrow_latin_forms(RecognizedText& reading) {
  auto& chars = reading.chars;
  if (chars.empty()) return;
  bool ideographs = false;
  for (const auto& [c, p] : chars) ideographs = ideographs || unspaced_script(c);
  // The nearest character that is not a blank, either side of i.
  auto neighbour = [&](std::size_t i, int step) -> char32_t {
    for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) + step; k >= 0 && k < static_cast<std::ptrdiff_t>(chars.size());
         k += step)
      if (chars[static_cast<std::size_t>(k)].first != U' ') return chars[static_cast<std::size_t>(k)].first;
    return 0;
  };
  bool changed = false;
  std::vector<bool> open_narrow;  // per open bracket, whether it was narrowed or narrow
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t& c = chars[i].first;
    const char32_t before = i > 0 ? chars[i - 1].first : 0, after = i + 1 < chars.size() ? chars[i + 1].first : 0;
    char32_t to = c;
    if (c == 0x2103 && before == 0xB0) {
      to = U'C';
    } else if (!ideographs && (c == 0x3002 || c == 0x3001)) {
      to = c == 0x3002 ? U'.' : U',';
    } else if (full_width(c)) {
      const char32_t n = narrowed(c);
      // At either end of the reading neighbour gives 0, which is not ASCII, so a sign there is
      // never between.
      const bool between = ascii(neighbour(i, -1)) && ascii(neighbour(i, 1));
      if (!ideographs || between) to = n;
      else if (opening(n) && ascii(after)) to = n;
      else if (closing(n) && (ascii(before) || (!open_narrow.empty() && open_narrow.back()))) to = n;
    }
    if (to != c) {
      c = to;
      changed = true;
    }
    // Taken after the rewrite, so the stack holds final widths. In an ideographic line's （A。） the
    // opening bracket narrows before A, and the closing one follows it although 。 stands in front.
    const char32_t n = full_width(c) ? narrowed(c) : c;
    if (opening(n)) open_narrow.push_back(c == n);
    else if (closing(n) && !open_narrow.empty()) open_narrow.pop_back();
  }
  if (!changed) return;
  reading.text.clear();
  for (const auto& [c, p] : chars) append_utf8(reading.text, c);
}

}  // namespace norlet::recognition
