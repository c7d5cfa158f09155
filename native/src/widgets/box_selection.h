#pragma once
// The parts of the input hooks that select note icons with a box drawn on
// the desktop, take the selected ones away with Backspace or Delete, and
// carry a double-click through the embedded month widget to the desktop's
// icon view. All run on the hook thread; window work goes to tasks and a
// short-lived thread.
#include <cstdint>

#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr int kMarqueeSlop = 4;
inline constexpr std::uint64_t kMonthHeaderGraceTicks = 20;
inline constexpr std::uint32_t kMinDoubleClickMs = 200;
inline constexpr int kMinDoubleClickSpan = 4;

void marquee_track(WidgetRuntime& rt, platform::Point p);
// After the click routing: header arming, double-click detection, clearing
// of the selection and the start of a box. True: swallow the press.
bool button_down_swallowed(WidgetRuntime& rt, platform::Point p, std::uint32_t time);
// A pending double-click's release is forwarded, else a moved box selects.
bool button_up_swallowed(WidgetRuntime& rt, platform::Point p);
// A key-down while note icons are selected. True: swallow the key.
bool selection_key_swallowed(WidgetRuntime& rt, int vk);

bool point_on_desktop_icon(const WidgetRuntime& rt, platform::Point p);
// Posts down, up, double-click, up to the icon view at the point's client place.
void forward_icon_double_click(WidgetRuntime& rt, platform::Point p);

}  // namespace norlet::widgets
