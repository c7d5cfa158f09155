#pragma once
// UTF-8 reading under named policies. Outside text is never trusted: every
// module reads it through one of these, so they all agree on what is
// well-formed and on how a fault is shown.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace norlet::text {

enum class Utf8Policy {
  // The first ill-formed sequence is an error.
  Strict,
  // Each byte that does not start a well-formed sequence becomes one U+FFFD.
  ReplacePerByte,
  // Each maximal subpart of an ill-formed sequence becomes one U+FFFD, the
  // usual practice of lossy readers.
  ReplaceMaximalSubpart,
};

inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
inline constexpr char32_t kReplacement = 0xFFFD;

// Where well-formed text ends: the fault's offset, and the length of its
// maximal subpart; 0 when the text ends inside a sequence that could still
// be completed.
struct Utf8Fault {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The well-formed sequence at `pos`: its scalar value and length; nothing
// when the bytes there are ill-formed (or `pos` is at the end).
std::optional<std::pair<char32_t, std::size_t>> decode_one(std::string_view bytes, std::size_t pos);

// The first fault, or nothing when the bytes are well-formed UTF-8.
std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes);
inline bool is_valid_utf8(std::string_view bytes) { return !first_utf8_fault(bytes); }

// Scalar values of the bytes; only Strict fails.
std::expected<std::u32string, Utf8Fault> decode_utf8(std::string_view bytes, Utf8Policy policy);

// Well-formed UTF-8: the bytes with their faults replaced; only Strict fails.
std::expected<std::string, Utf8Fault> to_utf8(std::string_view bytes, Utf8Policy policy);
// The same for the two replacing policies, which cannot fail.
std::string repair_utf8(std::string_view bytes, Utf8Policy policy);

// The text a strict reader gives for a fault, e.g. "invalid utf-8 sequence of
// 1 bytes from index 3" or "incomplete utf-8 byte sequence from index 5".
std::string describe(const Utf8Fault& fault);

std::string encode_utf8(std::u32string_view scalars);
// UTF-16 code units of the text, faults replaced by their maximal subparts.
std::u16string to_utf16(std::string_view bytes);

// The longest prefix that fits `max_units` UTF-16 code units, cut between
// characters (and before the first fault): how window texts read into a
// fixed buffer reach a log.
std::string utf16_prefix(std::string_view bytes, std::size_t max_units);

// The scalar at `pos` of text already known to be well-formed, advancing `pos`.
char32_t next_scalar(std::string_view text, std::size_t& pos);

}  // namespace norlet::text
