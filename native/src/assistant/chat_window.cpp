/*
 * Opens, closes and moves a single chat window, found again by its label instead of through a kept
 * pointer. Opening records first whether the window was summoned over an application, then either
 * brings the existing window back or builds one, and both paths read that record. The camera calls
 * work as a pair: centring saves the window's place and restoring takes it out again. The saved
 * place is shared state under a mutex, which is released before the window is moved.
 */
#include "assistant/chat_window.h"

#include <cmath>
#include <mutex>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/try.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"

namespace norlet::assistant {
namespace {
using framework::App;
using framework::Window;

std::mutex camera_mutex;
// Guarded by camera_mutex; empty when there is nothing to go back to.
std::optional<platform::Point> chat_camera_saved_position;

std::string held_theme(const App& app) {
  auto creds = app.try_state<AppCredentials>();
  return creds ? creds->theme() : std::string();
}

// Prefers the monitor the window is on. The default-to-null flag gives no monitor for a window
// outside them all, so the choice then falls to the primary one, then the first listed, then
// nothing.
std::optional<platform::Monitor> chat_monitor(App& app, const Window& window) {
  auto& d = app.desktop();
  if (auto hwnd = window_kit::native_handle(app, window)) {
    if (auto m = d.monitor_info(d.monitor_from_window(*hwnd, platform::kMonitorDefaultToNull))) return m;
  }
  auto all = d.monitors();
  for (const auto& m : all) {
    if (m.primary) return m;
  }
  if (!all.empty()) return all.front();
  return std::nullopt;
}

void bring_back(App& app, Window& window, const std::string& theme) {
  window_kit::apply_child_app_state(app, window, chat_app_state());
  (void)window.unminimize();
  window_kit::bring_window_to_front(app, window);
  // The page was loaded with the theme of its build, so a window brought back has to be told the
  // current one.
  if (!theme.empty()) app.emit_to(kChatLabel, "theme-changed", Json(theme));
  (void)window.eval(kChatFocusScript);
}

}  // namespace

std::string chat_page_url(const std::string& theme) {
  if (theme.empty()) return "chat-standalone.html";
  return "chat-standalone.html?theme=" + window_kit::encode_query_value(theme);
}

// Reads the flag that open_chat_window sets, so it must be called after that.
bool chat_app_state() {
  return window_kit::widget_raised() || neighbour_flags().chat_opened_over_app.load();
}

framework::WindowOptions chat_window_options(const std::string& theme) {
  auto o = window_kit::webview_window(kChatLabel, chat_page_url(theme));
  o.title = kChatTitle;
  o.width = kChatWidth;
  o.height = kChatHeight;
  o.center = true;
  o.resizable = false;
  o.maximizable = false;
  o.decorations = false;
  o.transparent = true;
  o.shadow = false;
  o.background = window_kit::kTransparent;
  // Files dropped on the window reach the page's own drop zone: the web view
  // keeps no drop handler of its own in front of it.
  o.init_scripts = {window_kit::child_app_state_script(chat_app_state(), window_kit::kGlobalStateAttribute)};
  return o;
}

Done open_chat_window(App& app, bool over_app) {
  // Must come before either path below, as both ask chat_app_state, which reads this flag.
  neighbour_flags().chat_opened_over_app = over_app;
  const std::string theme = held_theme(app);
  if (auto window = app.window(kChatLabel)) {
    bring_back(app, *window, theme);
    return {};
  }
  auto built = app.build_window(chat_window_options(theme));
  NORLET_TRY(built);
  window_kit::set_background(app, **built, window_kit::kTransparent);
  window_kit::apply_child_app_state(app, **built, chat_app_state());
  window_kit::bring_window_to_front(app, **built);
  return {};
}

void close_chat_window(App& app) {
  neighbour_flags().chat_opened_over_app = false;
  if (auto window = app.window(kChatLabel)) (void)window->close();
}

// Works in logical pixels, then scales back to physical. For a monitor 1920 wide at left 0 and top
// 0, scale 1.5, and a window 630 wide: 1280 and 420 logical, x = 430, giving 645 physical, and y =
// 24, giving 36. A scale of zero or less counts as 1.
platform::Point camera_position(const platform::Monitor& monitor, std::optional<int> outer_width) {
  const double s = monitor.scale > 0 ? monitor.scale : 1.0;
  const double w = outer_width ? *outer_width / s : kUnknownChatWidth;
  const double x = monitor.rect.left / s + (monitor.rect.width() / s - w) / 2;
  const double y = monitor.rect.top / s + kCameraTopGap;
  return {static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s))};
}

void center_chat_for_camera(App& app) {
  auto window = app.window(kChatLabel);
  if (!window) return;
  auto outer = window->outer_rect();
  // Saved before the move, while the rectangle still shows the old place. If it can't be read,
  // nothing new is saved and the width falls back to the assumed one.
  if (outer) {
    std::lock_guard lock(camera_mutex);
    chat_camera_saved_position = platform::Point{outer->left, outer->top};
  }
  auto monitor = chat_monitor(app, *window);
  if (!monitor) return;
  std::optional<int> width;
  if (outer) width = outer->width();
  auto at = camera_position(*monitor, width);
  (void)window->set_position(at.x, at.y);
}

void restore_chat_after_camera(App& app) {
  auto window = app.window(kChatLabel);
  if (!window) return;
  std::optional<platform::Point> saved;
  {
    std::lock_guard lock(camera_mutex);
    // Taking the point out makes a restore work once: a second one without a new centring moves
    // nothing.
    saved = std::exchange(chat_camera_saved_position, std::nullopt);
  }
  if (saved) (void)window->set_position(saved->x, saved->y);
}

std::optional<platform::Point> saved_camera_position() {
  std::lock_guard lock(camera_mutex);
  return chat_camera_saved_position;
}

void forget_camera_position() {
  std::lock_guard lock(camera_mutex);
  chat_camera_saved_position.reset();
}

}  // namespace norlet::assistant
