/*
 * Filters out icons that were read as characters, at two levels: whole boxes among a set of lines,
 * and the first character within one reading. The decisions rest on the decoded text, the scores
 * and the box geometry; no pixels are looked at. Both filters do nothing when icon_min_score is
 * zero, negative or NaN, and both keep what is left in its order.
 */
#include "recognition/icon_lines.h"

#include <algorithm>
#include <optional>

namespace norlet::recognition {

namespace {

// The one character of a reading of one character, blanks aside.
std::optional<char32_t> only_character(const std::string& text) {
  // Only the plain space is trimmed; an empty or all-blank text has no character.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(' ');
  const auto* s = reinterpret_cast<const unsigned char*>(text.data() + first);
  const std::size_t n = last - first + 1;
  std::size_t len;
  char32_t c;
  // The UTF-8 lead byte gives the sequence length and the top bits of the code point. A stray
  // continuation byte matches no branch and yields nothing.
  if (s[0] < 0x80) len = 1, c = s[0];
  else if ((s[0] & 0xE0) == 0xC0) len = 2, c = s[0] & 0x1F;
  else if ((s[0] & 0xF0) == 0xE0) len = 3, c = s[0] & 0x0F;
  else if ((s[0] & 0xF8) == 0xF0) len = 4, c = s[0] & 0x07;
  else return std::nullopt;
  // Also keeps the loop below inside the text when a sequence is cut short.
  if (n != len) return std::nullopt;
  // Each continuation byte adds six bits: E2 98 85 goes 0x2, 0x98, 0x2605.
  for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (s[i] & 0x3F);
  return c;
}

// Arrows, maths signs, shapes, stars and other symbols.
bool symbol(char32_t c) { return (c >= 0x2190 && c <= 0x2BFF) || c == 0x203B; }

// Marks that close or follow text: an icon's strokes, never a line's first.
bool closing_mark(char32_t c) {
  switch (c) {
    case 0x3001: case 0x3002: case 0x3009: case 0x300B: case 0x300D: case 0x300F: case 0x3011:
    case 0xFF09: case 0xFF0C: case 0xFF1A: case 0xFF1B: case 0xFF01: case 0xFF1F:
      return true;
    default:
      return false;
  }
}

bool beside(const Rect& icon, const Rect& line, float reach) {
  const float top = std::max<float>(icon.top, line.top);
  const float bottom =
      std::min<float>(icon.top + static_cast<float>(icon.height), line.top + static_cast<float>(line.height));
  // The same row means a vertical overlap of at least 60% of the lower box's height: heights 20
  // and 30 need 12.
  const float smaller = static_cast<float>(std::min(icon.height, line.height));
  if (bottom - top < 0.6f * smaller) return false;
  const float h = static_cast<float>(icon.height);
  const float icon_right = icon.left + static_cast<float>(icon.width);
  const float line_right = line.left + static_cast<float>(line.width);
  // Boxes that overlap sideways give a negative gap, which passes for a reach of zero or more.
  const float gap = line.left >= icon.left ? line.left - icon_right : icon.left - line_right;
  return gap <= reach * h;
}

}  // namespace

std::vector<TextLine> drop_icon_lines(std::vector<TextLine> lines, const OcrPipelineConfig& config) {
  if (!(config.icon_min_score > 0)) return lines;
  std::vector<bool> icon(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TextLine& l = lines[i];
    if (!(l.score < config.icon_min_score)) continue;
    const auto c = only_character(l.text);
    // 0x250 is the first code point after Latin Extended-B, so accented Latin letters stay too.
    if (!c || *c < 0x250) continue;
    if (static_cast<float>(l.box.rect.width) > config.icon_width * static_cast<float>(l.box.rect.height)) continue;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (j == i || only_character(lines[j].text)) continue;
      if (beside(l.box.rect, lines[j].box.rect, config.icon_reach)) {
        icon[i] = true;
        break;
      }
    }
  }
  // Lines are moved only after each one is judged, because the loop above reads every line's text
  // as a possible neighbour.
  std::vector<TextLine> kept;
  kept.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!icon[i]) kept.push_back(std::move(lines[i]));
  return kept;
}

void drop_leading_icon(RecognizedText& reading, const OcrPipelineConfig& config) {
  auto& chars = reading.chars;
  if (!(config.icon_min_score > 0) || chars.size() < 3) return;
  const auto [c, p] = chars[0];
  const bool spaced = chars[1].first == U' ';
  // Counts what would remain, blanks aside: a star, a space and "1" leave one character, so that
  // reading stays whole.
  std::size_t rest = 0;
  for (std::size_t i = spaced ? 2 : 1; i < chars.size(); ++i) rest += chars[i].first != U' ';
  if (rest < 2) return;
  // Set apart by a space: any sign or glyph outside the Latin scripts.
  // Against the text: a symbol (a star, a tick, a reference mark) before an
  // ideograph, or a closing mark no text starts with.
  bool icon;
  if (spaced) icon = c >= 0x250 && p < config.icon_min_score;
  else if (closing_mark(c)) icon = true;
  else icon = symbol(c) && unspaced_script(chars[1].first);
  if (!icon) return;
  const std::size_t drop = spaced ? 2 : 1;
  chars.erase(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(drop));
  reading.text.clear();
  // The score becomes the mean over the remaining characters, blanks included: 0.3, 0.9, 0.8, 1.0
  // without the first two gives 0.9. At least two characters remain, so the divisor is never zero.
  float sum = 0;
  for (const auto& [ch, q] : chars) {
    append_utf8(reading.text, ch);
    sum += q;
  }
  reading.score = sum / static_cast<float>(chars.size());
}

}  // namespace norlet::recognition
