/*
 * Assembles the framework context from build settings, a generated icon, the capability gate, the
 * bridge scripts and the asset source passed in. The service address is worked out at run time and
 * reaches the pages as a script placed after the framework's own bridge scripts.
 */
#include "lib/generated_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/bridge_js/bridge_scripts.h"
#include "framework/capability.h"
#include "lib/build_settings.h"

namespace norlet {

std::string service_address() {
  // A run against another service (make run's local one) names it here.
  const char* run = std::getenv("NORLET_SERVICE");
  // A variable that is set but empty counts as unset.
  return run && *run ? run : build::kServiceUrl;
}

std::string service_address_script() {
  // Dumping through Json quotes and escapes the address, so it lands in the script as one string
  // literal.
  return "window.__NORLET_SERVICE__ = " + Json(service_address()).dump() + ";";
}

std::vector<std::uint8_t> default_window_icon() {
  // A warm rounded tile with a light check mark, drawn at 16x16.
  constexpr int kSize = 16;
  // The zero fill leaves pixels outside the tile fully transparent.
  std::vector<std::uint8_t> px(kSize * kSize * 4, 0);
  // Clamping finds the nearest point of the inner square from 4 to 12; being within 3.5 of it
  // rounds the corners. Centre (0.5, 0.5) is about 4.95 away and falls outside, while (0.5, 8.5)
  // is exactly 3.5 away and falls inside.
  auto inside_tile = [](double x, double y) {
    double r = 3.5, lo = 0.5 + r, hi = 15.5 - r;
    double cx = std::clamp(x, lo, hi), cy = std::clamp(y, lo, hi);
    return std::hypot(x - cx, y - cy) <= r;
  };
  // The mark is two joined segments; a pixel belongs to it when its centre is within 1.1 of
  // either.
  auto near_check = [](double x, double y) {
    auto dist = [](double px, double py, double ax, double ay, double bx, double by) {
      double dx = bx - ax, dy = by - ay;
      double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
    };
    return std::min(dist(x, y, 4, 8.5, 7, 11.5), dist(x, y, 7, 11.5, 12, 5)) <= 1.1;
  };
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double cx = x + 0.5, cy = y + 0.5;
      auto* p = &px[(y * kSize + x) * 4];
      if (!inside_tile(cx, cy)) continue;
      if (near_check(cx, cy)) {
        p[0] = 255, p[1] = 250, p[2] = 244, p[3] = 255;
      } else {
        // Darkens downwards: row 0 is (232, 120, 72) and row 15 is (187, 90, 72).
        p[0] = static_cast<std::uint8_t>(232 - y * 3), p[1] = static_cast<std::uint8_t>(120 - y * 2), p[2] = 72, p[3] = 255;
      }
    }
  }
  return px;
}

framework::Context generated_context(framework::AssetSource assets) {
  framework::Context ctx;
  auto& c = ctx.config;
  c.product_name = kProductName;
  c.version = kVersion;
  c.identifier = build::kIdentifier;
  c.frontend_dist = "../src";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.global_bridge = true;
  c.csp = std::nullopt;
  Json updater = Json::object();
  updater["endpoints"] = Json::array({std::string("https://") + build::kUpdateHost +
                                      "/api/app/update-manifest?target={{target}}&current_version={{current_version}}"});
  updater["pubkey"] = build::kUpdatePubkey;
  updater["windows"] = Json{{"installMode", "passive"}};
  c.plugins["updater"] = updater;

  auto version = framework::SemVer::parse(kVersion);
  if (!version) {
    std::fprintf(stderr, "[context] %s\n", version.error().c_str());
    std::abort();
  }
  ctx.package = {kProductName, *version, "you", build::kDescription, build::kPackageName};
  ctx.default_icon = default_window_icon();
  ctx.gate = &framework::capability_gate();
  ctx.bridge_scripts = framework::host_bridge_scripts();
  ctx.bridge_scripts.push_back(service_address_script());
  ctx.assets = std::move(assets);
  return ctx;
}

}  // namespace norlet
