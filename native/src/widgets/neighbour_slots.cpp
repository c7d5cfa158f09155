/*
 * Presents the widgets module to the other subsystems as one DesktopWidgets object kept in a
 * shared slot. The object has no data of its own: its methods forward to the module's free
 * functions or touch the flags held by widget_flags() and widget_runtime(app).
 * install_widget_neighbours() puts it in the slot, and callers then reach the widgets through that
 * slot. widgets_plugin() ties the hook thread control and the widgets' threads to the
 * application's setup and teardown.
 */
#include "widgets/neighbour_slots.h"

#include "core/neighbours.h"
#include "widgets/companions.h"
#include "widgets/day_lifecycle.h"
#include "widgets/input_hooks.h"
#include "widgets/month_lifecycle.h"
#include "widgets/promotion.h"
#include "widgets/toggle_day.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {
namespace {

// An absent window and a window without a handle both come out as 0, so the foreground probes
// below take either case without a branch of their own.
platform::Hwnd handle_or_none(framework::App& app, framework::Window* w) {
  if (!w) return 0;
  return handle_of(app, *w).value_or(0);
}

// The widgets:: prefix on the forwarded calls is needed: inside the class the bare name finds the
// member first, which would call itself without end or fail to compile.
class DayWidgets : public DesktopWidgets {
 public:
  // No application is passed here; the plugin's setup hands it over separately through serve().
  void hook_thread() override { hook_thread_control().run(nullptr); }
  void toggle_day_from_shortcut(framework::App& app) override { toggle_day_action(app); }
  Done open_desktop_day(framework::App& app) override { return widgets::open_desktop_day(app); }
  // The result is a default-made Done, so it tells the caller nothing about how the restore went.
  Done restore_desktop_day(framework::App& app, framework::Window& day) override {
    widgets::restore_desktop_day(app, day);
    return {};
  }
  Done show_desktop_month_window(framework::App& app, framework::Window& month) override {
    return widgets::show_desktop_month_window(app, month);
  }
  void elevate_widget(framework::App& app, const std::string& view) override { widgets::elevate_widget(app, view); }
  void demote_widget(framework::App& app, const std::string& view) override { widgets::demote_widget(app, view); }
  bool application_in_front(framework::App& app, framework::Window* day, framework::Window* month) override {
    return widgets::application_in_front(app.desktop(), handle_or_none(app, day), handle_or_none(app, month));
  }
  std::pair<bool, platform::Hwnd> foreground_is_tray_overflow(framework::App& app) override {
    return widgets::foreground_is_tray_overflow(app.desktop());
  }
  void enforce_borderless_widget_chrome(framework::App& app, framework::Window& window,
                                        const std::string& label) override {
    widgets::enforce_borderless_widget_chrome(app, window, label);
  }
  void force_transparent_compose(framework::App& app, framework::Window& window, const std::string& label) override {
    widgets::force_transparent_compose(app, window, label);
  }
  void apply_desktop_icon_style(framework::App& app, framework::Window& window, const std::string& label) override {
    widgets::apply_desktop_icon_style(app, window, label);
  }
  // The hold runs on the widgets' monotonic clock for its fixed length; the
  // caller's wall-clock deadline is not taken over, so a clock set back
  // cannot stretch it.
  void mark_active_reminder_popup(framework::App& app, platform::Hwnd popup, std::int64_t) override {
    auto& rt = widget_runtime(app);
    // The handle goes in before the hold is armed, so a new hold does not begin with an earlier
    // popup's handle still in place.
    rt.active_reminder_popup_hwnd.store(popup);
    arm_popup_yield_hold(rt);
  }
  void clear_active_reminder_popup(framework::App& app, platform::Hwnd popup) override {
    // Clears the handle only while it still names this popup. If popup A is replaced by B and A's
    // clear arrives late, the comparison fails and B stays recorded; the failed exchange writes
    // only to the local parameter.
    widget_runtime(app).active_reminder_popup_hwnd.compare_exchange_strong(popup, 0);
  }
  platform::Hwnd find_desktop_list_view(framework::App& app) override {
    return widgets::find_desktop_list_view(app.desktop());
  }
  // The month widget.
  Done open_desktop_month(framework::App& app) override { return widgets::open_desktop_month(app); }
  // Hiding runs the same refresh as the method below, so the refresh decides from the current
  // state whether the month is shown; nothing here forces it away.
  Done hide_desktop_month(framework::App& app) override { return widgets::refresh_desktop_month_visibility(app); }
  Done refresh_desktop_month_visibility(framework::App& app) override {
    return widgets::refresh_desktop_month_visibility(app);
  }
  bool get_desktop_month_embedded(framework::App& app) override {
    return desktop_month_embedded_shown(widget_runtime(app));
  }
  void announce_desktop_month_closed(framework::App& app) override {
    (void)widgets::announce_desktop_month_closed(app);
  }

