/*
 * Styles popups through DWM and rescues those still off-screen after a delay. Both public calls
 * start a timer that posts back to the main thread. They carry the label instead of the window,
 * which may be closed by then; the delayed step then finds nothing and does nothing.
 */
#include "window_kit/popup_chrome.h"

#include "window_kit/desk_calls.h"
#include "window_kit/popup_geometry.h"
#include "window_kit/app_threads.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"

namespace norlet::window_kit {
namespace {
using framework::App;
using framework::Window;

// Without a native handle only the transparency is applied. The DWM results are logged and not
// acted on, so a system that refuses an attribute still shows the popup.
void chrome_once(App& app, Window& window, const std::string& label, PopupCorners corners) {
  set_background(app, window, kTransparent);
  force_transparent_compose(app, window, label);
  auto hwnd = native_handle(app, window);
  if (!hwnd) return;
  auto& d = app.desktop();
  if (corners == PopupCorners::Round) {
    auto hr = d.dwm_set_attribute(*hwnd, platform::kDwmwaWindowCornerPreference, platform::kDwmwcpRound);
    stderr_line("[" + label + "] prefer_round_corners hr=" + hr_hex(hr));
  } else {
    auto hr = d.dwm_set_attribute(*hwnd, platform::kDwmwaWindowCornerPreference, platform::kDwmwcpDoNotRound);
    stderr_line("[" + label + "] force_square_corners hr=" + hr_hex(hr));
  }
  auto hr = d.dwm_set_attribute(*hwnd, platform::kDwmwaBorderColor, platform::kDwmwaColorNone);
  stderr_line("[" + label + "] force_no_border hr=" + hr_hex(hr));
}

void place_fallback(App& app, const std::string& label, double width, double height) {
  auto window = app.window(label);
  if (!window) return;
  // A left edge at -4000 counts as revealed and is left alone, while -5000 or less is moved. An
  // unreadable rectangle also leads to placement.
  if (auto r = window->outer_rect(); r && r->left > kOffscreenLimit) return;  // its page revealed it
  stderr_line("[popup-fallback] " + label + " still off-screen after " + std::to_string(kOnscreenFallbackMs) +
              " ms; placing it at the bottom-right");
  (void)set_logical_size(app, *window, width, height);
  // The corner depends on the monitor's area and scale; with no monitor the move is skipped and
  // the popup is still shown.
  if (auto m = popup_monitor(app, window->hwnd())) {
    (void)set_logical_position(app, *window, bottom_right(*m, width, height), m->scale);
  }
  (void)window->show();
  (void)window->set_focus();
  (void)window->set_always_on_top(true);
}

}  // namespace

void apply_popup_chrome(App& app, Window& window, const std::string& label, PopupCorners corners) {
  chrome_once(app, window, label, corners);
  run_after(app, kChromeRepeatMs, [&app, label, corners] {
    app.post_main([&app, label, corners] {
      if (auto w = app.window(label)) chrome_once(app, *w, label, corners);
    });
  });
}

void schedule_popup_onscreen_fallback(App& app, const std::string& label, double width, double height) {
  run_after(app, kOnscreenFallbackMs, [&app, label, width, height] {
    app.post_main([&app, label, width, height] { place_fallback(app, label, width, height); });
  });
}

}  // namespace norlet::window_kit
