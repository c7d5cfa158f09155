/*
 * Binds the lookup and serve calls to the one embedded table, so callers need not hold an
 * AssetTable themselves.
 */
#include "framework/assets/asset_table.h"
#include "norlet_assets_embedded.h"

namespace norlet::assets {

const AssetTable& page_assets() { return norlet_assets_embedded(); }

std::optional<std::string> lookup_asset(std::string_view key) {
  return page_assets().lookup(key);
}

AssetResponse serve_asset(std::string_view request_path_and_query,
                          std::string_view window_origin) {
  return page_assets().serve(request_path_and_query, window_origin);
}

}  // namespace norlet::assets
