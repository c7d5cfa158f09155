/*
 * Decides what one press of the day widget's key does. toggle_day_action reads the window's state
 * first: a widget in plain sight is elevated, demoted or hidden, while one that is missing or out
 * of sight is brought back and then either elevated or summoned to the desktop. Two probes guide
 * the choice: a walk up the z-order that looks for the shell's desktop layer, and a grid of sample
 * points tested against other windows' rectangles. Both the window and the shared runtime flags
 * change along the way, so the order of steps matters.
 */
#include "platform/window_classes.h"
#include "widgets/toggle_day.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "window_kit/child_app_state.h"
#include "widgets/day_lifecycle.h"
#include "widgets/input_hooks.h"
#include "widgets/promotion.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {

const char* yes(bool b) { return b ? "true" : "false"; }

struct CoverCandidate {
  Rect rect;
  bool desktop_host = false;
  std::string class_name;
};

// Handwriting windows are matched by prefix, the other input method windows by their exact class
// name.
bool input_method_class(const std::string& cls) {
  static const char* const kNames[] = {kClassIme,      kClassSogouUi,   kClassMsctfIme, kClassSogouStatus,
                                       kClassSogouTsf, kClassCandidate, kClassCicero,   kClassImeCandidateHost};
  if (cls.rfind(kClassHandwriting, 0) == 0) return true;
  for (const char* n : kNames)
    if (cls == n) return true;
  return false;
}

bool shell_class(const std::string& cls) {
  return cls == kClassProgman || cls == kClassWorkerW || cls == kClassTray || cls == kClassSecondaryTray ||
         cls == kClassCoreWindow;
}

// One EnumWindows pass, top of the z-order first.
std::vector<CoverCandidate> collect_cover_candidates(const Desktop& d, Hwnd widget, Hwnd host) {
  std::vector<CoverCandidate> out;
  for (Hwnd h : d.enum_top_level()) {
    if (h == widget || !d.is_visible(h) || d.is_iconic(h)) continue;
    // A cloaked window still reports itself as visible although nothing of it is drawn, so it
    // needs its own test. Windows carrying the desk widget property are left out too.
    if (d.dwm_get_attribute(h, kDwmwaCloaked).value_or(0) != 0 || d.get_prop(h, kDeskWidgetProp)) continue;
    std::string cls = read_class(d, h).value_or("");
    if (input_method_class(cls)) continue;
    bool is_host = h == host;
    // The desktop host is kept although its class is a shell class, because the sampling needs it
    // as the place where a point counts as uncovered.
    if (!is_host && shell_class(cls)) continue;
    // The DWM bounds leave out the invisible resize borders that window_rect includes, so those do
    // not count as cover. window_rect is the fallback.
    auto bounds = d.dwm_extended_frame_bounds(h);
    Rect r = bounds ? *bounds : d.window_rect(h).value_or(Rect{});
    if (r.empty()) continue;
    out.push_back({r, is_host, cls});
  }
  return out;
}

