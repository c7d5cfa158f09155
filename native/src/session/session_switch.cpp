/*
 * Moves the desktop between its signed-in and signed-out states. on_login_success opens the day
 * widget and closes the login window; on_logout stops the shares, blanks the credentials and
 * closes the user's windows. Logout works in two parts: on_logout posts closings for fixed labels
 * and for those matched by closed_by_logout_scan, while logout_close_desktop_windows, posted to
 * the main thread, shows the login window and closes the desk cards and the day widget.
 */
#include "session/session_switch.h"

#include <array>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "local_share/local_share_state.h"
#include "session/login_window.h"
#include "session/session_windows.h"
#include "window_kit/child_app_state.h"
#include "shell/tray.h"
#include "core/window_labels.h"

namespace norlet::session {
namespace {

constexpr std::array<std::string_view, 3> kDeskCardPrefixes = {"note-card-", "anniv-card-", "reminder-card-"};
constexpr std::array<const char*, 5> kUserWindows = {"chat", "today-focus", "team", "change-password", "settings"};
constexpr std::array<std::string_view, 6> kScanPrefixes = {"reminder-", "overdue-", "task-",
                                                           "edit-todo-", "note-invite-", "share-resp-"};
constexpr std::array<std::string_view, 6> kScanLabels = {"dispatch", "profile", "note-editor",
                                                         "chime-popup", "habit-workbench", "team-task-detail"};
constexpr const char* kRememberDayHidden = "try{localStorage.setItem('desktop_day_visible','false');}catch(e){}";

bool begins(std::string_view s, std::string_view p) { return !p.empty() && s.substr(0, p.size()) == p; }

}  // namespace

bool is_desk_card_label(std::string_view label) {
  if (label == "pin-card") return true;
  for (auto p : kDeskCardPrefixes) if (begins(label, p)) return true;
  return false;
}

bool closed_by_logout_scan(std::string_view label) {
  // Must come first: "reminder-card-7" also begins with "reminder-" and would otherwise be closed
  // by the scan as well as by logout_close_desktop_windows.
  if (is_desk_card_label(label)) return false;
  for (auto p : kScanPrefixes) if (begins(label, p)) return true;
  for (auto l : kScanLabels) if (label == l) return true;
  return false;
}

void on_login_success(framework::App& app) {
  (void)neighbours::desktop_widgets()->open_desktop_day(app);
  post_close(app, kLoginLabel);
  app.emit("user-logged-in", nullptr);
  shell::refresh_tray_menu(app, true);
}

void on_logout(framework::App& app) {
  local_share::stop_all_local_shares(app);
  // Token and user info are blanked; the server address is left as it was.
  if (auto creds = app.try_state<AppCredentials>()) {
    creds->set_token("");
    creds->set_user_info("");
  }
  neighbours::reminders()->clear_popup_queue(app);
  (void)app.post_main([&app] { logout_close_desktop_windows(app); });
  for (const char* label : kUserWindows) post_close(app, label);
  neighbours::screen_capture()->cancel_native_screenshot(app);
  for (const auto& w : app.windows()) {
    if (closed_by_logout_scan(w->label())) post_close(app, w->label());
  }
  shell::refresh_tray_menu(app, false);
}

void logout_close_desktop_windows(framework::App& app) {
  // The login window is requested before any card or the day widget is told to close.
  show_login_window_on_main(app);
  for (const auto& w : app.windows()) {
    if (!is_desk_card_label(w->label())) continue;
    if (!post_close(app, w->label())) {
      stderr_line("[logout] close desktop card " + w->label() + " failed: the event loop has stopped");
    }
  }
  // Starts as true so that the state sync and the visibility event also happen when no day widget
  // is open; only a closing that could not be posted holds them back.
  bool day_closed = true;
  if (auto day = app.window(kDayLabel)) {
    // The script writes to the page's own storage, so it has to be sent while the page still
    // exists, before the closing is posted.
    day->eval(kRememberDayHidden);
    neighbours::desktop_widgets()->clear_day_widget_flags(app);
    day_closed = post_close(app, kDayLabel);
  }
  if (day_closed) {
    window_kit::sync_child_window_app_state(app);
    app.emit("desktop-day-visibility", false);
  }
  neighbours::desktop_widgets()->announce_desktop_month_closed(app);
}

}  // namespace norlet::session
