/*
 * Decides when the program may end and what a second launch does. An exit request without a code
 * is refused, while one with a code stops the local shares and goes through. A second launch sets
 * a busy flag and spawns a task that brings back or opens a window, then clears the flag.
 */
#include "lib/run_events.h"

#include <cstdio>
#include <unistd.h>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "local_share/local_share_state.h"
#include "session/login_window.h"
#include "core/window_labels.h"

namespace norlet {

std::atomic<bool> second_instance_busy{false};

namespace {
void line(std::string_view text) { stderr_line(text); }
}  // namespace

void on_run_event(framework::App& app, framework::RunEvent& event) {
  if (event.kind != framework::RunEvent::Kind::ExitRequested) return;
  if (event.exit_code) {
    local_share::stop_all_local_shares(app);
    return;
  }
  // The last window closed: the program lives on in the tray.
  event.prevent_exit();
}

CommandResult quit_app(framework::App& app) {
  // When the request is turned down the process ends at once; _exit does not flush stdio, so that
  // is done first.
  if (!app.request_exit(0)) {
    std::fflush(nullptr);
    ::_exit(0);
  }
  return ok();
}

void on_second_instance(framework::App& app, std::vector<std::string>, std::string) {
  // exchange tests and sets in one step, so two launches at the same moment cannot both pass.
  if (second_instance_busy.exchange(true)) {
    line("[single-instance] still busy, drop this trigger");
    return;
  }
  app.runtime().spawn([&app] { reopen_after_second_instance(app); });
}

void reopen_after_second_instance(framework::App& app) {
  auto widgets = neighbours::desktop_widgets();
  if (auto login = app.window("login")) {
    login->unminimize();
    login->show();
    login->set_focus();
    line("[single-instance] reused existing window: login");
  } else if (auto day = app.window(kDayLabel)) {
    (void)widgets->restore_desktop_day(app, *day);
    line("[single-instance] reused existing window: desktop-day");
  } else if (auto month = app.window(kMonthLabel)) {
    (void)widgets->show_desktop_month_window(app, *month);
    line("[single-instance] reused existing window: desktop-month");
  } else {
    // Reached only when no login, day or month window exists; missing credentials count as no
    // token.
    auto creds = app.try_state<AppCredentials>();
    if (creds && creds->has_token()) {
      if (auto opened = widgets->open_desktop_day(app); opened) {
        line("[single-instance] reopened desktop-day (logged in)");
      } else {
        line("[single-instance] open desktop-day failed: " + opened.error());
      }
    } else {
      session::show_login_window(app);
      line("[single-instance] opened login window (no token)");
    }
  }
  // All branches above must fall through to here: an early return would leave the flag set and
  // drop every later launch.
  second_instance_busy.exchange(false);
}

}  // namespace norlet