std::string rect_text(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

bool minimized(framework::App& app, framework::Window& w) {
  return w.is_minimized() || app.desktop().is_iconic(w.hwnd());
}

bool cloaked(framework::App& app, framework::Window& w) {
  return app.desktop().dwm_get_attribute(w.hwnd(), kDwmwaCloaked).value_or(0) != 0;
}

void show_at_top_notopmost(framework::App& app, framework::Window& w) {
  auto h = handle_of(app, w);
  if (!h) return;
  raise_to_top_notopmost(app.desktop(), *h);
  if (!app.desktop().is_visible(*h)) app.desktop().show_window(*h, kSwShowNa);
}

// The widget stays visible at desk level, no longer promoted.
void summon_to_desktop(framework::App& app, framework::Window& day) {
  auto& rt = widget_runtime(app);
  // exchange clears the flag and keeps the old value for the log line at the end.
  bool was_elevated = rt.day_elevated.exchange(false);
  set_widget_z_state(rt, kDayLabel, ZState::Desktop, 0, "desktop-summon");
  end_day_episode(rt);
  day.set_always_on_top(false);
  set_widget_noactivate(app, day, true);
  if (auto h = handle_of(app, day)) app.desktop().set_prop(*h, kDeskWidgetProp, 1);
  sync_widget_promoted_dom(rt, day, false);
  app.emit_to(kDayLabel, kDemotedEvent, Json());
  // The month widget is demoted along with the day widget only while it follows it; exchange also
  // ends the following.
  if (rt.month_follows_day.exchange(false)) demote_widget(app, kMonthLabel);
  window_kit::sync_child_window_app_state(app);
  // Probed before and after the raise: the second answer decides whether a rescue is needed, the
  // first is just logged.
  bool sunk_before = shell_desktop_above_widget(app, day);
  show_at_top_notopmost(app, day);
  bool sunk_after = shell_desktop_above_widget(app, day);
  std::string action = "notopmost-top";
  bool rescue_ok = !sunk_after;
  if (sunk_after) {
    // After Win+D the desktop layer still covers it.
    rt.day_had_explicit_rescue.store(true);
    rt.day_had_show_desktop.store(true);
    if (auto h = handle_of(app, day)) {
      // With a popup anchor the yield hold is armed before the fallback raise, which works
      // relative to that anchor. Without one the widget gets the Win+D rescue.
      auto [anchored, anchor] = find_popup_anchor(rt, *h);
      if (anchored) {
        arm_popup_yield_hold(rt);
        auto raised = popup_yield_fallback_raise(rt, *h, true, anchor, kDayLabel);
        action = raised.action;
        rescue_ok = raised.ok;
      } else {
        rescue_ok = win_d_rescue_raise(rt, *h, kDayLabel);
        action = "force-raise";
      }
    }
  }
  bool sunk_after_rescue = shell_desktop_above_widget(app, day);
  rt.debug(std::string("[summon-desktop] view=desktop-day was_elevated=") + yes(was_elevated) +
           " sunk_before_raise=" + yes(sunk_before) + " sunk_after_raise=" + yes(sunk_after) +
           " rescue_action=" + action + " rescue_ok=" + yes(rescue_ok) + " sunk_after_rescue=" + yes(sunk_after_rescue));
}

}  // namespace

bool shell_desktop_above_widget(framework::App& app, framework::Window& day) {
  auto h = handle_of(app, day);
  if (!h) return false;
  auto& d = app.desktop();
  Hwnd at = *h;
  // prev_window steps towards the top of the z-order. The limit ends the walk even if windows are
  // reordered meanwhile; reaching it counts as no desktop layer found.
  for (int i = 0; i < kShellWalkLimit; ++i) {
    at = d.prev_window(at);
    if (!at) return false;
    auto cls = read_class(d, at);
    if (cls && (*cls == kClassProgman || *cls == kClassWorkerW)) return true;
  }
  return false;
}

