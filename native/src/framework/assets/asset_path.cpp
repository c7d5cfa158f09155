/*
 * Turns the path and query of a request into the name the asset table is searched by. The query
 * and trailing slash are cut before decoding, so an encoded "%3F" stays part of the name.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/assets/asset_table.h"
#include "text/utf8.h"

namespace norlet::assets {
namespace {

constexpr std::string_view kEmptyPath = "index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" that does not start two hex digits stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Both digits must lie inside the input: "%41" becomes "A", while a final "%4" is copied
    // through unchanged.
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]);
      const int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

}  // namespace

std::string request_asset_path(std::string_view request_path_and_query) {
  std::string_view path = request_path_and_query.substr(0, request_path_and_query.find('?'));
  if (path.ends_with('/')) path.remove_suffix(1);
  // Repair runs after decoding because the escapes can produce bytes that are not valid UTF-8.
  std::string decoded = text::repair_utf8(percent_decode(path), text::Utf8Policy::ReplaceMaximalSubpart);
  if (decoded.empty()) return std::string(kEmptyPath);
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

}  // namespace norlet::assets
