/*
 * Wraps the embedded asset functions in the two callbacks of the framework's source type, moving
 * the reply's strings and headers across instead of copying them.
 */
#include "lib/assets.h"

#include "framework/assets/asset_table.h"

namespace norlet {

framework::AssetSource page_asset_source() {
  framework::AssetSource source;
  source.lookup = [](std::string_view key) { return assets::lookup_asset(key); };
  source.serve = [](std::string_view path, std::string_view origin) {
    auto r = assets::serve_asset(path, origin);
    return framework::AssetReply{r.status, std::move(r.content_type), std::move(r.headers), std::move(r.body)};
  };
  return source;
}

}  // namespace norlet