bool day_widget_covered(framework::App& app, framework::Window& day) {
  auto& rt = widget_runtime(app);
  auto& d = app.desktop();
  auto h = handle_of(app, day);
  auto r = h ? d.window_rect(*h) : std::nullopt;
  // A widget without a readable rectangle, with an empty one, or parked beyond the off-screen
  // bound counts as not covered.
  if (!r || r->top < kOffscreenBound || r->left < kOffscreenBound || r->width() <= 0 || r->height() <= 0) return false;
  Hwnd list = find_desktop_list_view(d);
  Hwnd host = list ? d.ancestor(list, kGaRoot) : 0;
  if (host && !d.is_visible(host)) host = 0;
  auto candidates = collect_cover_candidates(d, *h, host);
  int covered = 0;
  std::set<std::size_t> hits;
  long long w = r->width(), ht = r->height();
  for (int i = 0; i < kCoverSamples; ++i) {
    for (int j = 0; j < kCoverSamples; ++j) {
      // Takes the centre of each cell in a 10 by 10 grid. For a width of 200 the offsets run
      // 200*1/20 = 10, 30, up to 200*19/20 = 190. The divisor 20 is twice kCoverSamples and the
      // 100 below is its square, so they must change together.
      Point p{static_cast<int>(r->left + w * (2 * j + 1) / 20), static_cast<int>(r->top + ht * (2 * i + 1) / 20)};
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        // The first candidate in z-order that contains the point settles it, so a point is counted
        // at most once. If that candidate is the desktop host, the point stays uncovered.
        if (!candidates[k].rect.contains(p)) continue;
        if (!candidates[k].desktop_host) {
          ++covered;
          hits.insert(k);
        }
        break;
      }
    }
  }
  float fraction = static_cast<float>(covered) / 100.0f;
  rt.err("[widget-cover] desktop-day rect=" + rect_text(*r) + " " + std::to_string(covered) + "/100 = " +
         std::to_string(static_cast<int>(std::lround(fraction * 100.0f))) + "% (threshold " +
         std::to_string(static_cast<int>(std::lround(kCoveredThreshold * 100.0f))) + "%) hits=" +
         std::to_string(hits.size()));
  for (auto k : hits) rt.err("[widget-cover]   hit cls='" + candidates[k].class_name + "' rect=" + rect_text(candidates[k].rect));
  // The comparison includes the threshold: 60 points of 100 count as covered, 59 do not.
  return fraction >= kCoveredThreshold;
}

void toggle_day_action(framework::App& app) {
  auto& rt = widget_runtime(app);
  if (auto day = app.window(kDayLabel)) {
    bool is_min = minimized(app, *day);
    bool hidden = !day->is_visible();
    bool is_cloaked = cloaked(app, *day);
    bool sunk = shell_desktop_above_widget(app, *day);
    bool user_hidden = rt.day_user_hidden.load();
    bool elevated = rt.day_elevated.load();
    // All five signs must be clear before the key may demote or hide the widget; otherwise the
    // press means bring it back.
    if (!is_min && !hidden && !is_cloaked && !sunk && !user_hidden) {
      if (elevated) {
        // An elevated widget can still lie behind the foreground application. Demoting it then
        // would look like a dead key, so it is raised again.
        if (day_hit_under_foreground_app(app, *day)) {
          rt.debug("[day-shortcut] elevated desktop-day is behind foreground app -> reraise");
          elevate_widget(app, kDayLabel);
        } else {
          demote_widget(app, kDayLabel);
        }
      } else if (day_widget_covered(app, *day)) {
        elevate_widget(app, kDayLabel);
      } else {
        hide_desktop_day_offscreen(app);
      }
      return;
    }
    if (minimized(app, *day)) {
      app.desktop().show_window(day->hwnd(), kSwRestore);
      app.emit(kDayVisibilityEvent, Json(true));
    } else {
      restore_desktop_day(app, *day);
      if (!day->is_visible()) app.desktop().show_window(day->hwnd(), kSwShowNa);
      // rescue_cloaked_widget leaves the window at the bottom of the z-order, so the check for the
      // desktop layer has to come after it.
      if (auto h = handle_of(app, *day); h && cloaked(app, *day)) rescue_cloaked_widget(rt, *h);
      if (shell_desktop_above_widget(app, *day)) show_at_top_notopmost(app, *day);
    }
  } else {
    (void)open_desktop_day(app);
  }
  // Looked up again because the window may have just been created. If opening failed there is
  // none, and the press ends here.
  auto day = app.window(kDayLabel);
  if (!day) return;
  if (day_widget_covered(app, *day)) {
    elevate_widget(app, kDayLabel);
    return;
  }
  summon_to_desktop(app, *day);
}

}  // namespace norlet::widgets