  // Four separate stores, not one atomic step: another thread can see some flags cleared and
  // others not yet. Clearing month_follows_day does not demote the month; it only means that a
  // later demotion of the day no longer takes the month along.
  void clear_day_widget_flags(framework::App& app) override {
    auto& flags = widget_flags();
    flags.day_elevated.store(false);
    flags.day_user_hidden.store(false);
    auto& rt = widget_runtime(app);
    rt.month_follows_day.store(false);
    rt.day_input_active.store(false);
  }

  // What the anniversary cards and the habit workbench use.
  void apply_desktop_widget_style(framework::App& app, framework::Window& window, const std::string& label) override {
    widgets::apply_desktop_widget_style(app, window, label);
  }
  bool widget_cover_ratio(framework::App& app, platform::Hwnd window, double threshold) override {
    // Default options, the same as the day watchdog uses for its plain covered test, without its
    // own-window or foreign-only filters.
    return widgets::widget_cover_ratio(widget_runtime(app), window, threshold, CoverOptions{});
  }
  void push_window_to_bottom(framework::App& app, platform::Hwnd window) override {
    widgets::push_window_to_bottom(app.desktop(), window);
  }
  void raise_topmost_noactivate(framework::App& app, platform::Hwnd window) override {
    widgets::raise_topmost_noactivate(app.desktop(), window);
  }
  Done place_beside_desktop_day(framework::App& app, framework::Window& companion, bool resize,
                                double width) override {
    return widgets::place_beside_desktop_day(app, companion, resize, width);
  }
  void hide_habit_workbench(framework::App& app, bool restore_owner) override {
    widgets::hide_habit_workbench(app, restore_owner);
  }
  bool foreground_is_widget_or_shell(framework::App& app, framework::Window* day, framework::Window* month) override {
    return widgets::foreground_is_widget_or_shell(app.desktop(), handle_or_none(app, day),
                                                  handle_or_none(app, month));
  }
  void set_anniv_drag_active(framework::App& app, bool active) override {
    widget_runtime(app).anniv_drag_active.store(active);
  }
  void set_habit_workbench_hwnd(framework::App& app, platform::Hwnd hwnd) override {
    widget_runtime(app).habit_workbench_hwnd.store(hwnd);
  }
  void set_habit_workbench_source_view(framework::App& app, std::optional<std::string> view) override {
    // An empty optional is handed on as it is, in place of an owner's name.
    widget_runtime(app).habit_workbench_owner.set(std::move(view));
  }
};

}  // namespace

// This call goes the other way, from the widgets out to whatever object fills the team slot.
void destroy_team_task_detail(framework::App& app) { neighbours::team()->destroy_team_task_detail(app); }

// A stand-in a test put there first stays.
void install_widget_neighbours() {
  // The object is made only when the slot is empty. The check and the fill are two steps, so two
  // threads must not run this at once.
  if (!filled_slots().widgets) fill_slot(std::make_shared<DayWidgets>());
}

// Neither lambda captures anything, so the plugin can be built before an application exists; each
// gets the application as its argument.
framework::Plugin widgets_plugin() {
  framework::Plugin p;
  p.name = "desktop-widgets";
  p.setup = [](framework::App& app) -> std::expected<void, std::string> {
    hook_thread_control().serve(&app);
    return {};
  };
  p.teardown = [](framework::App& app) {
    // Must name the same application that setup gave to serve(). The hook control is stopped
    // before the widgets' other threads are ended.
    hook_thread_control().stop(&app);
    stop_widget_threads(app);
  };
  return p;
}

}  // namespace norlet::widgets
