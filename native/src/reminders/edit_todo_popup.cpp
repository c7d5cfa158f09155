// The edit-to-do popup: one small window per to-do, built or reused with the
// to-do and the session, titled, coloured and sized to what its page measured.
#include <algorithm>

#include "core/try.h"
#include "window_kit/arg_reader.h"
#include "window_kit/desk_calls.h"
#include "window_kit/gated_command.h"
#include "window_kit/page_data.h"
#include "window_kit/popup_geometry.h"
#include "reminders/queue_show.h"
#include "reminders/reminder_commands.h"
#include "window_kit/child_app_state.h"
#include "core/diagnostics.h"
#include "window_kit/window_chrome.h"
#include "window_kit/window_helpers.h"
#include "window_kit/app_threads.h"

namespace norlet::reminders {
using window_kit::ArgReader;
using window_kit::GatedWork;
using window_kit::data_script;
using window_kit::gated_body;
using window_kit::parse_or_null;
using window_kit::run_after;
using window_kit::script_json;
using window_kit::set_logical_size;
namespace {
using framework::App;
using framework::Call;
using framework::Window;

inline constexpr const char* kEditPrefix = "edit-todo-";
// Exactly the length of kEditPrefix, so the label of a to-do with an empty id also counts as an
// edit label.
inline constexpr std::size_t kEditLabelMin = 10;
inline constexpr const char* kEditTitle = "编辑待办";
inline constexpr const char* kDetailTitle = "待办详情";
inline constexpr int kEditWidth = 380, kEditHeight = 460;
inline constexpr double kResizeMinWidth = 260, kResizeMaxWidth = 420;
inline constexpr double kResizeMinHeight = 220, kResizeMaxHeight = 720;
inline constexpr std::uint64_t kSettleMs = 50;
inline constexpr std::size_t kDataScriptSlot = 1;  // after the child-window state script

bool is_edit_label(const std::string& label) {
  return label.size() >= kEditLabelMin && label.starts_with(kEditPrefix);
}

// Trimmed, then every leading "theme-" taken off; empty counts as none.
std::string clean_theme(std::string theme) {
  // Just these six ASCII characters are trimmed, whatever the locale. A theme of "
  // theme-theme-dark " becomes "dark"; blanks behind a removed prefix stay, since trimming comes
  // first.
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!theme.empty() && blank(theme.front())) theme.erase(theme.begin());
  while (!theme.empty() && blank(theme.back())) theme.pop_back();
  while (theme.starts_with("theme-")) theme.erase(0, 6);
  return theme;
}

struct TodoLook {
  std::string theme;  // from the to-do; empty when it has none
  bool detail = false;
  bool day_view_detail = false;
};

// A to-do that is not an object, or a key that is missing or not a string, gives the defaults
// instead of an error. A source of dayView counts only together with detail mode.
TodoLook look_of(const Json& todo) {
  TodoLook look;
  if (!todo.is_object()) return look;
  auto text = [&](const char* key) {
    auto it = todo.find(key);
    return it != todo.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  look.theme = clean_theme(text("_theme"));
  look.detail = text("_open_mode") == "detail";
  look.day_view_detail = look.detail && text("_open_source") == "dayView";
  return look;
}

// The to-do's own theme wins; an empty one falls back to what the app resolves.
std::string effective_theme(App& app, const std::string& own) { return own.empty() ? window_kit::resolve_theme(app, "") : own; }

// Returns labels rather than windows because the list is used later, once the new popup is up,
// when some of them may be gone.
std::vector<std::string> other_popups(App& app, const std::string& label) {
  std::vector<std::string> out;
  for (const auto& w : app.windows())
    if (is_edit_label(w->label()) && w->label() != label) out.push_back(w->label());
  return out;
}

// Looks up each label again, so a window closed in the meantime is skipped.
void close_labels(App& app, const std::vector<std::string>& labels) {
  for (const auto& l : labels)
    if (auto w = app.window(l)) (void)w->close();
}

void mark_widget_popup(App& app, Window& window) {
  if (auto hwnd = window_kit::native_handle(app, window)) app.desktop().set_prop(*hwnd, "QuonWidgetPopup", 1);
}

// Built hidden and unfocused, so that show_edit can set the mark and the chrome before the first
// show.
framework::WindowOptions popup_options(const std::string& label, const char* title, bool dark, const Json& data) {
  auto o = window_kit::webview_window(label, "edit-todo-popup.html");
  o.title = title;
  o.width = kEditWidth;
  o.height = kEditHeight;
  o.center = true;
  o.resizable = false;
  o.maximizable = false;
  o.visible = false;
  o.decorations = false;
  o.shadow = false;
  o.transparent = true;
  o.always_on_top = false;
  o.focused = false;
  o.skip_taskbar = true;
  o.background = dark ? window_kit::kTransparent : window_kit::kLightWindowBackground;
  // The order is tied to kDataScriptSlot: the data script has to stay second, or reusing the popup
  // would overwrite the state script and the reloaded page would start with the old to-do.
  o.init_scripts = {window_kit::child_app_state_script(window_kit::widget_raised(), window_kit::kGlobalStateAttribute),
                    data_script("__EDIT_TODO_DATA__", data)};
  return o;
}

// The delayed step can run after the command has returned, so the closure owns the label and the
// list. The new popup asks for the focus before the others close, so that closing them does not
// hand it to some other window first.
void settle_edit_todo_popup(App& app, std::string label, std::vector<std::string> others) {
  run_after(app, kSettleMs, [&app, label = std::move(label), others = std::move(others)] {
    if (auto w = app.window(label)) (void)w->set_focus();
    close_labels(app, others);
  });
}

// Reads and checks the arguments at once and returns the work that gated_body runs when it gets
// the gate. Building and reusing popups thus happen under the gate, while the delayed step of
// settle_edit_todo_popup does not wait for it.
std::expected<GatedWork, std::string> show_edit(App& app, const Call& call) {
  ArgReader a(call);
  auto todo_id = a.required<std::string>("todoId");
  auto todo_json = a.required<std::string>("todoJson");
  auto replace = a.optional_or<bool>("replaceExisting", false);
  NORLET_TRY(a);

  // The arguments are captured by copy, as the call and its reader may be gone by the time this
  // runs; app is held by reference and has to outlive it.
  return [=, &app]() -> CommandResult {
    auto session = session_values(app);
    // The to-do goes in as data: text that is not JSON gives null, the page's empty form.
    Json todo = parse_or_null(todo_json);
    Json data = {{"todo", todo}, {"token", session.token}, {"serverUrl", session.server}};
    auto look = look_of(todo);
    bool dark = window_kit::is_dark_theme(effective_theme(app, look.theme));
    const char* title = look.detail ? kDetailTitle : kEditTitle;
    const std::string label = kEditPrefix + todo_id;
    // Leaves out this popup's own label, so replacing cannot close the one being opened.
    std::vector<std::string> others = replace ? other_popups(app, label) : std::vector<std::string>{};

    // An open popup for the same to-do is reused: restyled, given the new data and reloaded. A
    // failed title, script, show or focus ends the command before the others are closed.
    if (auto window = app.window(label)) {
      mark_widget_popup(app, *window);
      window_kit::apply_round_chrome(app, *window, label, dark, look.day_view_detail);
      if (!window->set_title(title)) return fail("window `" + label + "` could not be retitled");
      // The reload runs the initialization again: it must find this call's data.
      window->set_init_script(kDataScriptSlot, data_script("__EDIT_TODO_DATA__", data));
      if (!window->eval("(function(){window.__EDIT_TODO_DATA__=" + script_json(data) + ";location.reload();})();")) {
        return fail("window `" + label + "` no longer takes scripts");
      }
      if (!window->show()) return fail("window `" + label + "` could not be shown");
      if (!window->set_focus()) return fail("window `" + label + "` could not be focused");
      close_labels(app, others);
      return ok();
    }

    auto built = app.build_window(popup_options(label, title, dark, data));
    // Nothing has been closed yet, so a failed build leaves the other popups as they were.
    if (!built) {
      stderr_line("[show_edit_todo_popup] 创建窗口失败: " + built.error());
      return fail(built.error());
    }
    auto& window = **built;
    stderr_line("[show_edit_todo_popup] 窗口创建成功: " + label);
    mark_widget_popup(app, window);
    window_kit::apply_round_chrome(app, window, label, dark, look.day_view_detail);
    if (!window.show()) return fail("window `" + label + "` could not be shown");
    settle_edit_todo_popup(app, label, std::move(others));
    return ok();
  };
}

// Centred on the window's monitor, in its work area.
void centre(App& app, Window& window) {
  // Uses the outer size as it is now, so any resizing must come first. In a work area of 1920 by
  // 1040 at 0, 0, a 380 by 460 window goes to 770, 290. If either read fails, the window stays
  // where it is.
  auto& d = app.desktop();
  auto m = d.monitor_info(d.monitor_from_window(window.hwnd(), platform::kMonitorDefaultToNearest));
  auto r = window.outer_rect();
  if (!m || !r) return;
  (void)window.set_position(m->work.left + (m->work.width() - r->width()) / 2,
                            m->work.top + (m->work.height() - r->height()) / 2);
}

// Limits are in logical units: a width of 500 becomes 420 and a height of 100 becomes 220. A popup
// that was closed before the request arrives is not an error.
CommandResult resize_edit(App& app, const Call& call) {
  ArgReader a(call);
  auto todo_id = a.required<std::string>("todoId");
  auto height = a.required<double>("height");
  auto width = a.optional_or<double>("width", kEditWidth);
  auto theme = a.optional_or<std::string>("theme", "");
  auto round = a.optional_or<bool>("roundWindow", false);
  if (a.failed()) return fail(a.error());
  const std::string label = kEditPrefix + todo_id;
  auto window = app.window(label);
  if (!window) return ok();
  (void)set_logical_size(app, *window, std::clamp(width, kResizeMinWidth, kResizeMaxWidth),
                         std::clamp(height, kResizeMinHeight, kResizeMaxHeight));
  centre(app, *window);
  // This theme comes from the call, so it gets the same cleaning as the to-do's own in look_of.
  bool dark = window_kit::is_dark_theme(effective_theme(app, clean_theme(theme)));
  window_kit::apply_round_chrome(app, *window, label, dark, round);
  return ok();
}

// The labels are gathered first, so the walk over the windows is finished before the first one
// closes.
CommandResult close_all_edit(App& app, const Call&) {
  std::vector<std::string> labels;
  for (const auto& w : app.windows())
    if (is_edit_label(w->label())) labels.push_back(w->label());
  close_labels(app, labels);
  return ok();
}

}  // namespace

// Only showing goes through the gate; resizing and closing can run while a show holds it.
std::vector<CommandEntry> edit_todo_commands() {
  return {
      {"show_edit_todo_popup", CommandMode::Task, gated_body(show_edit)},
      {"resize_edit_todo_popup", CommandMode::InPlace, sync_body(resize_edit)},
      {"close_edit_todo_popups", CommandMode::InPlace, sync_body(close_all_edit)},
  };
}

}  // namespace norlet::reminders
