/*
 * Moves a widget between its place on the desktop and a raised state above the applications. Each
 * change touches several things that must agree: the promoted flag, the z-state record with its
 * target window, the native window style, the page's classes and the event sent to the page.
 * Promoting the day can take the month along, and month_follows_day remembers this so that
 * demoting the day brings the month back too. Child windows are synchronised after the flags have
 * changed.
 */
#include "widgets/promotion.h"

#include "window_kit/child_app_state.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {
const char* yes(bool b) { return b ? "true" : "false"; }

// Any view other than the month maps to the day's flag, so callers must turn unknown views away
// first, as elevate_widget and demote_widget do.
std::atomic<bool>& promoted_flag(WidgetRuntime& rt, std::string_view view) {
  return view == kMonthLabel ? rt.month_elevated : rt.day_elevated;
}

// Gives 0 when no valid outside window is found.
Hwnd captured_foreground(const Desktop& d) {
  auto target = capture_external_target(d, 0);
  return target.valid ? target.root : 0;
}
}  // namespace

WidgetZState set_widget_z_state(WidgetRuntime& rt, std::string_view view, ZState state, Hwnd target,
                                std::string_view reason) {
  // set() returns the old and the new record together, so the log line shows the very transition
  // this call made.
  auto [old, now] = rt.widget_z_states.set(view, state, target);
  rt.debug("[widget-z-state] view=" + std::string(view) + " reason=" + std::string(reason) + " old=" +
           z_state_name(old.state) + " old_target=0x" + hex(old.target) + " new=" + z_state_name(now.state) +
           " new_target=0x" + hex(now.target) + " generation=" + std::to_string(now.generation));
  return now;
}

WidgetZState read_widget_z_state(const WidgetRuntime& rt, std::string_view view) {
  return rt.widget_z_states.read(view);
}

// The classes are toggled with an explicit value, so running the script twice leaves the same
// result. A body that does not exist yet is skipped.
std::string promoted_dom_script(bool enabled) {
  std::string on = enabled ? "true" : "false";
  return "(function(on){[document.documentElement,document.body].forEach(function(el){if(!el)return;"
         "el.classList.toggle('promoted',on);el.classList.toggle('promoted-solid',on);"
         "el.toggleAttribute('data-widget-app-state',on);});})(" +
         on + ");";
}

void sync_widget_promoted_dom(WidgetRuntime& rt, framework::Window& window, bool enabled) {
  if (!window.eval(promoted_dom_script(enabled))) rt.err("[widget-promoted-dom] sync failed: the window takes no scripts");
}

void sync_child_windows(framework::App& app) {
  window_kit::sync_child_window_app_state(app);
}

void end_day_episode(WidgetRuntime& rt) {
  end_show_desktop_episode(rt);
  rt.reset_win_d_machine();
}

void follow_day_summon(framework::App& app) {
  auto& rt = widget_runtime(app);
  auto month = app.window(kMonthLabel);
  if (rt.month_hidden.load() || rt.month_embedded.load() || !month) return;
  // exchange() gives the earlier value, so the month is marked as following only if this call
  // promoted it. A month that was already raised on its own stays up when the day is demoted.
  if (!rt.month_elevated.exchange(true)) rt.month_follows_day.store(true);
  set_widget_z_state(rt, kMonthLabel, ZState::SummonedAbove, captured_foreground(app.desktop()), "follow-day-summon");
  if (auto h = handle_of(app, *month)) {
    // Unlike an explicit summon of the month, following the day leaves it non-activating, so the
    // keyboard focus is not moved to it.
    set_widget_noactivate(rt, *h, true);
    raise_widget_to_top(rt, *h);
  }
  sync_widget_promoted_dom(rt, *month, true);
  app.emit_to(kMonthLabel, kPromotedEvent, Json(true));
}

void elevate_widget(framework::App& app, const std::string& view) {
  auto& rt = widget_runtime(app);
  if (view == kMonthLabel) {
    // A hidden or embedded month is not promoted, and nothing is changed.
    if (rt.month_hidden.load() || rt.month_embedded.load()) return;
  } else if (view == kDayLabel) {
    end_day_episode(rt);
  } else {
    return;
  }
  auto& flag = promoted_flag(rt, view);
  bool already = flag.exchange(true);
  rt.debug("[elevate] view=" + view + " solid=true already=" + yes(already));
  set_widget_z_state(rt, view, ZState::SummonedAbove, captured_foreground(app.desktop()), "explicit-summon");
  auto window = app.window(view);
  // Shared ending of both successful paths. The month follows before the children are
  // synchronised, so they see the flags of both widgets in their final state.
  auto finish = [&] {
    app.emit_to(view, kPromotedEvent, Json(true));
    if (view == kDayLabel) follow_day_summon(app);
    sync_child_windows(app);
  };
  // A repeated summon refreshes the target, page and stacking but leaves the activation style and
  // the focus alone.
  if (already) {
    if (window) {
      sync_widget_promoted_dom(rt, *window, true);
      raise_widget_to_top(app, *window);
    }
    finish();
    return;
  }
  if (!window) {
    flag.exchange(false);
    sync_child_windows(app);
    return;
  }
  if (auto h = handle_of(app, *window)) {
    if (view == kMonthLabel) {
      // The promoted month takes the keyboard; the day never activates.
      set_widget_noactivate(rt, *h, false);
      raise_widget_to_top(rt, *h);
      app.desktop().set_foreground(*h);
      window->set_focus();
    } else {
      set_widget_noactivate(rt, *h, true);
      raise_widget_to_top(rt, *h);
    }
  }
  sync_widget_promoted_dom(rt, *window, true);
  finish();
  rt.err("[widget-elevate] " + view + " done (solid=true)");
}

void demote_widget(framework::App& app, const std::string& view) {
  auto& rt = widget_runtime(app);
  if (view == kMonthLabel) {
    // In topmost mode the month refuses demotion before any state is touched.
    if (rt.month_topmost_mode.load()) return;
  } else if (view == kDayLabel) {
    end_day_episode(rt);
  } else {
    return;
  }
  bool was_elevated = promoted_flag(rt, view).exchange(false);
  set_widget_z_state(rt, view, ZState::Desktop, 0, "explicit-demote");
  rt.debug("[demote] view=" + view + " was_elevated=" + yes(was_elevated));
  if (auto window = app.window(view)) {
    // The window is restyled only if it really was raised; the page and the event are updated
    // either way, which brings a page that was out of step back in line.
    if (was_elevated) {
      window->set_always_on_top(false);
      apply_desktop_widget_style(app, *window, view);
      if (view == kMonthLabel) enforce_borderless_widget_chrome(app, *window, "desktop-month-demote");
    }
    sync_widget_promoted_dom(rt, *window, false);
  }
  app.emit_to(view, kDemotedEvent, Json(nullptr));
  if (view == kDayLabel) {
    // The flag is cleared before the nested call, which takes the month branch and so goes no
    // deeper.
    if (rt.month_follows_day.exchange(false)) demote_widget(app, kMonthLabel);
  } else {
    // A month demoted directly stops following, so a later demotion of the day does not demote it
    // again.
    rt.month_follows_day.store(false);
  }
  sync_child_windows(app);
  rt.err("[widget-demote] " + view + " done (was_elevated=" + yes(was_elevated) + ")");
}

}  // namespace norlet::widgets
