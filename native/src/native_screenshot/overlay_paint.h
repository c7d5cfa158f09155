#pragma once
// The overlay's picture: the frozen frame, the dimming, the selection and its
// marks, the toolbar, the size label, the hint box and the busy spinner,
// painted off screen in one image of the drawing area.
#include <memory>

#include "native_screenshot/overlay_types.h"
#include "platform/overlay_surface.h"

namespace norlet::native_screenshot {

inline constexpr int kDimChoosing = 82;
inline constexpr int kDimOutside = 138;
inline constexpr int kDimBusy = 114;

// Nothing without a session or an empty drawing area.
std::shared_ptr<const platform::SurfaceImage> paint_overlay(const OverlayState& s);

// Where the size label goes: its box, or nothing without a crop.
std::optional<Rect> size_label_box(const OverlayState& s, int text_units);

}  // namespace norlet::native_screenshot
