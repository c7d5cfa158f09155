/*
 * Builds the one state object the widgets share and manages its life. The constructor binds
 * several members to the caller's flags by reference and wraps two window procedures around the
 * object, so messages of the day and month windows arrive together with this state. widget_runtime
 * makes the object on first use, and its threads are stopped by stop_widget_threads or at the
 * latest by the destructor.
 */
#include "widgets/runtime_state.h"

#include "core/debug_log.h"
#include "core/diagnostics.h"
#include "widgets/day_wnd_proc.h"
#include "widgets/month_wnd_proc.h"

namespace norlet::widgets {

LogSinks default_log_sinks() {
  return {[](std::string_view line) { debug_log(line); }, [](std::string_view line) { stderr_line(line); }};
}

WidgetRuntime::WidgetRuntime(platform::Desktop& d, WidgetFlags& flags, LogSinks s)
    : desktop(d),
      sinks(std::move(s)),
      month_follower_hwnd(flags.embedded_month),
      day_elevated(flags.day_elevated),
      day_user_hidden(flags.day_user_hidden),
      month_elevated(flags.month_elevated),
      month_embedded(flags.month_embedded),
      month_hidden(flags.month_user_hidden),
      screenshot_suspension_active(flags.screenshot_suspended),
      day_proc(platform::make_wnd_proc([this](platform::Hwnd h, platform::Msg m, platform::WParam w, platform::LParam l) {
        // The lambda captures this, so the object must outlive the windows that use the procedure.
        return day_widget_wnd_proc(*this, h, m, w, l);
      })),
      month_proc(platform::make_wnd_proc([this](platform::Hwnd h, platform::Msg m, platform::WParam w,
                                                platform::LParam l) { return month_widget_wnd_proc(*this, h, m, w, l); })),
      threads(d) {}

// Stopping in the destructor body comes before the members are destroyed, so a thread still
// running finds the state intact.
WidgetRuntime::~WidgetRuntime() { threads.stop(); }

void WidgetRuntime::debug(std::string_view line) const {
  if (sinks.debug) sinks.debug(line);
}

void WidgetRuntime::err(std::string_view line) const {
  if (sinks.stderr) sinks.stderr(line);
}

void WidgetRuntime::reset_win_d_machine() {
  win_d_first_press.store(false);
  win_d_wait_restore.store(false);
  win_d_terminal_seen.store(false);
  win_d_restore_target.store(0);
}

WidgetRuntime& widget_runtime(framework::App& app) {
  return app.states().get_or_make<WidgetRuntime>([&] { return std::make_shared<WidgetRuntime>(app.desktop(), widget_flags()); });
}

void stop_widget_threads(framework::App& app) {
  // try_state avoids creating a runtime just to stop it.
  if (auto s = app.try_state<WidgetRuntime>()) s->threads.stop();
}

}  // namespace norlet::widgets
