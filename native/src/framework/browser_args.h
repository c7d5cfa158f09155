#pragma once
// What a window's browser-argument string asks of its web view. The arguments
// name switches of another engine; the ones that have a meaning here are
// mapped onto the view's own settings.
#include <string_view>

namespace norlet::framework {

struct WebViewFeatures {
  bool webgl = true;
  // Pages may start sound without a user action (a reminder's alarm).
  bool sound_without_gesture = false;
  bool operator==(const WebViewFeatures&) const = default;
};

// A switch that disables the 3D APIs or the GPU turns WebGL off;
// "--autoplay-policy=no-user-gesture-required" lets sound start unasked; any
// other argument changes nothing.
WebViewFeatures web_view_features(std::string_view browser_args);

}  // namespace norlet::framework
