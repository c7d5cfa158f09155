#pragma once
// Embedded mode: the month behaves like part of the wallpaper. It is never
// promoted, never activated by a click, not resizable, and clicks on the
// desktop icons under it reach the icons. Also the short interaction grants
// in which it may take the keyboard, and the watch for a press outside its
// open context menu.
#include <cstdint>
#include <expected>
#include <string>

#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr std::uint64_t kMenuWatchPeriodMs = 35;
inline constexpr const char* kMenuOutsideClickEvent = "desktop-month-context-menu-outside-click";

std::expected<void, std::string> set_desktop_month_embedded(framework::App& app, bool embedded);
std::expected<void, std::string> activate_desktop_month_interaction(framework::App& app);
std::expected<void, std::string> deactivate_desktop_month_interaction(framework::App& app);
void set_desktop_month_context_menu_active(framework::App& app, bool active);

// One watch of one context menu; each step polls the buttons once.
class MonthMenuWatcher {
 public:
  MonthMenuWatcher(framework::App& app, std::uint64_t generation, platform::Hwnd month);
  // False when the watch is over: an outside press (reported once), a newer
  // generation, or the month window gone.
  bool step();

 private:
  bool current() const;
  framework::App& app_;
  WidgetRuntime& rt_;
  std::uint64_t generation_;
  platform::Hwnd month_;
  bool was_down_ = false;
};

}  // namespace norlet::widgets
