#pragma once
// What a window's browser-argument string asks of its web view. The arguments
// name switches of another engine; the ones that have a meaning here are
// mapped onto the view's own settings.
#include <string_view>

namespace norlet::framework {

struct WebViewFeatures {
  bool webgl = true;
  bool operator==(const WebViewFeatures&) const = default;
};

// A switch that disables the 3D APIs or the GPU turns WebGL off; any other
// argument changes nothing.
WebViewFeatures web_view_features(std::string_view browser_args);

}  // namespace norlet::framework
