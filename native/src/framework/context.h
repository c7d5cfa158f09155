#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/json.h"

namespace norlet::framework {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  static std::expected<SemVer, std::string> parse(std::string_view text);
  std::string to_string() const;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  bool global_bridge = true;
  std::optional<std::string> csp;  // none: pages are served as stored
  Json plugins = Json::object();    // per-plugin settings, e.g. "updater"
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// An embedded asset as the web view receives it.
struct AssetReply {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct AssetSource {
  std::function<std::optional<std::string>(std::string_view key)> lookup;
  std::function<AssetReply(std::string_view path_and_query, std::string_view origin)> serve;
};

class Gate;

// Everything the framework needs to start the program, built once.
struct Context {
  Config config;
  PackageInfo package;
  std::vector<std::uint8_t> default_icon;  // 16x16 RGBA, rows from the top
  std::vector<std::string> bridge_scripts;
  const Gate* gate = nullptr;
  AssetSource assets;
};

}  // namespace norlet::framework
