/*
 * Works out which bytes of a finished answer a Range header asks for and cuts the answer down to
 * them. parse turns the header into a verdict and an inclusive span, with number reading the
 * digits; with_byte_range then maps the verdict to the status, headers and body. Text that cannot
 * be read is ignored rather than refused, so the caller still gets the full body.
 */
#include "framework/asset_range.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

namespace norlet::framework {
namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusPartial = 206;
constexpr int kStatusUnsatisfiable = 416;
constexpr std::string_view kBytesPrefix = "bytes=";

struct Span {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Accepts digits only: from_chars takes no sign for an unsigned type, and the end check refuses
// trailing text such as "12x". A value too large for 64 bits also gives nullopt.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

enum class Parsed { kIgnore, kUnsatisfiable, kSpan };

// One range of "bytes=first-last", "bytes=first-" or "bytes=-suffix".
std::pair<Parsed, Span> parse(std::string_view header, std::uint64_t size) {
  header = trim(header);
  if (!header.starts_with(kBytesPrefix)) return {Parsed::kIgnore, {}};
  std::string_view spec = trim(header.substr(kBytesPrefix.size()));
  if (spec.find(',') != std::string_view::npos) return {Parsed::kIgnore, {}};
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {Parsed::kIgnore, {}};
  const std::string_view left = trim(spec.substr(0, dash));
  const std::string_view right = trim(spec.substr(dash + 1));
  if (left.empty()) {
    const auto suffix = number(right);
    if (!suffix) return {Parsed::kIgnore, {}};
    if (*suffix == 0 || size == 0) return {Parsed::kUnsatisfiable, {}};
    // A suffix longer than the body means the whole body. With size 2000, "-500" gives 1500 to
    // 1999, and "-9999" gives 0 to 1999.
    const std::uint64_t n = *suffix < size ? *suffix : size;
    return {Parsed::kSpan, {size - n, size - 1}};
  }
  const auto first = number(left);
  if (!first) return {Parsed::kIgnore, {}};
  // An empty body has no last byte, so 0 stands in to keep size - 1 from wrapping; the first >=
  // size test below then rejects the range.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!right.empty()) {
    const auto given = number(right);
    // A reversed range such as "9-5" counts as unreadable, not as unsatisfiable, so it yields the
    // full answer.
    if (!given || *given < *first) return {Parsed::kIgnore, {}};
    if (*given < last) last = *given;
  }
  if (*first >= size) return {Parsed::kUnsatisfiable, {}};
  return {Parsed::kSpan, {*first, last}};
}

}  // namespace

AssetReply with_byte_range(AssetReply whole, std::optional<std::string_view> range) {
  if (whole.status != kStatusOk) return whole;
  const std::uint64_t size = whole.body.size();
  auto [parsed, span] = range ? parse(*range, size) : std::pair{Parsed::kIgnore, Span{}};
  if (parsed == Parsed::kUnsatisfiable) {
    whole.status = kStatusUnsatisfiable;
    whole.body.clear();
    whole.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return whole;
  }
  whole.headers.emplace_back("Accept-Ranges", "bytes");
  if (parsed == Parsed::kIgnore) return whole;
  whole.status = kStatusPartial;
  whole.headers.emplace_back("Content-Range", "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) +
                                                  "/" + std::to_string(size));
  // Must follow the header lines only in the sense that size was taken earlier; the + 1 is there
  // because last is inclusive, so 0 to 0 is one byte.
  whole.body = whole.body.substr(span.first, span.last - span.first + 1);
  return whole;
}

}  // namespace norlet::framework
