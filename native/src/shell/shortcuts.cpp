/*
 * Turns global key presses into shell actions and keeps the system's registrations in step with
 * the stored bindings. on_global_shortcut converts the accelerator back to a Shortcut, tries it
 * against the overlay's Escape, then looks up the action and passes it to run_action if the user
 * is logged in. update_shortcut and set_notify_center_escape_active change what is registered,
 * each under the mutex of the state it changes, which the key handler takes as well. Both states
 * must already be present in the application, or these two calls return an error.
 */
#include "shell/shortcuts.h"

#include <array>
#include <set>

#include "core/debug_log.h"
#include "core/try.h"
#include "platform/window_classes.h"
#include "core/app_credentials.h"
#include "core/neighbours.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"
#include "text/ascii_utf8.h"
#include "text/white_space.h"
#include "window_kit/app_threads.h"
#include "core/window_labels.h"

namespace norlet::shell {
using window_kit::native_handle;
namespace {
using framework::App;
using framework::Call;
using text::ascii_lower;
using text::trim_ascii;

constexpr const char* kEscapeKey = "Escape";

// Changes ASCII letters alone, whatever the locale, so the bytes of other UTF-8 text pass through
// as they are.
std::string ascii_upper(std::string s) {
  for (auto& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Expects a lowercase word. parse_shortcut lowers each part first, so "CTRL" and "Control" both
// give kCtrl.
std::optional<std::uint8_t> modifier_of(const std::string& word) {
  if (word == "ctrl" || word == "control") return Shortcut::kCtrl;
  if (word == "shift") return Shortcut::kShift;
  if (word == "alt" || word == "option") return Shortcut::kAlt;
  if (word == "win" || word == "super" || word == "meta" || word == "cmd" || word == "command") return Shortcut::kWin;
  return std::nullopt;
}

// Expects uppercase text. The length and digit checks leave one or two digits for stoi, so it
// cannot throw. A leading zero as in "F01" is refused, which keeps one spelling per key for
// comparisons.
bool is_function_key(const std::string& upper) {
  if (upper.size() < 2 || upper.size() > 3 || upper[0] != 'F') return false;
  for (std::size_t i = 1; i < upper.size(); ++i) {
    if (upper[i] < '0' || upper[i] > '9') return false;
  }
  if (upper[1] == '0') return false;
  int n = std::stoi(upper.substr(1));
  return n >= 1 && n <= 12;
}

// Gives the uppercase spelling that comparing Shortcuts relies on: "d" becomes "D". "F13" and
// "Escape" give nullopt.
std::optional<std::string> main_key_of(const std::string& part) {
  auto upper = ascii_upper(part);
  if (is_function_key(upper)) return upper;
  if (upper.size() == 1 && ((upper[0] >= '0' && upper[0] <= '9') || (upper[0] >= 'A' && upper[0] <= 'Z'))) return upper;
  return std::nullopt;
}

bool is_shell_class(const std::string& cls) {
  return cls == platform::kClassSecondaryTray || cls == platform::kClassTray || cls == platform::kClassProgman ||
         cls == platform::kClassWorkerW;
}

// The first visible window other than the program's own, walking from `from`.
std::optional<platform::Hwnd> first_foreign(platform::Desktop& d, platform::Hwnd from, int direction,
                                            const std::set<platform::Hwnd>& own) {
  for (auto h = d.get_window(from, direction); h != 0; h = d.get_window(h, direction)) {
    if (!d.is_visible(h) || own.count(h)) continue;
    return h;
  }
  return std::nullopt;
}

void run_action(App& app, const std::string& action) {
  if (action == "toggle-day") {
    app.post_main([&app] { neighbours::desktop_widgets()->toggle_day_from_shortcut(app); });
  } else if (action == "toggle-month") {
    // toggle_month_from_shortcut may sleep while it waits for the window, so it runs on the
    // runtime and does not hold up the key handler.
    app.runtime().spawn([&app] { toggle_month_from_shortcut(app); });
  } else if (action == "ai-chat") {
    neighbours::assistant()->open_chat_window(app, foreground_is_application(app));
  } else if (action == "privacy-mask") {
    app.emit("toggle-privacy-mask", nullptr);
  } else if (action == "bookmark") {
    app.emit("toggle-bookmark-manager", nullptr);
  } else if (action == "screenshot") {
    if (auto started = neighbours::screen_capture()->start_native_screenshot(app); !started) {
      stderr_line("[screenshot] start failed: " + started.error());
    }
  } else {
    stderr_line("[shortcuts] 未知 action: " + action);
  }
}

// Called once the watch has begun. Without a handle for the day window or a filled reminders slot
// no watcher thread can be started, so the watch is ended again.
void start_outside_click_watcher(App& app) {
  auto day = app.window(kDayLabel);
  auto hwnd = day ? native_handle(app, *day) : std::nullopt;
  if (!hwnd || !filled_slots().reminders) {
    neighbours::reminders()->end_notify_center_watch(app);
    if (hwnd) neighbours::reminders()->watch_notify_center_outside_click(app, *hwnd);  // says it is missing
    return;
  }
  // The thread gets the handle by value, since the locals here are gone by the time it runs.
  auto h = *hwnd;
  window_kit::app_threads(app).start([&app, h] { neighbours::reminders()->watch_notify_center_outside_click(app, h); });
}

CommandResult update_shortcut_command(App& app, const Call& call) {
  auto action = framework::arg<std::string>(call, "action");
  if (!action) return fail(action.error());
  auto key = framework::arg<std::string>(call, "key");
  if (!key) return fail(key.error());
  if (auto done = update_shortcut(app, *action, *key); !done) return fail(done.error());
  return ok();
}

CommandResult get_shortcuts_command(App& app, const Call&) { return get_shortcuts(app); }

CommandResult set_escape_command(App& app, const Call& call) {
  auto active = framework::arg<bool>(call, "active");
  if (!active) return fail(active.error());
  auto owner = framework::optional_arg<std::string>(call, "owner");
  if (!owner) return fail(owner.error());
  if (auto done = set_notify_center_escape_active(app, *active, *owner); !done) return fail(done.error());
  return ok();
}
}  // namespace

const std::vector<std::pair<std::string, std::string>>& default_shortcuts() {
  static const std::vector<std::pair<std::string, std::string>> list{
      {"toggle-day", "Ctrl+Shift+D"},   {"toggle-month", "Ctrl+Shift+M"}, {"ai-chat", "Ctrl+Shift+A"},
      {"privacy-mask", "Ctrl+Shift+L"}, {"bookmark", "Ctrl+Shift+B"},     {"screenshot", "Ctrl+Shift+S"},
  };
  return list;
}

// Splits at '+', trims each part and sorts it into the modifiers or the one main key: "ctrl +
// shift + d" gives modifiers 1 | 2 = 3 and key "D". Empty parts are dropped, so "Ctrl++D" equals
// "Ctrl+D", and a repeated modifier sets the same bit again.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // After a trailing '+', start equals text.size(); substr then gives an empty part, which is
  // dropped.
  while (start <= text.size()) {
    auto plus = text.find('+', start);
    auto end = plus == std::string_view::npos ? text.size() : plus;
    std::string part(trim_ascii(text.substr(start, end - start)));
    if (!part.empty()) parts.push_back(std::move(part));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (parts.empty()) return std::unexpected("快捷键为空");
  Shortcut out;
  bool have_key = false;
  for (const auto& part : parts) {
    if (auto mod = modifier_of(ascii_lower(part))) {
      out.modifiers |= *mod;
      continue;
    }
    if (have_key) return std::unexpected("只允许一个主键: 多了 " + part);
    auto key = main_key_of(part);
    if (!key) return std::unexpected("不识别的主键: " + part + " (只支持 A-Z / 0-9 / F1-F12)");
    out.key = *key;
    have_key = true;
  }
  if (!have_key) return std::unexpected("缺少主键 (字母/数字/F1-F12)");
  if (out.modifiers == 0) return std::unexpected("至少需要一个修饰键 (Ctrl/Shift/Alt)");
  return out;
}

// The modifier order is fixed, so "shift+ctrl+d" comes back as "Ctrl+Shift+D". A key that
// main_key_of does not accept in its uppercase form, such as "Escape", is written as "?".
std::string format_shortcut(const Shortcut& s) {
  std::string out;
  for (auto [bit, name] : {std::pair{Shortcut::kCtrl, "Ctrl"}, std::pair{Shortcut::kShift, "Shift"},
                           std::pair{Shortcut::kAlt, "Alt"}, std::pair{Shortcut::kWin, "Win"}}) {
    if (!(s.modifiers & bit)) continue;
    if (!out.empty()) out += '+';
    out += name;
  }
  if (!out.empty()) out += '+';
  bool known = main_key_of(s.key).has_value() && s.key == ascii_upper(s.key);
  out += known ? s.key : "?";
  return out;
}

// Must stay the mirror image of from_accelerator: a modifier mapped in just one of them would keep
// its combination from matching when it is pressed.
framework::Accelerator to_accelerator(const Shortcut& s) {
  framework::Accelerator a;
  if (s.modifiers & Shortcut::kCtrl) a.modifiers |= framework::kModCtrl;
  if (s.modifiers & Shortcut::kShift) a.modifiers |= framework::kModShift;
  if (s.modifiers & Shortcut::kAlt) a.modifiers |= framework::kModAlt;
  if (s.modifiers & Shortcut::kWin) a.modifiers |= framework::kModSuper;
  a.key = s.key;
  return a;
}

// Carries over the four known modifiers and drops further bits, so those cannot spoil the
// comparison with a stored Shortcut.
Shortcut from_accelerator(const framework::Accelerator& a) {
  Shortcut s;
  if (a.modifiers & framework::kModCtrl) s.modifiers |= Shortcut::kCtrl;
  if (a.modifiers & framework::kModShift) s.modifiers |= Shortcut::kShift;
  if (a.modifiers & framework::kModAlt) s.modifiers |= Shortcut::kAlt;
  if (a.modifiers & framework::kModSuper) s.modifiers |= Shortcut::kWin;
  s.key = a.key;
  return s;
}

void on_global_shortcut(App& app, const framework::Accelerator& accelerator, framework::ShortcutState state) {
  if (state != framework::ShortcutState::Pressed) return;
  const auto pressed = from_accelerator(accelerator);
  // Escape is tried before the bindings and before the login check, so its event goes out even
  // when nobody is logged in.
  if (auto escape = app.try_state<DesktopOverlayEscapeShortcut>()) {
    std::lock_guard lock(escape->mutex);
    if (escape->registered && *escape->registered == pressed) {
      app.emit("notify-center-escape", nullptr);
      return;
    }
  }
  // Copying the id lets the mutex go before run_action, so no action runs while the bindings are
  // locked.
  std::string action;
  if (auto bindings = app.try_state<ShortcutBindings>()) {
    std::lock_guard lock(bindings->mutex);
    for (const auto& [id, shortcut] : bindings->bindings) {
      if (shortcut == pressed) {
        action = id;
        break;
      }
    }
  }
  if (action.empty()) return;
  if (!is_logged_in(app)) {
    stderr_line("[shortcuts] 未登录,忽略 action=" + action);
    return;
  }
  run_action(app, action);
}

// Tells whether an application, rather than the desktop or the taskbar, is in front. If one of the
// program's own windows has the foreground, the nearest visible foreign window below it is asked
// first; when that is a shell window or there is none, the nearest one above decides. With no
// foreground window the answer is false.
bool foreground_is_application(App& app) {
  auto& d = app.desktop();
  std::set<platform::Hwnd> own;
  for (auto& w : app.windows()) own.insert(w->hwnd());
  auto fg = d.foreground();
  if (fg == 0) return false;
  auto decides = [&](platform::Hwnd h) {
    auto cls = d.class_name(h);
    // A window whose class cannot be read counts as an application.
    return !cls || !is_shell_class(*cls);
  };
  if (!own.count(fg)) return decides(fg);
  if (auto below = first_foreign(d, fg, platform::kGwHwndNext, own)) {
    if (decides(*below)) return true;
  }
  auto above = first_foreign(d, fg, platform::kGwHwndPrev, own);
  return above ? decides(*above) : false;
}

// An embedded month widget is left alone. A shown one is demoted if elevated, elevated if an
// application is in front, and hidden otherwise. A hidden or absent one is opened, and elevated
// too if an application was in front. It belongs off the main thread, because the wait below is
// for work posted to that thread.
void toggle_month_from_shortcut(App& app) {
  auto& flags = widget_flags();
  if (flags.month_embedded.load()) {
    debug_log("[shortcuts] ignored toggle-month while desktop month is embedded");
    return;
  }
  auto day = app.window(kDayLabel);
  auto month = app.window(kMonthLabel);
  if (month && !flags.month_user_hidden.load()) {
    if (flags.month_elevated.load()) {
      app.post_main([&app] { neighbours::desktop_widgets()->demote_widget(app, kMonthLabel); });
    } else if (neighbours::desktop_widgets()->application_in_front(app, day.get(), month.get())) {
      app.post_main([&app] { neighbours::desktop_widgets()->elevate_widget(app, kMonthLabel); });
    } else {
      (void)neighbours::desktop_widgets()->hide_desktop_month(app);
    }
    return;
  }
  // Asked before the open is posted, because the new window may itself change what is in front.
  bool app_in_front = neighbours::desktop_widgets()->application_in_front(app, day.get(), month.get());
  app.post_main([&app] { (void)neighbours::desktop_widgets()->open_desktop_month(app); });
  if (!app_in_front) return;
  auto& threads = window_kit::app_threads(app);
  // Ends when the window exists or the limit is reached, and either way the elevate call is
  // posted, after the open. If sleep returns false, the wait is given up without elevating.
  for (std::uint64_t waited = 0; waited < kMonthAppearLimitMs && !app.window(kMonthLabel);
       waited += kMonthAppearPollMs) {
    if (!threads.sleep(kMonthAppearPollMs)) return;
  }
  app.post_main([&app] { neighbours::desktop_widgets()->elevate_widget(app, kMonthLabel); });
}

// The mutex is held from the conflict check to the store, so two updates running at once cannot
// both claim one combination. A text that does not parse leaves the current binding untouched.
std::expected<void, std::string> update_shortcut(App& app, const std::string& action, const std::string& key) {
  auto shortcut = parse_shortcut(key);
  NORLET_TRY(shortcut);
  auto bindings = app.try_state<ShortcutBindings>();
  if (!bindings) return std::unexpected("ShortcutBindings 未初始化");
  std::lock_guard lock(bindings->mutex);
  for (const auto& [id, bound] : bindings->bindings) {
    // Just another action's binding is a conflict; an action may be given its own combination
    // again.
    if (id != action && bound == *shortcut) return std::unexpected("该组合键已绑定到「" + id + "」, 请换一个");
  }
  auto& shell = app.backend().desktop_services();
  auto old = bindings->bindings.find(action);
  // The old combination is released first, so registering the same one again does not collide with
  // itself.
  if (old != bindings->bindings.end()) (void)shell.unregister_shortcut(to_accelerator(old->second));
  if (auto registered = shell.register_shortcut(to_accelerator(*shortcut)); !registered) {
    // Put the old combination back, so the stored binding never names a dead shortcut.
    if (old != bindings->bindings.end() && !shell.register_shortcut(to_accelerator(old->second))) {
      // Neither combination is registered at this point, so the entry goes as well and
      // get_shortcuts stops listing it.
      bindings->bindings.erase(old);
    }
    return std::unexpected("注册新快捷键失败: " + registered.error());
  }
  bindings->bindings[action] = *shortcut;
  return {};
}

Json get_shortcuts(App& app) {
  Json out = Json::object();
  auto bindings = app.try_state<ShortcutBindings>();
  if (!bindings) return out;
  std::lock_guard lock(bindings->mutex);
  for (const auto& [id, shortcut] : bindings->bindings) out[id] = format_shortcut(shortcut);
  return out;
}

bool notify_center_watch_active(App& app) { return neighbours::reminders()->notify_center_watch_active(app); }

// Keeps a set of owners rather than a count of calls. With "a" and "b" active, ending "a" keeps
// Escape registered and ending "b" releases it; an owner that was activated twice needs one
// release. A missing or blank owner counts as kDefaultEscapeOwner.
std::expected<void, std::string> set_notify_center_escape_active(App& app, bool active,
                                                                 const std::optional<std::string>& owner) {
  std::string who = owner && !trim_ascii(*owner).empty() ? *owner : kDefaultEscapeOwner;
  auto escape = app.try_state<DesktopOverlayEscapeShortcut>();
  if (!escape) return std::unexpected("DesktopOverlayEscapeShortcut not initialized");
  // Filled in under the lock and used after it, so the reminders calls below run with the mutex
  // free.
  std::size_t owners_left = 0;
  {
    std::lock_guard lock(escape->mutex);
    auto& shell = app.backend().desktop_services();
    if (active) {
      escape->owners.insert(who);
      if (!escape->registered) {
        // Built by hand because parse_shortcut refuses a key without modifiers.
        Shortcut esc{0, kEscapeKey};
        if (auto done = shell.register_shortcut(to_accelerator(esc)); !done) {
          return std::unexpected("register desktop overlay Escape failed: " + done.error());
        }
        escape->registered = esc;
      }
    } else {
      escape->owners.erase(who);
      if (escape->owners.empty() && escape->registered) {
        auto esc = *escape->registered;
        escape->registered.reset();
        (void)shell.unregister_shortcut(to_accelerator(esc));
      }
    }
    owners_left = escape->owners.size();
  }
  // Once the last owner is gone the watch ends. While owners remain, a watcher is started just
  // when begin_notify_center_watch returns true.
  auto& popups = *neighbours::reminders();
  if (owners_left == 0) {
    popups.end_notify_center_watch(app);
  } else if (popups.begin_notify_center_watch(app)) {
    start_outside_click_watcher(app);
  }
  return {};
}

std::vector<CommandEntry> shortcut_commands() {
  return {
      {"get_shortcuts", CommandMode::Task, sync_body(get_shortcuts_command)},
      {"update_shortcut", CommandMode::Task, sync_body(update_shortcut_command)},
      {"set_notify_center_escape_active", CommandMode::Task, sync_body(set_escape_command)},
  };
}

}  // namespace norlet::shell
