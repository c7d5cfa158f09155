/*
 * Turns tray icon and menu events into window actions. A left click takes a number from click_seq,
 * waits on a worker thread and then acts on the main thread, provided no later click or double
 * click has moved the counter. A double click moves the counter itself and summons the day widget
 * without that wait. The labels and the icon live in the shell state, each behind its own mutex,
 * and new labels cause the menu to be rebuilt for the current login state.
 */
#include "shell/tray.h"

#include <cstdio>
#include <cstdlib>

#include "core/debug_log.h"
#include "core/app_credentials.h"
#include "core/neighbours.h"
#include "core/try.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"
#include "window_kit/app_threads.h"
#include "core/window_labels.h"

namespace norlet::shell {
using window_kit::native_handle;
namespace {
using framework::App;
using framework::TrayIconEvent;
using framework::Window;

void open_login(App& app) {
  stderr_line("[tray] 未登录,打开登录窗");
  neighbours::account()->show_login_window(app);
}

// A minimized day widget comes back with its own restore; a parked or hidden one through the widgets.
void bring_day_back(App& app, Window& day) {
  // The minimized state is asked of both the framework and the desktop, and either answer is
  // enough. Without a native handle the restore is skipped, but the visibility event still goes
  // out.
  auto hwnd = native_handle(app, day);
  if (day.is_minimized() || (hwnd && app.desktop().is_iconic(*hwnd))) {
    if (hwnd) app.desktop().show_window(*hwnd, platform::kSwRestore);
    app.emit("desktop-day-visibility", true);
  } else {
    (void)neighbours::desktop_widgets()->restore_desktop_day(app, day);
  }
}

void to_bottom(App& app, const char* label) {
  auto w = app.window(label);
  if (!w) return;
  if (auto hwnd = native_handle(app, *w)) {
    app.desktop().set_window_pos(*hwnd, platform::kHwndBottom, 0, 0, 0, 0,
                                 platform::kSwpNoMove | platform::kSwpNoSize | platform::kSwpNoActivate);
  }
}

CommandResult set_tray_menu_labels(App& app, const framework::Call& call) {
  auto labels = framework::arg<Json>(call, "labels");
  if (!labels) return fail(labels.error());
  if (!labels->is_object()) {
    return fail(framework::arg_error(call, "labels", "invalid type: " + framework::describe_json_value(*labels) +
                                                         ", expected struct TrayMenuLabels"));
  }
  // Both labels are collected in a local first, so a missing or mistyped one leaves the stored
  // pair unchanged.
  TrayMenuLabels read;
  for (auto [key, field] : {std::pair{"screenshot", &read.screenshot}, std::pair{"quit", &read.quit}}) {
    auto it = labels->find(key);
    if (it == labels->end()) return fail(framework::arg_error(call, "labels", std::string("missing field `") + key + "`"));
    auto text = framework::detail::convert<std::string>(*it);
    if (!text) return fail(framework::arg_error(call, "labels", text.error()));
    *field = std::move(*text);
  }
  auto& state = shell_state(app);
  {
    std::lock_guard lock(state.labels_mutex);
    state.labels = std::move(read);
  }
  // Runs after the lock is released, because build_tray_menu takes labels_mutex again.
  refresh_tray_menu(app, is_logged_in(app));
  return ok();
}
}  // namespace

std::expected<framework::Menu, std::string> build_tray_menu(App& app, bool logged_in) {
  TrayMenuLabels labels;
  {
    auto& state = shell_state(app);
    std::lock_guard lock(state.labels_mutex);
    labels = state.labels;
  }
  framework::Menu menu;
  // Logged out, the menu holds quit alone.
  if (logged_in) menu.items.push_back({kMenuScreenshot, labels.screenshot, true});
  menu.items.push_back({kMenuQuit, labels.quit, true});
  return menu;
}

// Returns a shared pointer copied under the lock, so a caller can go on using the icon after the
// mutex is free. It is null until create_app_tray has stored one.
std::shared_ptr<framework::TrayIcon> app_tray_icon(App& app) {
  auto& state = shell_state(app);
  std::lock_guard lock(state.tray_mutex);
  return state.tray_icon;
}

void refresh_tray_menu(App& app, bool logged_in) {
  auto icon = app_tray_icon(app);
  // Labels may arrive before the icon exists; they stay in the state, and create_app_tray picks
  // them up.
  if (!icon) return;
  auto menu = build_tray_menu(app, logged_in);
  if (!menu) {
    stderr_line("[tray] 重建托盘菜单失败: " + menu.error());
    return;
  }
  (void)icon->set_menu(*menu);
}

std::expected<void, std::string> create_app_tray(App& app, bool logged_in) {
  auto menu = build_tray_menu(app, logged_in);
  NORLET_TRY(menu);
  const auto& icon = app.context().default_icon;
  if (icon.empty()) {
    // The icon is compiled in; a build without one is broken.
    stderr_line("[tray] the default window icon is missing");
    std::abort();
  }
  framework::TrayOptions options;
  options.id = kTrayId;
  options.rgba = icon;
  options.tooltip = kTrayTooltip;
  options.menu = *menu;
  options.menu_on_left_click = false;
  // The handler keeps a reference to app, so app must outlive the icon.
  options.on_icon_event = [&app](const TrayIconEvent& e) { on_tray_icon_event(app, e); };
  auto& shell = app.backend().desktop_services();
  auto created = shell.create_tray(std::move(options));
  NORLET_TRY(created);
  auto& state = shell_state(app);
  std::lock_guard lock(state.tray_mutex);
  // The menu handler is registered only by the call that stored its icon, so a repeated call does
  // not add another one.
  if (state.tray_icon) return {};
  state.tray_icon = *created;
  shell.on_menu_event([&app](const std::string& id) { on_tray_menu_event(app, id); });
  return {};
}

void on_tray_icon_event(App& app, const TrayIconEvent& event) {
  if (event.button != TrayIconEvent::Button::Left) return;
  auto& state = shell_state(app);
  if (event.kind == TrayIconEvent::Kind::Click) {
    // fetch_add returns the old value, so the added 1 gives this click its own number: a counter
    // at 4 yields click 5, and any later event makes 5 stale.
    auto click = state.click_seq.fetch_add(1) + 1;
    window_kit::app_threads(app).start([&app, click] { on_tray_click(app, click); });
    return;
  }
  if (event.kind != TrayIconEvent::Kind::DoubleClick) return;
  state.last_double_click_ms.exchange(static_cast<std::int64_t>(app.desktop().clock().now_ms()));
  // Moving the counter cancels a single click still waiting from the first half of the double
  // click.
  state.click_seq.fetch_add(1);
  if (!is_logged_in(app)) {
    open_login(app);
    return;
  }
  // Read here rather than in the posted task, since the foreground window may have changed by the
  // time the main thread runs it.
  bool overflow = neighbours::desktop_widgets()->foreground_is_tray_overflow(app).first;
  app.post_main([&app, overflow] { summon_desktop_day_from_tray(app, overflow); });
}

void on_tray_click(App& app, std::uint64_t click) {
  // A sleep that reports false ends the click with no action.
  if (!window_kit::app_threads(app).sleep(kSingleClickWaitMs)) return;
  if (!single_click_still_wanted(app, click)) return;
  app.post_main([&app, click] { single_click_action(app, click); });
}

// The counter alone cannot reject a click event that follows a double click, as that click holds
// the newest number. The time test does: with a double click at 1000 ms, a click at 1010 wakes
// near 1560, and 560 is below 700. A click at 1200 wakes near 1750 and passes. A clock that went
// backwards counts as 0 ms, which also rejects.
bool single_click_still_wanted(App& app, std::uint64_t click) {
  auto& state = shell_state(app);
  if (state.click_seq.load() != click) return false;
  auto now = static_cast<std::int64_t>(app.desktop().clock().now_ms());
  auto since = now - state.last_double_click_ms.load();
  return (since < 0 ? 0 : since) >= kAfterDoubleClickMs;
}

void single_click_action(App& app, std::uint64_t click) {
  // Checked again because another click may have come between the post and this run.
  if (shell_state(app).click_seq.load() != click) return;
  if (!is_logged_in(app)) {
    open_login(app);
    return;
  }
  auto& flags = widget_flags();
  // Stays true when no day window exists, so opening a new one brings the month along as well.
  bool day_was_away = true;
  if (auto day = app.window(kDayLabel)) {
    auto hwnd = native_handle(app, *day);
    bool minimized = day->is_minimized() || (hwnd && app.desktop().is_iconic(*hwnd));
    bool hidden = !day->is_visible();
    day_was_away = minimized || hidden || flags.day_user_hidden.load();
    if (day_was_away) bring_day_back(app, *day);
  } else {
    (void)neighbours::desktop_widgets()->open_desktop_day(app);
  }
  // The month follows only when the day widget was away; with the day already showing, a hidden
  // month stays hidden.
  if (day_was_away) {
    if (auto month = app.window(kMonthLabel)) {
      if (month->is_minimized() || !month->is_visible() || flags.month_user_hidden.load()) {
        (void)neighbours::desktop_widgets()->show_desktop_month_window(app, *month);
      }
    } else {
      (void)neighbours::desktop_widgets()->open_desktop_month(app);
    }
  }
  // Both widgets are demoted before they go to the bottom of the window order. The month is placed
  // last and so ends up beneath the day.
  neighbours::desktop_widgets()->demote_widget(app, kDayLabel);
  neighbours::desktop_widgets()->demote_widget(app, kMonthLabel);
  to_bottom(app, kDayLabel);
  to_bottom(app, kMonthLabel);
}

void summon_desktop_day_from_tray(App& app, bool overflow_was_foreground) {
  if (auto day = app.window(kDayLabel)) {
    bring_day_back(app, *day);
  } else {
    (void)neighbours::desktop_widgets()->open_desktop_day(app);
  }
  if (overflow_was_foreground) {
    neighbours::desktop_widgets()->elevate_widget(app, kDayLabel);
  } else {
    // Asked before elevate_widget, which could itself change what is in the foreground.
    bool overflow_now = neighbours::desktop_widgets()->foreground_is_tray_overflow(app).first;
    neighbours::desktop_widgets()->elevate_widget(app, kDayLabel);
    if (!overflow_now) return;
  }
  debug_log("[tray] double-click summon -> keep widget below overflow popup");
  auto day = app.window(kDayLabel);
  auto hwnd = day ? native_handle(app, *day) : std::nullopt;
  if (!hwnd) return;
  // Asked afresh after the elevation, because the flyout's handle is needed now. Passing it as the
  // insert-after window puts the widget directly below the popup; a zero handle or the widget's
  // own would not name a window to go under.
  auto [overflow, flyout] = neighbours::desktop_widgets()->foreground_is_tray_overflow(app);
  if (overflow && flyout != 0 && flyout != *hwnd) {
    app.desktop().set_window_pos(*hwnd, flyout, 0, 0, 0, 0,
                                 platform::kSwpNoMove | platform::kSwpNoSize | platform::kSwpNoActivate);
  }
}

void on_tray_menu_event(App& app, const std::string& item_id) {
  if (item_id == kMenuQuit) {
    // When the loop refuses the request, the process ends here. _Exit runs no exit handlers and
    // need not flush streams, hence the explicit flush.
    if (!app.request_exit(0)) {
      std::fflush(nullptr);
      std::_Exit(0);
    }
  } else if (item_id == kMenuScreenshot) {
    // The login is tested again at the time of the choice, since the menu reflects the state it
    // was built for.
    if (!is_logged_in(app)) {
      stderr_line("[tray] 未登录,忽略截图");
      return;
    }
    if (auto started = neighbours::screen_capture()->start_native_screenshot(app); !started) {
      stderr_line("[screenshot] tray start failed: " + started.error());
    }
  }
}

std::vector<CommandEntry> tray_commands() {
  return {{"set_tray_menu_labels", CommandMode::InPlace, sync_body(set_tray_menu_labels)}};
}

}  // namespace norlet::shell
