#pragma once

// The front end compiled into the program: one record per file, each stored as
// one Brotli stream, looked up by exact key ("/js/api.js") and served on the
// program's own origin.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norlet::assets {

struct AssetRecord {
  std::string_view key;         // "/" + path relative to the front-end folder
  const unsigned char* stored;  // one complete Brotli stream
  std::size_t stored_size;
  std::size_t size;             // bytes after decompression
};

struct AssetResponse {
  int status = 0;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
  std::string body;
};

// Constant data with exact-match lookup. Records are sorted by key bytes; the
// build tool guarantees it. Nothing here is mutable, so every method may be
// called from any thread at once.
class AssetTable {
 public:
  constexpr AssetTable() = default;
  constexpr explicit AssetTable(std::span<const AssetRecord> records) : records_(records) {}

  std::span<const AssetRecord> records() const { return records_; }
  std::size_t size() const { return records_.size(); }

  const AssetRecord* find(std::string_view key) const;
  // Decompressed bytes of the record with exactly this key.
  std::optional<std::string> lookup(std::string_view key) const;
  // Answers one web-view request ("/settings.html?section=x") for a window on
  // `window_origin`: fallbacks, 500 on a miss, content type by signature then
  // extension.
  AssetResponse serve(std::string_view request_path_and_query,
                      std::string_view window_origin) const;

 private:
  std::span<const AssetRecord> records_;
};

// Decompresses one record. A stream that does not decode to its recorded size
// means the table was built wrong, which ends the process.
std::string decompress(const AssetRecord& record);

// Content type for a served record: the content's signature, else (and always
// for SVG) the key's extension.
std::string_view content_type_for(std::string_view key, std::string_view bytes);

// The request path as the table sees it: query dropped, one trailing "/" dropped,
// percent-decoded, read as UTF-8 with invalid sequences replaced, empty ->
// "index.html", leading "/" dropped.
std::string request_asset_path(std::string_view request_path_and_query);

// The program's table: everything under src/ plus the library files from
// node_modules.
const AssetTable& page_assets();
std::optional<std::string> lookup_asset(std::string_view key);
AssetResponse serve_asset(std::string_view request_path_and_query,
                          std::string_view window_origin);

}  // namespace norlet::assets
