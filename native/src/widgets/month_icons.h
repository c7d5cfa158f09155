#pragma once
// The cache of desktop icon rectangles under the embedded month, read from
// the shell's icon view through its process memory, so that the mouse hook
// can pass clicks on those icons through the month.
#include <cstddef>
#include <expected>
#include <string>

#include "platform/desktop.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

// Counts above this are the other process's nonsense, not icons.
inline constexpr long long kMaxDesktopIcons = 10000;

// The number of cached rectangles, or why none could be read.
std::expected<std::size_t, std::string> refresh_desktop_icon_hit_targets(WidgetRuntime& rt, platform::Hwnd month);
// Empties the icon cache and the mouse hook's click memory.
void clear_month_input_caches(WidgetRuntime& rt);

}  // namespace norlet::widgets
