/*
 * Trims white space from both ends of UTF-8 text, by decoded characters or, for ASCII, by bytes.
 * The results are views into the caller's text and live no longer than it does.
 */
#include "text/white_space.h"

#include "text/utf8.h"

namespace norlet::text {
namespace {
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    auto one = decode_one(s, begin);
    if (!one || !is_unicode_space(one->first)) break;
    begin += one->second;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Steps back over continuation bytes to the last character's lead: for E3 80 80 (U+3000) from
    // the final 80 to E3.
    std::size_t start = end - 1;
    while (start > begin && is_continuation(s[start])) --start;
    auto one = decode_one(s, start);
    // The sequence must end exactly at `end`. In 20 80 the space decodes with length 1, short of
    // the stray 80, so both stay.
    if (!one || start + one->second != end || !is_unicode_space(one->first)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace norlet::text
