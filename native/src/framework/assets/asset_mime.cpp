/*
 * Picks a content type from the leading bytes of a file and falls back to the extension of its
 * key. content_type_for drives both steps: by_signature checks RIFF containers and then the fixed
 * magics, and by_extension looks up the lowercased result of extension_of. The views returned
 * point at constants in the tables, so they outlive the key and the bytes passed in.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "framework/assets/asset_table.h"
#include "text/ascii_utf8.h"

namespace norlet::assets {
namespace {

using namespace std::string_view_literals;

struct Signature {
  size_t offset;
  // Some magics contain zero bytes, so the table uses sv literals, which keep the full length; a
  // plain literal would end at the first zero. The wasm magic is written as two pieces because
  // "\x00a" would be read as one longer hex escape.
  std::string_view magic;
  std::string_view type;
};

// Only magics of three bytes or more: a text file must never be taken for a
// binary format because of its first two letters.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/x-icon"},
    Signature{0, "wOFF"sv, "application/font-woff"},
    Signature{0, "wOF2"sv, "application/font-woff"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"},
    Signature{0, "OTTO"sv, "application/font-sfnt"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "\x00" "asm"sv, "application/wasm"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1F\x8B\x08"sv, "application/gzip"},
};

// form is compared with exactly four bytes, so a shorter name needs its padding, as in "AVI " with
// the trailing space.
struct RiffForm {
  std::string_view form;
  std::string_view type;
};

constexpr std::array kRiffForms = {
    RiffForm{"WAVE", "audio/x-wav"},
    RiffForm{"WEBP", "image/webp"},
    RiffForm{"AVI ", "video/x-msvideo"},
};

struct Extension {
  std::string_view ext;
  std::string_view type;
};

constexpr std::array kExtensions = {
    Extension{"html", "text/html"},         Extension{"htm", "text/html"},
    Extension{"js", "text/javascript"},     Extension{"mjs", "text/javascript"},
    Extension{"css", "text/css"},           Extension{"json", "application/json"},
    Extension{"map", "application/json"},   Extension{"svg", "image/svg+xml"},
    Extension{"txt", "text/plain"},         Extension{"md", "text/markdown"},
    Extension{"csv", "text/csv"},           Extension{"xml", "application/xml"},
    Extension{"png", "image/png"},          Extension{"jpg", "image/jpeg"},
    Extension{"jpeg", "image/jpeg"},        Extension{"gif", "image/gif"},
    Extension{"webp", "image/webp"},        Extension{"ico", "image/x-icon"},
    Extension{"woff", "font/woff"},         Extension{"woff2", "font/woff2"},
    Extension{"ttf", "font/ttf"},           Extension{"otf", "font/otf"},
    Extension{"wav", "audio/wav"},          Extension{"mp3", "audio/mpeg"},
    Extension{"ogg", "audio/ogg"},          Extension{"wasm", "application/wasm"},
    Extension{"pdf", "application/pdf"},    Extension{"zip", "application/zip"},
};

constexpr std::string_view kFallbackType = "application/octet-stream";

std::optional<std::string_view> by_signature(std::string_view bytes) {
  // A RIFF file has its form name at bytes 8 to 11, after the tag and a four-byte length, hence
  // the minimum of 12. An unlisted form falls through to the magics below; none of them begins
  // with RIFF, so the extension decides.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF")) {
    for (const auto& riff : kRiffForms) {
      if (bytes.substr(8, 4) == riff.form) return riff.type;
    }
  }
  for (const auto& sig : kSignatures) {
    if (bytes.size() >= sig.offset + sig.magic.size() &&
        bytes.substr(sig.offset, sig.magic.size()) == sig.magic) {
      return sig.type;
    }
  }
  return std::nullopt;
}

// Looks for the dot only after the last slash, so "/a.b/readme" has no extension while
// "/js/API.JS" gives "js". Lowercasing matters because by_extension compares exactly with
// lowercase entries.
std::string extension_of(std::string_view key) {
  const auto slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return text::ascii_lower(name.substr(dot + 1));
}

std::string_view by_extension(std::string_view ext) {
  for (const auto& e : kExtensions) {
    if (e.ext == ext) return e.type;
  }
  return kFallbackType;
}

}  // namespace

std::string_view content_type_for(std::string_view key, std::string_view bytes) {
  const std::string ext = extension_of(key);
  // An SVG file is XML text; only its extension says it is an image.
  if (ext != "svg") {
    if (auto type = by_signature(bytes)) return *type;
  }
  return by_extension(ext);
}

}  // namespace norlet::assets
