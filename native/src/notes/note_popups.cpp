// The two note-sharing popups: built hidden and off-screen, handed their data
// and shown at the bottom-right only once their page has measured its card.
// Building them takes the popup gate, so they never interleave with the
// reminder popups.
#include <algorithm>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/try.h"
#include "notes/note_popups.h"
#include "notes/notes_commands.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/page_data.h"
#include "window_kit/popup_chrome.h"
#include "window_kit/popup_geometry.h"
#include "window_kit/window_helpers.h"

namespace norlet::notes {
namespace {
using framework::App;
using framework::Call;
using window_kit::ArgReader;

// Logical units, as are the heights in PopupKind; the window helpers take the scale separately.
inline constexpr double kPopupWidth = 440;
// Where a new popup waits, on both axes, until it is revealed.
inline constexpr double kOffscreen = -9999;
inline constexpr const char* kPopupProp = "QuonWidgetPopup";

// What differs between the two popups. The global is the window property that holds the data; the
// apply hook is the page function called when data arrives after loading.
struct PopupKind {
  const char* command;
  const char* page;
  const char* title;
  const char* global;
  const char* apply_hook;
  double height;
};

// Filled by position: command, page, title, global, hook, height. The first five share one type,
// so two swapped strings would still compile.
inline constexpr PopupKind kInvite{"show_note_invite_popup", "note-invite-popup.html", "笔记邀请",
                                   "__NOTE_INVITE_DATA__", "__applyNoteInviteData", kInviteHeight};
inline constexpr PopupKind kShareResponse{"show_share_response_popup", "share-response-popup.html", "笔记邀请响应",
                                          "__SHARE_RESP_DATA__", "__applyShareRespData", kShareResponseHeight};

// One popup to show. The kind points at one of the two constants above, which outlive every
// request.
struct PopupRequest {
  const PopupKind* kind;
  std::string label;
  std::string url;
  Json data;
};

// Sets the global first and calls the hook only if the page has defined it. A page still loading
// finds the data in the global later; a page already running gets it through the hook. Without the
// test, the call would throw on a page that has no hook yet.
std::string retarget_script(const PopupKind& kind, const Json& data) {
  const std::string g = std::string("window.") + kind.global;
  return "(function(){" + g + "=" + window_kit::script_json(data) + ";if(window." + kind.apply_hook + ")window." +
         kind.apply_hook + "(" + g + ");})();";
}

// The data script is appended, so init scripts that frameless_window has already set are kept.
framework::WindowOptions popup_options(const PopupRequest& r) {
  auto o = window_kit::frameless_window(r.label, r.url, static_cast<int>(kPopupWidth), static_cast<int>(r.kind->height),
                                   true);
  o.title = r.kind->title;
  o.init_scripts.push_back(window_kit::data_script(r.kind->global, r.data));
  return o;
}

void mark_popup(App& app, framework::Window& window) {
  if (auto hwnd = window_kit::native_handle(app, window)) app.desktop().set_prop(*hwnd, kPopupProp, 1);
}

std::string not_done(const std::string& label, const char* what) {
  return "window `" + label + "` could not be " + what;
}

// Runs while the gate is held.
CommandResult show_popup(App& app, const PopupRequest& r) {
  // The same script serves both paths below: it refreshes a popup that is already open and backs
  // up the init script of a new one.
  const std::string script = retarget_script(*r.kind, r.data);
  // A popup with this label takes the new data in place. It is neither moved nor shown again here,
  // and no second window is built.
  if (auto window = app.window(r.label)) {
    mark_popup(app, *window);
    if (!window->eval(script)) return fail(not_done(r.label, "handed its data"));
    return ok();
  }
  auto built = app.build_window(popup_options(r));
  if (!built) {
    stderr_line(std::string("[") + r.kind->command + "] 创建窗口失败: " + built.error());
    return fail(built.error());
  }
  auto& window = **built;
  // Marked while still hidden, so the property is already there when the window is first shown.
  mark_popup(app, window);
  double scale = window_kit::window_scale(app, window);
  (void)window_kit::set_logical_position(app, window, {kOffscreen, kOffscreen}, scale);
  if (!window.show()) return fail(not_done(r.label, "shown"));
  // The page may already run, and then only the hand-over reaches it.
  if (!window.eval(script)) return fail(not_done(r.label, "handed its data"));
  // Scheduled last, so a popup that failed on the way here gets no fallback. It is given the
  // label, not the window.
  window_kit::schedule_popup_onscreen_fallback(app, r.label, kPopupWidth, r.kind->height);
  return ok();
}

// Works in two stages: arguments and credentials are checked here, and the returned work builds
// the popup. The work may run after this call has returned, so it holds copies of the texts.
std::expected<window_kit::GatedWork, std::string> prepare_invite(App& app, const Call& call) {
  ArgReader a(call);
  auto note_id = a.required<std::string>("noteId");
  auto title = a.required<std::string>("noteTitle");
  auto from = a.required<std::string>("fromUserDisplay");
  auto member = a.required<std::string>("shareMemberId");
  NORLET_TRY(a);
  auto creds = state_arg<AppCredentials>(app, call, "credState");
  NORLET_TRY(creds);
  return [&app, creds = *creds, note_id, title, from, member]() -> CommandResult {
    PopupRequest r{&kInvite, invite_label(note_id), "", nullptr};
    // Theme, token and server are read when the work runs, not when it was prepared. The theme
    // goes both into the address and into the data; an empty one leaves the bare page name, while
    // dark gives note-invite-popup.html?theme=dark.
    const std::string theme = creds->theme();
    r.url = theme.empty() ? kInvite.page : std::string(kInvite.page) + "?theme=" + window_kit::encode_query_value(theme);
    stderr_line("[show_note_invite_popup] note_id=" + note_id + ", who=" + from + ", title=" + title);
    // The page is told its own label because reveal finds its window by a label argument.
    r.data = Json{{"noteId", note_id},         {"noteTitle", title},          {"fromUserDisplay", from},
                  {"shareMemberId", member},   {"label", r.label},            {"token", creds->token()},
                  {"serverUrl", creds->server()}, {"theme", theme}};
    return show_popup(app, r);
  };
}

// Same two stages as prepare_invite, without a theme. The label comes from share id and status
// alone, so the same answer arriving again refreshes the open popup.
std::expected<window_kit::GatedWork, std::string> prepare_share_response(App& app, const Call& call) {
  ArgReader a(call);
  auto note_id = a.required<std::string>("noteId");
  auto title = a.required<std::string>("noteTitle");
  auto member = a.required<std::string>("memberName");
  auto status = a.required<std::string>("status");
  auto share_id = a.required<std::string>("shareId");
  NORLET_TRY(a);
  auto creds = state_arg<AppCredentials>(app, call, "credState");
  NORLET_TRY(creds);
  return [&app, creds = *creds, note_id, title, member, status, share_id]() -> CommandResult {
    PopupRequest r{&kShareResponse, share_response_label(share_id, status), kShareResponse.page, nullptr};
    stderr_line("[show_share_response_popup] note_id=" + note_id + ", member=" + member + ", status=" + status);
    r.data = Json{{"noteId", note_id}, {"noteTitle", title},       {"memberName", member},
                  {"status", status},  {"label", r.label},         {"token", creds->token()},
                  {"serverUrl", creds->server()}};
    return show_popup(app, r);
  };
}

// Whatever height the page measured, the popup keeps its own.
CommandResult reveal(App& app, const Call& call, double height) {
  ArgReader a(call);
  auto label = a.required<std::string>("label");
  auto requested = a.optional<double>("height");
  if (a.failed()) return fail(a.error());
  auto window = app.window(label);
  // The popup may have been closed before its page asked to be revealed; that counts as success.
  if (!window) return ok();
  // Both bounds are the same, so for an invitation a request of 300 and no request at all both
  // give 240.
  double h = std::clamp(requested.value_or(height), height, height);
  (void)window_kit::set_logical_size(app, *window, kPopupWidth, h);
  // Size comes before position because the bottom-right corner is worked out from the final
  // height. Without a monitor the move is skipped, but showing and focusing are still tried.
  if (auto m = window_kit::popup_monitor(app, window->hwnd())) {
    (void)window_kit::set_logical_position(app, *window, window_kit::bottom_right(*m, kPopupWidth, h), m->scale);
  }
  (void)window->show();
  (void)window->set_focus();
  return ok();
}

// Rebuilds the label from the note id, so the caller needs no label. An invitation that is already
// gone is a success.
CommandResult close_invite(App& app, const Call& call) {
  ArgReader a(call);
  auto note_id = a.required<std::string>("noteId");
  if (a.failed()) return fail(a.error());
  if (auto window = app.window(invite_label(note_id))) (void)window->close();
  return ok();
}

}  // namespace

// Used for building and for closing, so the two must keep agreeing. A second invitation to the
// same note gets the same label and therefore reuses the open popup.
std::string invite_label(const std::string& note_id) { return "note-invite-" + note_id; }
std::string share_response_label(const std::string& share_id, const std::string& status) {
  return "share-resp-" + share_id + "-" + status;
}

// Only the two commands that build windows go through the gate. Reveal and close act on an
// existing window and run without it; the reveal lambdas differ just in the height they pin.
std::vector<CommandEntry> popup_commands() {
  using window_kit::gated_body;
  return {
      {"show_note_invite_popup", CommandMode::Task, gated_body(prepare_invite)},
      {"show_share_response_popup", CommandMode::Task, gated_body(prepare_share_response)},
      {"reveal_note_invite_popup", CommandMode::Task,
       sync_body([](App& app, const Call& call) { return reveal(app, call, kInviteHeight); })},
      {"reveal_share_response_popup", CommandMode::Task,
       sync_body([](App& app, const Call& call) { return reveal(app, call, kShareResponseHeight); })},
      {"close_note_invite_popup", CommandMode::Task, sync_body(close_invite)},
  };
}

}  // namespace norlet::notes
