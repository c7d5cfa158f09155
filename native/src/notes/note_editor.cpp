// The note editor window and its small title-bar commands. The page keeps
// which notes are open; the native side only builds, re-targets and closes.
#include "notes/note_editor.h"

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "notes/notes_commands.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/page_data.h"
#include "window_kit/caption_colors.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "text/white_space.h"

namespace norlet::notes {
namespace {
using framework::App;
using framework::Call;
using window_kit::ArgReader;
using window_kit::script_json;

inline constexpr const char* kEditorTitle = "Norlet笔记编辑器";
inline constexpr int kEditorWidth = 880, kEditorHeight = 720;
inline constexpr int kEditorMinWidth = 600, kEditorMinHeight = 480;
// Must match the order of init_scripts in editor_options. If the two are reordered, retarget
// overwrites the wrong script and a reload brings back the old note.
inline constexpr std::size_t kContextScriptSlot = 1;  // after the child-window state script
inline constexpr const char* kNotFound = "note editor window not found";

// Compares against ASCII ranges, so the locale has no say and a byte of a multi-byte character
// fails the test.
bool is_theme_id(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// An absent value becomes an explicit null, so the page can tell it from an empty string.
Json text_or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

framework::WindowOptions editor_options(const std::string& theme, const std::string& context_script) {
  // The theme travels in the address, so the page knows it from its first load, before any script
  // is sent to it.
  auto o = window_kit::webview_window(kEditorLabel, "note-editor.html?theme=" + window_kit::encode_query_value(theme));
  o.title = kEditorTitle;
  o.width = kEditorWidth;
  o.height = kEditorHeight;
  o.min_width = kEditorMinWidth;
  o.min_height = kEditorMinHeight;
  o.center = true;
  o.resizable = true;
  o.minimizable = true;
  o.maximizable = true;
  o.decorations = false;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.always_on_top = false;
  o.skip_taskbar = false;
  o.visible = true;
  o.focused = true;
  // File drops from the desktop reach the page as HTML5 drops: the web view
  // keeps no drop handler of its own in front of the page.
  const auto& flags = widget_flags();
  bool raised = flags.day_elevated.load() || flags.month_elevated.load();
  o.init_scripts = {window_kit::child_app_state_script(raised, window_kit::kGlobalStateAttribute), context_script};
  return o;
}

std::string failed_step(const char* what) { return std::string("note editor window could not be ") + what; }

// Points the open editor at another note. The order matters: the init script is replaced before
// the eval that may reload the page, and the window comes forward only once the page has accepted
// the script. A failed unminimize is passed over, while a failed show or focus is reported.
CommandResult retarget(App& app, framework::Window& window, const std::string& theme, const std::string& context_script,
                       const std::string& retarget_script) {
  window_kit::apply_caption_theme(app, window, kEditorLabel, theme);
  // A page without its loader reloads, and a reload runs the initialization
  // scripts again: they must already carry this call's note.
  window.set_init_script(kContextScriptSlot, context_script);
  if (!window.eval(retarget_script)) return fail(failed_step("handed the note"));
  (void)window.unminimize();
  if (!window.show()) return fail(failed_step("shown"));
  if (!window.set_focus()) return fail(failed_step("focused"));
  return ok();
}

CommandResult open_editor(App& app, const Call& call) {
  ArgReader a(call);
  EditorRequest r;
  r.note_id = a.optional<std::string>("noteId");
  r.theme = a.optional<std::string>("theme");
  r.screenshot_data_url = a.optional<std::string>("screenshotDataUrl");
  r.task_assignment_id = a.optional<std::string>("taskAssignmentId");
  r.task_note_role = a.optional<std::string>("taskNoteRole");
  if (a.failed()) return fail(a.error());
  auto creds = state_arg<AppCredentials>(app, call, "state");
  if (!creds) return fail(creds.error());

  // The resolved theme is stored back, so it becomes the held theme for later calls: after a call
  // with "light", one without a theme gets "light" too.
  const std::string theme = resolve_editor_theme(r.theme, (*creds)->theme());
  (*creds)->set_theme(theme);
  const Json context = editor_context(r);
  const Json shot = pending_screenshot(r);
  // Two scripts carry the same context and screenshot: this one runs as a page loads, the retarget
  // script acts on a page already running.
  const std::string context_script = editor_context_script(context, shot);
  const std::string retarget_script = note_editor_retarget_script(theme, shot, context);

  // The label is the single-window rule: while a window holds it, calls are sent there and nothing
  // is built.
  if (auto window = app.window(kEditorLabel)) return retarget(app, *window, theme, context_script, retarget_script);

  auto built = app.build_window(editor_options(theme, context_script));
  if (!built) {
    stderr_line("[open_note_editor] 创建编辑窗失败: " + built.error());
    return fail(built.error());
  }
  window_kit::apply_caption_theme(app, **built, kEditorLabel, theme);
  window_kit::bring_window_to_front(app, **built);
  return ok();
}

// A missing editor is a normal answer here, false, whereas the two maximize commands below fail
// with kNotFound.
CommandResult editor_is_open(App& app, const Call&) { return ok(app.window(kEditorLabel) != nullptr); }

CommandResult editor_is_maximized(App& app, const Call&) {
  auto window = app.window(kEditorLabel);
  if (!window) return fail(kNotFound);
  return ok(window->is_maximized());
}

// Answers with the state after the change, true for maximized and false for restored, so the page
// need not ask again.
CommandResult toggle_maximized(App& app, const Call&) {
  auto window = app.window(kEditorLabel);
  if (!window) return fail(kNotFound);
  if (window->is_maximized()) {
    if (!window->unmaximize()) return fail(failed_step("restored"));
    return ok(false);
  }
  if (!window->maximize()) return fail(failed_step("maximized"));
  return ok(true);
}

CommandResult close_editor(App& app, const Call&) {
  // Closing an editor that is not open succeeds; only a close that was tried and failed is an
  // error.
  if (auto window = app.window(kEditorLabel); window && !window->close()) return fail(failed_step("closed"));
  return ok();
}

CommandResult notify_list_changed(App& app, const Call& call) {
  ArgReader a(call);
  // Both fields are optional and go out as empty strings when absent, so listeners find both keys
  // in the event.
  auto note_id = a.optional_or<std::string>("noteId", "");
  auto action = a.optional_or<std::string>("action", "");
  if (a.failed()) return fail(a.error());
  app.emit("note-list-changed", Json{{"noteId", note_id}, {"action", action}});
  return ok();
}

}  // namespace

std::string resolve_editor_theme(const std::optional<std::string>& requested, const std::string& held) {
  if (requested) {
    auto trimmed = text::trim(*requested);
    // " dark-2 " is taken as "dark-2", while "my theme" is refused for its inner space and the
    // held theme is used. The held theme is only checked for being blank, not against the id rule.
    if (is_theme_id(trimmed)) return std::string(trimmed);
  }
  if (!text::is_blank(held)) return held;
  return AppCredentials::kDefaultTheme;
}

Json editor_context(const EditorRequest& r) {
  // A missing id and an empty one both mean a new note; noteId is then "" in either case.
  bool is_new = !r.note_id || r.note_id->empty();
  return Json{{"noteId", r.note_id.value_or("")},
              {"isNew", is_new},
              {"taskAssignmentId", text_or_null(r.task_assignment_id)},
              {"taskNoteRole", text_or_null(r.task_note_role)}};
}

Json pending_screenshot(const EditorRequest& r) {
  // Blankness only decides whether there is a screenshot; the data URL itself is handed on
  // untrimmed.
  if (!r.screenshot_data_url || text::is_blank(*r.screenshot_data_url)) return nullptr;
  return Json{{"noteId", r.note_id.value_or("")}, {"dataUrl", *r.screenshot_data_url}};
}

std::string editor_context_script(const Json& context, const Json& screenshot) {
  // A null screenshot is written out as well, so the page finds the variable defined whether or
  // not one came.
  return "window.__NOTE_EDITOR_CTX__=" + script_json(context) + ";window.__NOTE_EDITOR_PENDING_SCREENSHOT__=" +
         script_json(screenshot) + ";";
}

// The theme is applied inside a try, so an error there cannot stop the change of note. The context
// is set before any page function is called. A screenshot goes straight to __openScreenshotNote if
// the page has it. Otherwise it is left as pending, with null replacing an older one, and the page
// loads the note, or reloads when it has no loader.
std::string note_editor_retarget_script(const std::string& theme, const Json& screenshot, const Json& context) {
  return "(function(){var th=" + script_json(Json(theme)) + ";var shot=" + script_json(screenshot) +
         ";try{if(th&&window.Theme&&window.Theme.apply)window.Theme.apply(th);}catch(e){}window.__NOTE_EDITOR_CTX__=" +
         script_json(context) +
         ";if(shot&&window.__openScreenshotNote)window.__openScreenshotNote(shot);else{window.__NOTE_EDITOR_PENDING_"
         "SCREENSHOT__=shot;if(window.__loadNote)window.__loadNote();else window.location.reload();}})();";
}

std::vector<CommandEntry> editor_commands() {
  return {
      {"open_note_editor", CommandMode::Task, sync_body(open_editor)},
      {"note_editor_is_open", CommandMode::Task, sync_body(editor_is_open)},
      {"note_editor_is_maximized", CommandMode::Task, sync_body(editor_is_maximized)},
      {"toggle_note_editor_maximized", CommandMode::Task, sync_body(toggle_maximized)},
      {"close_note_editor", CommandMode::Task, sync_body(close_editor)},
      {"notify_note_list_changed", CommandMode::Task, sync_body(notify_list_changed)},
  };
}

}  // namespace norlet::notes
