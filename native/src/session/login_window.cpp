/*
 * Shows, reuses and resizes the single login window. show_login_window posts to the main thread,
 * where show_login_window_on_main either refreshes the window found under kLoginLabel or builds
 * one from login_window_options. Opening an existing window and resizing it both go through
 * centre, so the window returns to the middle of its monitor's work area whenever its size is set
 * again. The atomic login_window_building covers the span in which a window is being built.
 */
#include "session/login_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "platform/win_constants.h"
#include "session/session_windows.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"

namespace norlet::session {
namespace {

std::atomic<bool> login_window_building{false};

// Centred on the window's monitor (the primary one when it has none).
void centre(framework::App& app, framework::Window& window, int width, int height) {
  auto& desktop = app.desktop();
  auto monitor = desktop.monitor_info(desktop.monitor_from_window(window.hwnd(), platform::kMonitorDefaultToPrimary));
  if (!monitor) return;
  const auto& area = monitor->work;
  // Width and height are unscaled, the work area is in physical pixels. At scale 1.5 a width of
  // 400 becomes 600, so on a work area from 0 to 1920 the left edge lands at (1920 - 600) / 2 =
  // 660.
  int scaled_w = static_cast<int>(std::lround(width * monitor->scale));
  int scaled_h = static_cast<int>(std::lround(height * monitor->scale));
  window.set_position(area.left + (area.right - area.left - scaled_w) / 2,
                      area.top + (area.bottom - area.top - scaled_h) / 2);
}

}  // namespace

framework::Rgba login_background(std::string_view theme) {
  return window_kit::is_dark_theme(theme) ? window_kit::kTransparent : window_kit::kLightWindowBackground;
}

std::string login_url(std::string_view theme) {
  if (theme.empty()) return "login.html";
  return "login.html?theme=" + window_kit::encode_query_value(theme);
}

framework::WindowOptions login_window_options(std::string_view theme) {
  framework::WindowOptions o;
  o.label = kLoginLabel;
  o.url = login_url(theme);
  o.title = "登录";
  o.width = kLoginWidth;
  o.height = kLoginHeight;
  o.center = true;
  o.resizable = false;
  o.maximizable = false;
  o.minimizable = true;
  o.decorations = false;
  o.shadow = false;
  o.transparent = true;
  o.background = login_background(theme);
  o.always_on_top = false;
  o.skip_taskbar = false;
  o.focused = true;
  o.visible = true;
  o.browser_args = window_kit::kBrowserArgs;
  o.init_scripts = {window_kit::child_app_state_script(false, window_kit::kGlobalStateAttribute)};
  return o;
}

void show_login_window(framework::App& app) {
  if (!app.post_main([&app] { show_login_window_on_main(app); })) {
    stderr_line("[login] dispatch to main thread failed: the event loop has stopped");
  }
}

void show_login_window_on_main(framework::App& app) {
  auto theme = window_kit::resolve_theme(app, "");
  if (auto existing = app.window(kLoginLabel)) {
    // The open page got its theme through its address, so a change has to reach it as an event; an
    // empty theme is not sent.
    if (!theme.empty()) app.emit_to(kLoginLabel, "theme-changed", theme);
    // Undoes any height that resize_login_window set earlier.
    existing->set_size(kLoginWidth, kLoginHeight);
    centre(app, *existing, kLoginWidth, kLoginHeight);
    if (!existing->show()) stderr_line("[login] show existing window failed: the window is gone");
    if (!existing->set_focus()) stderr_line("[login] focus existing window failed: the window is gone");
    return;
  }
  bool expected = false;
  // A call that arrives during a build gives up quietly, which prevents a second window with the
  // same label.
  if (!login_window_building.compare_exchange_strong(expected, true)) return;
  auto built = app.build_window(login_window_options(theme));
  login_window_building.store(false);
  if (!built) {
    stderr_line("[login] window build failed: " + built.error());
    return;
  }
  auto& window = **built;
  // Set again after the build: the colour the options carried may not have
  // reached the web view, and a light theme's card must not show through.
  window_kit::set_background(app, window, login_background(theme));
  force_square_no_border(app, window, "login");
  if (!window.show()) stderr_line("[login] show new window failed: the window is gone");
  window_kit::bring_window_to_front(app, window);
  stderr_line("[login] window created and shown");
}

void resize_login_window(framework::App& app, double height) {
  auto window = app.window(kLoginLabel);
  if (!window) return;
  // NaN would pass through std::clamp unchanged, and converting it to int is undefined. After
  // this, heights stay within 420 to 800: 300 gives 420, 512.9 gives 512.
  if (!std::isfinite(height)) height = kLoginHeight;
  int h = static_cast<int>(std::clamp(height, double(kLoginHeight), double(kLoginMaxHeight)));
  window->set_size(kLoginWidth, h);
  centre(app, *window, kLoginWidth, h);
  force_square_no_border(app, *window, "login");
}

std::shared_ptr<Account> make_account() {
  struct LoginAccount : Account {
    // The qualifier is needed: inside the struct the plain name finds this method, which would
    // call itself.
    void show_login_window(framework::App& app) override { session::show_login_window(app); }
  };
  return std::make_shared<LoginAccount>();
}

}  // namespace norlet::session
