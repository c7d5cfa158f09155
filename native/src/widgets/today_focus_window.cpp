/*
 * Opens and closes the today-focus window and sends the day widget to its anniversary or team
 * list. Opening reuses a window that exists and builds one otherwise. The two navigation commands
 * first open the day widget, then emit an event to its page, and a widget thread repeats that
 * event twice. The team command also parses JSON from the page and stamps it with an id. The
 * command table at the end makes the four handlers reachable.
 */
#include "widgets/today_focus_window.h"

#include "core/app_credentials.h"
#include "core/neighbours.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "widgets/neighbour_slots.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {
namespace {

constexpr const char* kAnniversaryNavigate = "today-focus-anniversary-navigate";
constexpr const char* kTeamNavigate = "today-focus-team-navigate";

std::string stored_theme(const framework::App& app) {
  auto creds = app.try_state<AppCredentials>();
  return creds ? creds->theme() : std::string();
}

// The day page may still be loading at the first emission; the repeats reach it then.
void emit_with_repeats(framework::App& app, const std::string& event, const Json& payload) {
  app.emit_to(kDayLabel, event, payload);
  auto& threads = widget_runtime(app).threads;
  // The repeats run on a widget thread so the command can return at once. Event and payload are
  // captured by copy because the caller's arguments are gone by then; app and threads are
  // references and must outlive the thread.
  threads.start([&app, &threads, event, payload] {
    if (!threads.sleep(kNavigationFirstRepeatMs)) return;
    app.emit_to(kDayLabel, event, payload);
    // This wait begins after the first one, so the last emission comes about 300 + 900 = 1200 ms
    // after the first.
    if (!threads.sleep(kNavigationSecondRepeatMs)) return;
    app.emit_to(kDayLabel, event, payload);
  });
}

CommandResult open_today_focus(framework::App& app, const framework::Call&) {
  std::string theme = stored_theme(app);
  if (auto existing = app.window(kTodayFocusLabel)) {
    existing->unminimize();
    window_kit::bring_window_to_front(app, *existing);
    // A page that is already loaded gets the theme as an event; the theme in the URL is used just
    // when the window is built.
    if (!theme.empty()) app.emit_to(kTodayFocusLabel, "theme-changed", Json(theme));
    return ok();
  }
  auto built = app.build_window(today_focus_options(theme, window_kit::widget_raised()));
  if (!built) return fail(built.error());
  window_kit::set_background(app, **built, window_kit::kTransparent);
  window_kit::bring_window_to_front(app, **built);
  return ok();
}

CommandResult close_today_focus_window(framework::App& app, const framework::Call&) {
  if (auto w = app.window(kTodayFocusLabel)) w->close();
  return ok();
}

CommandResult open_today_focus_anniversary_in_widget(framework::App& app, const framework::Call&) {
  // If the widget cannot be opened, the command fails here and no event is sent.
  if (auto opened = neighbours::desktop_widgets()->open_desktop_day(app); !opened) return fail(opened.error());
  emit_with_repeats(app, kAnniversaryNavigate, Json{{"source", "today-focus"}});
  return ok();
}

CommandResult open_today_focus_team_in_widget(framework::App& app, const framework::Call& call) {
  auto scope = framework::arg<std::string>(call, "scopeJson");
  if (!scope) return fail(scope.error());
  Json value;
  try {
    // Parsing comes before any window is touched, so malformed JSON changes nothing on screen.
    value = Json::parse(*scope);
  } catch (const Json::parse_error& e) {
    return fail(json_reader_error(*scope, e.what(), e.byte));
  }
  // The id is set once, before the emissions, so the first event and its repeats carry the same
  // one. A value that is not an object is passed on without an id.
  if (value.is_object()) value["navigationId"] = navigation_id(app.desktop().clock().unix_ns());
  // The team task detail would cover the widget's team tab.
  destroy_team_task_detail(app);
  if (auto opened = neighbours::desktop_widgets()->open_desktop_day(app); !opened) return fail(opened.error());
  emit_with_repeats(app, kTeamNavigate, value);
  return ok();
}

}  // namespace

framework::WindowOptions today_focus_options(const std::string& theme, bool promoted) {
  auto o = window_kit::webview_window(kTodayFocusLabel, window_kit::page_url("today-focus.html", {{"theme", theme}}));
  o.title = "Norlet · 今日关注";
  o.width = 860;
  o.height = 740;
  o.min_width = 720;
  o.min_height = 600;
  o.center = true;
  o.decorations = false;
  o.shadow = false;
  o.resizable = true;
  o.maximizable = false;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.init_scripts.push_back(window_kit::child_app_state_script(promoted, window_kit::kGlobalStateAttribute));
  return o;
}

std::string json_reader_error(const std::string& text, const std::string& what, std::size_t byte) {
  // The library's text is "[json.exception...] parse error at ...: <message>".
  std::string message = what;
  // Cuts at the first ": " and keeps the rest, including later colons. Without that separator the
  // whole text is used.
  if (auto colon = what.find(": "); colon != std::string::npos) message = what.substr(colon + 2);
  if (byte == 0) return message;
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string navigation_id(std::int64_t unix_ns) {
  if (unix_ns <= 0) return "0";
  return std::to_string(unix_ns);
}

std::vector<CommandEntry> today_focus_commands() {
  return {
      {"open_today_focus", CommandMode::Task, sync_body(open_today_focus)},
      {"close_today_focus_window", CommandMode::Task, sync_body(close_today_focus_window)},
      {"open_today_focus_anniversary_in_widget", CommandMode::Task, sync_body(open_today_focus_anniversary_in_widget)},
      {"open_today_focus_team_in_widget", CommandMode::Task, sync_body(open_today_focus_team_in_widget)},
  };
}

}  // namespace norlet::widgets
