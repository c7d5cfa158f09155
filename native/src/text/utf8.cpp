/*
 * Checks, decodes, repairs and converts UTF-8. The table in lead_of decides what may start a
 * sequence; decode_one accepts a whole sequence by it, and subpart_at measures the remains of a
 * broken one. walk runs these two over a text and hands each scalar and its bytes to a sink, so
 * decoding, repair and the UTF-16 conversion treat faults alike. The functions keep no state
 * between calls.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

#include "text/ascii_utf8.h"

namespace norlet::text {
namespace {

// How a lead byte starts a sequence: its length and the range allowed for the
// byte after it (narrower after E0, ED, F0 and F4: no overlongs, no
// surrogates, nothing past U+10FFFF). Length 0: no sequence starts here.
struct Lead {
  std::size_t length;
  unsigned char second_low, second_high;
};

Lead lead_of(unsigned char c) {
  if (c < 0x80) return {1, 0, 0};
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  // Continuation bytes 80 to BF, C0 and C1 (overlong forms only), and F5 upwards (past U+10FFFF).
  return {0, 0, 0};
}

// At an ill-formed `pos`: how many bytes form its maximal subpart, and
// whether the text ended before the sequence could be finished.
std::pair<std::size_t, bool> subpart_at(std::string_view s, std::size_t pos) {
  // For E2 82 41 the lead wants three bytes, 82 fits and 41 does not: {2, false}. For E2 82 at the
  // end of the text: {2, true}.
  auto lead = lead_of(static_cast<unsigned char>(s[pos]));
  if (lead.length == 0) return {1, false};
  std::size_t good = 1;
  for (; good < lead.length; ++good) {
    if (pos + good >= s.size()) return {good, true};
    auto d = static_cast<unsigned char>(s[pos + good]);
    unsigned char lo = good == 1 ? lead.second_low : 0x80, hi = good == 1 ? lead.second_high : 0xBF;
    if (d < lo || d > hi) break;
  }
  return {good, false};
}

template <class Sink>
std::optional<Utf8Fault> walk(std::string_view bytes, Utf8Policy policy, Sink&& sink) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (auto one = decode_one(bytes, i)) {
      sink(one->first, bytes.substr(i, one->second));
      i += one->second;
      continue;
    }
    auto [length, incomplete] = subpart_at(bytes, i);
    if (policy == Utf8Policy::Strict) return Utf8Fault{i, incomplete ? 0 : length};
    sink(kReplacement, kReplacementUtf8);
    // Going on by one byte makes the rest of the subpart faulty again: E2 82 41 gives two U+FFFD
    // and "A" per byte, but one U+FFFD and "A" by maximal subpart.
    i += policy == Utf8Policy::ReplacePerByte ? 1 : length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<char32_t, std::size_t>> decode_one(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return std::nullopt;
  auto c = static_cast<unsigned char>(s[pos]);
  auto lead = lead_of(c);
  if (lead.length == 1) return std::pair{char32_t(c), std::size_t(1)};
  if (lead.length == 0 || s.size() - pos < lead.length) return std::nullopt;
  // Keeps the lead's payload bits: mask 1F for two bytes, 0F for three, 07 for four.
  char32_t value = c & (0xFF >> (lead.length + 1));
  for (std::size_t k = 1; k < lead.length; ++k) {
    auto d = static_cast<unsigned char>(s[pos + k]);
    unsigned char lo = k == 1 ? lead.second_low : 0x80, hi = k == 1 ? lead.second_high : 0xBF;
    if (d < lo || d > hi) return std::nullopt;
    // Each further byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro sign.
    value = (value << 6) | (d & 0x3F);
  }
  return std::pair{value, lead.length};
}

std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes) {
  // Runs of ASCII are passed eight bytes at a time: most text read whole (an
  // import file of 10 MiB) is mostly ASCII, and a byte-wise walk costs more
  // than reading the file.
  std::size_t i = 0;
  while (i < bytes.size()) {
    while (bytes.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // A set high bit anywhere in the word means a non-ASCII byte, whatever the byte order. The
      // step below then moves one character at a time until a whole word is ASCII again.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    auto one = decode_one(bytes, i);
    if (!one) {
      auto [length, incomplete] = subpart_at(bytes, i);
      return Utf8Fault{i, incomplete ? 0 : length};
    }
    i += one->second;
  }
  return std::nullopt;
}

std::expected<std::u32string, Utf8Fault> decode_utf8(std::string_view bytes, Utf8Policy policy) {
  std::u32string out;
  // An upper bound, as each scalar or replacement uses up at least one byte.
  out.reserve(bytes.size());
  if (auto fault = walk(bytes, policy, [&](char32_t c, std::string_view) { out += c; })) {
    return std::unexpected(*fault);
  }
  return out;
}

std::expected<std::string, Utf8Fault> to_utf8(std::string_view bytes, Utf8Policy policy) {
  std::string out;
  // Only an estimate: one bad byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  if (auto fault = walk(bytes, policy, [&](char32_t, std::string_view seq) { out.append(seq); })) {
    return std::unexpected(*fault);
  }
  return out;
}

std::string repair_utf8(std::string_view bytes, Utf8Policy policy) {
  // Strict is the one policy that can fail, so replacing it here guarantees that the dereference
  // below has a value.
  if (policy == Utf8Policy::Strict) policy = Utf8Policy::ReplaceMaximalSubpart;
  return *to_utf8(bytes, policy);
}

std::string describe(const Utf8Fault& fault) {
  if (fault.length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(fault.offset);
  return "invalid utf-8 sequence of " + std::to_string(fault.length) + " bytes from index " +
         std::to_string(fault.offset);
}

std::string encode_utf8(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (auto c : scalars) append_utf8(out, c);
  return out;
}

std::u16string to_utf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  walk(bytes, Utf8Policy::ReplaceMaximalSubpart, [&](char32_t c, std::string_view) {
    if (c > 0xFFFF) {
      // U+1F600 leaves 0xF600: the top ten bits give D83D, the low ten DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  });
  return out;
}

char32_t next_scalar(std::string_view text, std::size_t& pos) {
  if (auto one = decode_one(text, pos)) {
    pos += one->second;
    return one->first;
  }
  // Moves on even when nothing decodes, so a loop over the text ends. At the end of the text this
  // steps past it, so callers test `pos` first.
  ++pos;
  return kReplacement;
}

std::string utf16_prefix(std::string_view bytes, std::size_t max_units) {
  std::size_t units = 0, pos = 0;
  while (pos < bytes.size()) {
    auto one = decode_one(bytes, pos);
    if (!one) break;
    std::size_t need = one->first > 0xFFFF ? 2 : 1;  // beyond the basic plane: a surrogate pair
    // A pair is never split: "a" and U+1F600 with room for two units gives just "a".
    if (units + need > max_units) break;
    units += need;
    pos += one->second;
  }
  return std::string(bytes.substr(0, pos));
}

}  // namespace norlet::text
