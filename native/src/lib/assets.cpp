#include "lib/assets.h"

namespace norlet {

framework::AssetSource embedded_assets() {
  framework::AssetSource source;
  source.lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  source.serve = [](std::string_view path, std::string_view origin) {
    framework::AssetReply reply;
    reply.status = 500;
    reply.content_type = "text/plain";
    reply.headers = {{"Access-Control-Allow-Origin", std::string(origin)}};
    reply.body = "asset not found: " + std::string(path);
    return reply;
  };
  return source;
}

}  // namespace norlet
