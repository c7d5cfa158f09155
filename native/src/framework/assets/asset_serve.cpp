#include <string>
#include <string_view>

#include "framework/assets/asset_table.h"

namespace norlet::assets {
namespace {

constexpr int kStatusOk = 200;
// A miss answers 500 rather than 404; the web view shows its own error page
// either way, and the status is what the pages have always seen.
constexpr int kStatusMissing = 500;
constexpr std::string_view kMissingPrefix = "asset not found: ";
constexpr std::string_view kPlainText = "text/plain";
constexpr std::string_view kAllowOrigin = "Access-Control-Allow-Origin";

}  // namespace

AssetResponse AssetTable::serve(std::string_view request_path_and_query,
                                std::string_view window_origin) const {
  const std::string path = request_asset_path(request_path_and_query);
  const std::string candidates[] = {
      "/" + path,
      "/" + path + ".html",
      "/" + path + "/index.html",
      "/index.html",
  };
  for (const auto& key : candidates) {
    if (const AssetRecord* record = find(key)) {
      AssetResponse response;
      response.status = kStatusOk;
      response.body = decompress(*record);
      response.content_type = content_type_for(record->key, response.body);
      return response;
    }
  }
  AssetResponse response;
  response.status = kStatusMissing;
  response.content_type = kPlainText;
  response.headers.emplace_back(kAllowOrigin, window_origin);
  response.body = std::string(kMissingPrefix) + path;
  return response;
}

}  // namespace norlet::assets
