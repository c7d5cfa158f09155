/*
 * Works out where a popup goes and how large it is, mostly in logical units, and turns those into
 * physical pixels when a window is changed. A monitor is chosen first by a chain of fallbacks, and
 * its scale divides the rectangle in the corner rule. The setters then multiply by a scale and
 * pass both numbers through the same rounding, so a position comes out right when it is set with
 * the scale it was computed at.
 */
#include "window_kit/popup_geometry.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace norlet::window_kit {
using framework::App;
using framework::Window;

std::optional<platform::Monitor> current_monitor(App& app, platform::Hwnd hwnd) {
  auto& d = app.desktop();
  // DefaultToNull asks for no substitute when the window is on no monitor, which leaves the choice
  // of a fallback to popup_monitor.
  return d.monitor_info(d.monitor_from_window(hwnd, platform::kMonitorDefaultToNull));
}

std::optional<platform::Monitor> primary_monitor(App& app) {
  auto& d = app.desktop();
  for (const auto& m : d.monitors())
    if (m.primary) return m;
  return d.monitor_info(d.monitor_from_point({0, 0}, platform::kMonitorDefaultToNull));
}

std::optional<platform::Monitor> popup_monitor(App& app, platform::Hwnd hwnd) {
  if (auto m = current_monitor(app, hwnd)) return m;
  if (auto m = primary_monitor(app)) return m;
  auto all = app.desktop().monitors();
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::string describe_monitor(const std::optional<platform::Monitor>& m) {
  if (!m) return "none";
  std::ostringstream out;
  out << "pos=(" << m->rect.left << "," << m->rect.top << ") size=(" << m->rect.width() << "," << m->rect.height()
      << ") scale=" << m->scale;
  return out.str();
}

LogicalPoint bottom_right(const platform::Monitor& m, double width, double height) {
  // A scale of zero or less counts as 1, so the divisions hold. With left 1920, width 2560, scale
  // 1.25 and a popup 420 wide, x is 1536 + 2048 - 420 - 20 = 3144.
  double s = m.scale > 0 ? m.scale : 1.0;
  return {m.rect.left / s + m.rect.width() / s - width - kPopupRightMargin,
          m.rect.top / s + m.rect.height() / s - height - kPopupBottomMargin};
}

int to_pixels(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  // Compared as doubles before the cast, because casting an out-of-range double to int is
  // undefined; infinities end at the limits too.
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<int>(r);
}

double window_scale(App& app, const Window& window) {
  auto m = popup_monitor(app, window.hwnd());
  return m && m->scale > 0 ? m->scale : 1.0;
}

bool set_logical_size(App& app, Window& window, double width, double height) {
  double s = window_scale(app, window);
  return window.set_size(to_pixels(width * s), to_pixels(height * s));
}

bool set_logical_position(App&, Window& window, LogicalPoint at, double scale) {
  return window.set_position(to_pixels(at.x * scale), to_pixels(at.y * scale));
}

double popup_height(std::optional<double> requested, std::string_view reminder_id) {
  if (reminder_id.starts_with("anniv-")) return kPopupMinHeight;
  double r = requested.value_or(kPopupMinHeight);
  // NaN needs its own test: it fails both comparisons and would otherwise be returned as the
  // height.
  if (std::isnan(r) || r <= kPopupMinHeight) return kPopupMinHeight;
  return r > kPopupMaxHeight ? kPopupMaxHeight : r;
}

}  // namespace norlet::window_kit
