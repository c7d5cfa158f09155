/*
 * Turns raw import bytes into valid UTF-8, splits text into lines, and reduces paths to a display
 * name and extension. Decoding borrows the input when it is already UTF-8 and builds a new string
 * only for UTF-16. Lines and path components are views, so the text they came from must outlive
 * them.
 */
#include "import_probe/text.h"

#include "import_probe/probe_errors.h"

namespace norlet::import_probe {
namespace {

constexpr std::size_t kMaxNameChars = 255;
constexpr const char* kFallbackName = "import-data";

}  // namespace

std::expected<DecodedText, CommandError> decode_import_text(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
    // The byte-order mark is itself two bytes, so an odd total means that half a code unit is left
    // over.
    if (bytes.size() % 2 != 0)
      return std::unexpected(error("INVALID_IMPORT_ENCODING", "The UTF-16 import contains an incomplete character."));
    bool little = p[0] == 0xFF;
    auto unit = [&](std::size_t i) -> char32_t {
      return little ? (p[i] | (p[i + 1] << 8)) : ((p[i] << 8) | p[i + 1]);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
      char32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF) {
        // A high surrogate at the very end gets 0 as its partner, which fails the range check
        // below instead of reading past the input.
        char32_t low = i + 2 < bytes.size() ? unit(i + 2) : 0;
        if (low < 0xDC00 || low > 0xDFFF)
          return std::unexpected(error("INVALID_IMPORT_ENCODING", "The UTF-16 import contains invalid text."));
        // For example, D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of
        // `i` then skips the low half.
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        return std::unexpected(error("INVALID_IMPORT_ENCODING", "The UTF-16 import contains invalid text."));
      }
      append_utf8(out, u);
    }
    return DecodedText(std::move(out));
  }
  std::string_view rest = bytes;
  if (rest.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) rest.remove_prefix(3);
  if (!is_valid_utf8(rest))
    return std::unexpected(error("INVALID_IMPORT_ENCODING", "Import text must use UTF-8 or UTF-16."));
  return DecodedText(rest);
}

// "a\r\n\nb" gives "a", "" and "b". A final LF adds no empty line, a CR alone doesn't split, and a
// last line without LF keeps its CR.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    auto line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Works backwards from the end: "a/b/./" loses its slash, then ".", then another slash, and gives
// "b".
std::optional<std::string_view> last_path_component(std::string_view path) {
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  std::size_t end = path.size();
  while (true) {
    while (end > 0 && sep(path[end - 1])) --end;
    if (end == 0) return std::nullopt;
    std::size_t start = end;
    while (start > 0 && !sep(path[start - 1])) --start;
    auto part = path.substr(start, end - start);
    if (part == ".") {
      end = start;
      continue;
    }
    if (part == "..") return std::nullopt;
    return part;
  }
}

std::string sanitize_source_name(std::string_view path) {
  auto last = last_path_component(path);
  // Validity is checked first because next_scalar then walks the name as UTF-8; an invalid or
  // absent component takes the fallback name.
  std::string_view name = last && is_valid_utf8(*last) ? *last : std::string_view(kFallbackName);
  std::string out;
  std::size_t kept = 0, pos = 0;
  // The cap counts kept characters, not bytes, so a multi-byte name may be longer than 255 bytes,
  // and dropped characters don't use it up.
  while (pos < name.size() && kept < kMaxNameChars) {
    char32_t c = next_scalar(name, pos);
    if (is_control(c) || c == '/' || c == '\\') continue;
    append_utf8(out, c);
    ++kept;
  }
  return out;
}

// "Data.CSV" gives "csv" and "a.tar.gz" gives "gz". A name whose only dot comes first, such as
// ".csv", has no extension, while "a." has an empty one.
std::optional<std::string> name_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  auto ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  return lower(ext);
}

}  // namespace norlet::import_probe
