/*
 * Shapes popup windows through DWM attributes and a GDI window region, writing the result codes to
 * stderr. Two routes share the border and region steps: one picks its steps by theme, the other
 * applies a transparent card chrome and repeats it after a delay. Each native step looks the
 * handle up again and does nothing when the window is gone, so a window closing in between is
 * tolerated.
 */
#include "window_kit/window_chrome.h"

#include <cmath>
#include <limits>

#include "core/neighbours.h"
#include "window_kit/app_threads.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"

namespace norlet::window_kit {
namespace {
using framework::App;
using framework::Window;

void force_no_border(App& app, Window& window, const std::string& label) {
  auto hwnd = native_handle(app, window);
  if (!hwnd) return;
  auto hr = app.desktop().dwm_set_attribute(*hwnd, platform::kDwmwaBorderColor, platform::kDwmwaColorNone);
  stderr_line("[" + label + "] force_no_border hr=" + hr_hex(hr));
}

void popup_chrome_once(App& app, Window& window, const std::string& label) {
  set_background(app, window, kTransparent);
  neighbours::desktop_widgets()->enforce_borderless_widget_chrome(app, window, label);
  neighbours::desktop_widgets()->force_transparent_compose(app, window, label);
  force_no_border(app, window, label);
  round_window_region(app, window, label, kPopupChromeRadius, kPopupChromeExtension);
}
}  // namespace

int corner_ellipse(double radius, double scale) {
  // Radius 15 at scale 1.25 gives 37.5, which rounds to 38; radius 0.5 at scale 1 gives 1 and
  // stays 1. The limits are tested before the cast, as an out-of-range cast is undefined.
  double d = std::round(2 * radius * scale);  // halves away from zero
  int value = 0;
  if (std::isnan(d)) {
    value = 0;
  } else if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    value = std::numeric_limits<std::int32_t>::max();
  } else if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    value = std::numeric_limits<std::int32_t>::min();
  } else {
    value = static_cast<int>(d);
  }
  return value < 2 ? 1 : value;
}

void apply_round_chrome(App& app, Window& window, const std::string& label, bool dark, bool round_window) {
  // Dark windows get only the transparent background; round_window has no effect on them.
  if (dark) {
    set_background(app, window, kTransparent);
    return;
  }
  set_background(app, window, kLightWindowBackground);
  if (auto hwnd = native_handle(app, window)) {
    auto hr = app.desktop().dwm_set_attribute(*hwnd, platform::kDwmwaWindowCornerPreference, platform::kDwmwcpRound);
    stderr_line("[" + label + "] prefer_round_corners hr=" + hr_hex(hr));
  }
  if (!round_window) return;
  force_no_border(app, window, label);
  round_window_region(app, window, label, kRoundChromeRadius, kRoundChromeExtension);
}

void round_window_region(App& app, Window& window, const std::string& label, double radius, int extension) {
  auto hwnd = native_handle(app, window);
  if (!hwnd) return;
  auto& desktop = app.desktop();
  auto rect = desktop.window_rect(*hwnd);
  if (!rect) return;
  auto dpi = desktop.dpi_for_window(*hwnd);
  // 96 DPI is scale 1, so 144 gives 1.5; a DPI of 0 means it is unknown and also counts as 1.
  double scale = dpi == 0 ? 1.0 : dpi / 96.0;
  int width = rect->width() == 0 ? 1 : rect->width();
  int height = rect->height() == 0 ? 1 : rect->height();
  int d = corner_ellipse(radius, scale);
  auto region = desktop.create_round_rect_region(0, 0, width + extension, height + extension, d, d);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (region == 0) {
    stderr_line("[" + label + "] CreateRoundRectRgn failed size=" + size + " d=" + std::to_string(d));
    return;
  }
  // Once SetWindowRgn succeeds the system owns the region, so it is deleted here only on failure;
  // deleting it after success would destroy a region in use.
  int ok = desktop.set_window_region(*hwnd, region, true);
  if (ok == 0) desktop.delete_region(region);
  stderr_line("[" + label + "] SetWindowRgn round ok=" + std::to_string(ok) + " size=" + size +
              " d=" + std::to_string(d));
}

void enforce_popup_chrome(App& app, Window& window, const std::string& label) {
  popup_chrome_once(app, window, label);
  auto& threads = app_threads(app);
  // The label is copied because the caller's string may be gone by the time the thread runs. The
  // window is not captured at all, while app and threads are held by reference and must outlive
  // the task.
  threads.start([&app, &threads, label] {
    // A sleep that reports false ends the task without the second pass.
    if (!threads.sleep(kPopupChromeReapplyMs)) return;
    app.post_main([&app, label] {
      if (auto w = app.window(label)) popup_chrome_once(app, *w, label);
    });
  });
}

}  // namespace norlet::window_kit
