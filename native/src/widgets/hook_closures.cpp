// What the input hooks hand to the main thread: the click summon and yield,
// the reconciles after foreground and lifecycle events, and the restore
// transaction that re-applies the day's promotion after Win+D.
#include <array>

#include "platform/window_classes.h"
#include "widgets/input_hooks.h"
#include "widgets/promotion.h"
#include "widgets/reconcile.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {

// Folds a missing window and a missing handle into 0, so callers make one test.
Hwnd handle_or_none(framework::App& app, const std::shared_ptr<framework::Window>& w) {
  return w ? handle_of(app, *w).value_or(0) : 0;
}

bool carries_widget_prop(const Desktop& d, Hwnd h) {
  return d.get_prop(h, kDeskWidgetProp) || d.get_prop(h, kWidgetPopupProp);
}

// An unreadable class matches no name.
bool class_in(const std::optional<std::string>& cls, std::initializer_list<const char*> names) {
  if (!cls) return false;
  for (const char* n : names)
    if (*cls == n) return true;
  return false;
}

// Falls back to the window itself when no root is reported.
Hwnd root_of(const Desktop& d, Hwnd h) {
  Hwnd root = d.ancestor(h, kGaRoot);
  return root ? root : h;
}

// Tries the given window first, then asks again with 0 in its place. A result of 0 means neither
// gave a valid target.
Hwnd foreground_target(const Desktop& d, Hwnd window) {
  if (auto t = capture_external_target(d, window); t.valid) return t.root;
  if (auto t = capture_external_target(d, 0); t.valid) return t.root;
  return 0;
}

}  // namespace

bool day_hit_under_foreground_app(framework::App& app, framework::Window& day) {
  auto& d = app.desktop();
  Hwnd fg = d.foreground();
  if (!fg) return false;
  fg = root_of(d, fg);
  auto day_h = handle_of(app, day);
  if (!day_h || fg == *day_h || carries_widget_prop(d, fg)) return false;
  // Dialogs, the desktop and the taskbars do not count as an app covering the day, so a click then
  // summons nothing.
  if (class_in(read_class(d, fg), {kClassDialog, kClassProgman, kClassWorkerW, kClassTray, kClassSecondaryTray}))
    return false;
  if (!foreground_is_widget_or_shell(d, *day_h, handle_or_none(app, app.window(kMonthLabel)))) return false;
  // An unreadable rectangle on either side counts as no overlap, so the day is not raised on a
  // guess.
  auto a = d.window_rect(*day_h);
  auto b = d.window_rect(fg);
  if (!a || !b || !rects_overlap(*a, *b)) return false;
  return is_above(d, *day_h, fg);
}

void widget_click_summon(framework::App& app) {
  auto& rt = widget_runtime(app);
  // Released before the work and before the early returns, so a later click can queue a new summon
  // whatever happens here.
  rt.widget_click_summon_latch.store(false);
  auto day = app.window(kDayLabel);
  if (!day || rt.day_user_hidden.load() || !day_hit_under_foreground_app(app, *day)) return;
  auto target = capture_external_target(app.desktop(), 0);
  // The state is recorded before the elevation, together with the app the day was raised over, or
  // 0 if none is valid.
  set_widget_z_state(rt, kDayLabel, ZState::SummonedAbove, target.valid ? target.root : 0, "widget-click-summon");
  rt.debug("[widget-click] exposed desktop-day hit while foreground app is above -> one-shot elevate");
  elevate_widget(app, kDayLabel);
}

void external_click_yield(framework::App& app, Hwnd clicked) {
  auto& rt = widget_runtime(app);
  auto& d = app.desktop();
  rt.external_click_yield_latch.store(false);
  if (!rt.day_elevated.load() || rt.day_user_hidden.load()) return;
  // The closure runs later than the click, so the clicked window may be gone by now. The app's own
  // widgets and their popups do not make the day yield.
  if (!d.is_window(clicked) || carries_widget_prop(d, clicked)) return;
  Hwnd day = handle_or_none(app, app.window(kDayLabel));
  if (!day || day == clicked) return;
  auto cls = read_class(d, clicked);
  bool shell = class_in(cls, {kClassProgman, kClassWorkerW, kClassTray, kClassListView, kClassSecondaryTray});
  auto a = d.window_rect(day);
  auto b = d.window_rect(clicked);
  // A click beside the day leaves it where it is; only a window sharing screen space with it can
  // push it back.
  if (!a || !b || !rects_overlap(*a, *b) || shell) return;
  Hwnd target = foreground_target(d, clicked);
  if (!target) return;
  set_widget_z_state(rt, kDayLabel, ZState::YieldedBehind, target, "external-click-yield");
  rt.day_elevated.store(true);  // it stays promoted while it yields
  // The month gets the same target before the reconcile, so one pass places both.
  if (rt.month_follows_day.load()) set_widget_z_state(rt, kMonthLabel, ZState::YieldedBehind, target, "follow-day-yield");
  reconcile_widget_z_order(app, "external-click-yield");
  rt.debug("[widget-click-yield] clicked app=" + std::to_string(clicked) + " class=" + cls.value_or("") +
           " stable_target=" + std::to_string(target) + " -> unified reconcile");
}

