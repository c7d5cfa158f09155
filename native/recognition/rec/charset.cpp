/*
 * Decodes a UTF-8 list into a table of code points in one pass, and gives up on the whole list at
 * the first malformed sequence rather than skipping it.
 */
#include "recognition/rec/charset.h"

#include <cstdio>

namespace norlet::recognition {

namespace {

constexpr std::size_t kReservedEntries = 2;  // the blank and the trailing space

}  // namespace

std::expected<CharTable, OcrError> parse_charset(std::string_view list) {
  CharTable table{U' '};
  const auto* s = reinterpret_cast<const unsigned char*>(list.data());
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char b = s[i];
    // The lead byte's top bits give the length; 0 marks a stray continuation byte or one from 0xF8
    // up, which `ok` then refuses. For 0xC3 0xA9 the length is 2, and c goes from 3 to 3 << 6 |
    // 0x29 = 0xE9.
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (s[i + k] & 0xC0) == 0x80;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMinForLength[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
    if (!ok) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "invalid UTF-8 sequence at byte %zu", i);
      return std::unexpected(OcrError::charset(std::string("UTF-8 decode error: ") + msg));
    }
    if (c != U'\n' && c != U'\r') table.push_back(c);
    i += len;
  }
  table.push_back(U' ');
  // An empty list, or one of line breaks only, leaves just the two reserved entries.
  if (table.size() <= kReservedEntries) return std::unexpected(OcrError::charset("Charset too small"));
  return table;
}

}  // namespace norlet::recognition