void foreground_reconcile(framework::App& app, Hwnd window) {
  auto& rt = widget_runtime(app);
  // Cleared before the work, so an event that arrives meanwhile can queue another pass instead of
  // being lost.
  rt.reconcile_pending.store(false);
  // Without a valid target the states and the last foreground stay as they were, but the reconcile
  // still runs.
  if (Hwnd target = foreground_target(app.desktop(), window)) {
    rt.reconcile_last_foreground.store(target);
    auto old_day = rt.widget_z_states.read(kDayLabel);
    auto old_month = rt.widget_z_states.read(kMonthLabel);
    // The old states were read first because this call changes them; the comparison keeps
    // unchanged events out of the log.
    auto [day, month] = rt.widget_z_states.yield_all_to(target);
    if (day != old_day || month != old_month) {
      rt.debug("[widget-z-state] reason=foreground-event foreground=0x" + hex(target) + " day=" +
               z_state_name(old_day.state) + "->" + z_state_name(day.state) + " month=" + z_state_name(old_month.state) +
               "->" + z_state_name(month.state) + " day_generation=" + std::to_string(day.generation) +
               " month_generation=" + std::to_string(month.generation));
    }
  }
  reconcile_widget_z_order(app, "foreground-event");
}

// Destroy, show, hide and reorder events do not change whom the widgets yield to, so the existing
// states are simply applied again.
void lifecycle_reconcile(framework::App& app) {
  widget_runtime(app).reconcile_pending.store(false);
  reconcile_widget_z_order(app, "window-lifecycle");
}

void win_d_restore_transaction(framework::App& app) {
  auto& rt = widget_runtime(app);
  auto& d = app.desktop();
  // The wait may have ended between the queueing and this run, for instance by a click, which
  // resets the machine.
  if (!rt.win_d_wait_restore.load()) {
    rt.win_d_terminal_seen.store(false);
    return;
  }
  // A hidden or no longer promoted day has nothing to restore, so the whole episode is dropped.
  if (rt.day_user_hidden.load() || !rt.day_elevated.load()) {
    rt.reset_win_d_machine();
    return;
  }
  auto day = app.window(kDayLabel);
  auto month = app.window(kMonthLabel);
  Hwnd fg = d.foreground();
  if (!fg || !foreground_is_widget_or_shell(d, handle_or_none(app, day), handle_or_none(app, month))) {
    rt.win_d_terminal_seen.store(false);  // the next terminal event tries again
    return;
  }
  Hwnd target = root_of(d, fg);
  Hwnd before = rt.win_d_restore_target.load();
  // A stored 0 means no target yet, so the first run accepts any root. If it stores window 100, a
  // later run with 100 applies the order again, while one with 200 ends the episode.
  if (before && before != target) {
    rt.reset_win_d_machine();  // the user went on to another application
    return;
  }
  rt.win_d_restore_target.store(target);
  rt.debug("[win-d-app-state] application restore transaction -> reapply elevated z-order");
  if (day) {
    // State first, then the raise, then the month, and the reconcile last, so that it works from
    // the finished states.
    set_widget_z_state(rt, kDayLabel, ZState::SummonedAbove, target, "win-d-restore");
    raise_widget_to_top(app, *day);
    if (month) follow_day_summon(app);
    reconcile_widget_z_order(app, "win-d-restore");
  }
  // Held until here, so events during the transaction do not queue a second one; the next event
  // may.
  rt.win_d_terminal_seen.store(false);
}

}  // namespace norlet::widgets
