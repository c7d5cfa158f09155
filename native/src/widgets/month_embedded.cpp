/*
 * Switches the month between a normal window and a part of the desktop, grants it temporary input,
 * and watches for presses outside its context menu. The mode switch stores its flags before
 * touching the window, so code that reads them meanwhile sees the new mode. An interaction grant
 * is one atomic flag, set on activation and taken back by exchange. Menu watches are told apart by
 * a generation number: any newer menu call makes the older watch end at its next step.
 */
#include "widgets/month_embedded.h"

#include "widgets/month_chrome.h"
#include "widgets/month_icons.h"
#include "widgets/month_lifecycle.h"
#include "widgets/promotion.h"
#include "widgets/window_styles.h"

namespace norlet::widgets {

using namespace platform;

namespace {
constexpr int kWatchedButtons[] = {kVkLButton, kVkRButton, kVkMButton};

bool any_button_down(const Desktop& d) {
  for (int vk : kWatchedButtons) {
    // The high bit means the button is down now; the other bits are ignored, so a press that ended
    // between two polls goes unseen.
    if (d.async_key_state(vk) & 0x8000) return true;
  }
  return false;
}

void mark_desk_widget(framework::App& app, framework::Window& month) {
  set_widget_noactivate(app, month, true);
  // This property is what foreground_is_desk_widget_or_desktop looks for when the month holds the
  // foreground.
  if (auto h = handle_of(app, month)) app.desktop().set_prop(*h, kDeskWidgetProp, 1);
}
}  // namespace

// Works without a month window too: the flags are stored and the event is sent, and only the
// window part is skipped.
std::expected<void, std::string> set_desktop_month_embedded(framework::App& app, bool embedded) {
  auto& rt = widget_runtime(app);
  rt.month_embedded.store(embedded);
  if (embedded) rt.month_topmost_mode.store(false);
  rt.debug(std::string("[month-chrome-v3] embedded-state command -> ") + (embedded ? "true" : "false") +
           " pid=" + std::to_string(app.desktop().own_process_id()));
  rt.month_input_active.store(false);
  // Promotion and embedding exclude each other, so a raised month is brought down before its
  // window is changed.
  if (embedded && rt.month_elevated.load()) demote_widget(app, kMonthLabel);
  if (auto month = app.window(kMonthLabel)) {
    auto h = handle_of(app, *month);
    if (h) rt.month_follower_hwnd.store(embedded ? *h : 0);
    if (embedded) {
      sync_widget_promoted_dom(rt, *month, false);
      app.emit_to(kMonthLabel, kDemotedEvent, Json(nullptr));
    }
    if (!rt.month_elevated.load()) (void)month->set_always_on_top(false);
    if (!set_month_resizable(app, *month, !embedded)) {
      return std::unexpected("window `" + month->label() + "` resizable could not be set");
    }
    if (embedded) mark_desk_widget(app, *month);
    enforce_borderless_widget_chrome(app, *month, "desktop-month-resizable");
    if (h) {
      auto& d = app.desktop();
      rt.month_embedded_hwnd.store(*h);
      // Region 0 removes any window region, so the whole rectangle is drawn and hit-tested again.
      d.set_window_region(*h, 0, true);
      if (embedded) {
        mark_desk_widget(app, *month);
        // Cleared before the refresh, because a failed refresh leaves the cache as it is and would
        // keep stale icon positions. Such a failure is only logged; the month still becomes
        // embedded.
        clear_month_input_caches(rt);
        if (auto count = refresh_desktop_icon_hit_targets(rt, *h)) {
          rt.debug("[month-icons-v2] embedded full-region with " + std::to_string(*count) +
                   " desktop icon hit targets");
        } else {
          rt.debug("[month-icons-v2] failed to refresh desktop icon hit targets: " + count.error());
        }
      } else {
        clear_month_input_caches(rt);
        // Through the topmost band and out: the top of the normal windows.
        (void)month->set_always_on_top(true);
        (void)month->set_always_on_top(false);
      }
      enforce_borderless_widget_chrome(app, *month, "desktop-month-wallpaper-layer");
    }
  }
  app.emit(kMonthEmbeddedEvent, Json(embedded));
  return {};
}

std::expected<void, std::string> activate_desktop_month_interaction(framework::App& app) {
  auto& rt = widget_runtime(app);
  // A raised month needs no grant. Below, only an embedded month gets the flag and the topmost
  // place; a normal one is just shown and focused.
  if (rt.month_elevated.load()) return {};
  bool embedded = rt.month_embedded.load();
  if (embedded) rt.month_input_active.store(true);
  if (auto month = app.window(kMonthLabel)) {
    if (embedded) {
      if (!month->set_always_on_top(true)) {
        return std::unexpected("window `" + month->label() + "` could not be kept on top");
      }
      enforce_borderless_widget_chrome(app, *month, "desktop-month-interaction");
    }
    (void)month->show();
    (void)month->set_focus();
  }
  return {};
}

std::expected<void, std::string> deactivate_desktop_month_interaction(framework::App& app) {
  auto& rt = widget_runtime(app);
  // The exchange lets only one caller end a grant; a repeated call succeeds without touching the
  // window.
  if (!rt.month_input_active.exchange(false)) return {};
  if (auto month = app.window(kMonthLabel)) {
    if (!month->set_always_on_top(false)) {
      return std::unexpected("window `" + month->label() + "` could not leave the top");
    }
    enforce_borderless_widget_chrome(app, *month, "desktop-month-interaction-end");
  }
  return {};
}

void set_desktop_month_context_menu_active(framework::App& app, bool active) {
  auto& rt = widget_runtime(app);
  // Opening and closing both advance the number. If a menu opens as 5, closing it makes 6, and the
  // watcher holding 5 stops; fetch_add returns the old value, hence the + 1.
  std::uint64_t generation = rt.month_menu_generation.fetch_add(1) + 1;
  if (!active) return;
  auto month = app.window(kMonthLabel);
  auto h = month ? handle_of(app, *month) : std::nullopt;
  if (!h) return;
  rt.threads.start([&app, &rt, generation, hwnd = *h] {
    MonthMenuWatcher watcher(app, generation, hwnd);
    while (watcher.step() && rt.threads.sleep(kMenuWatchPeriodMs)) {
    }
  });
}

// Starts from the present button state, so a button still held from opening the menu is not taken
// for a new press. The runtime member must be initialised before was_down_, which reads its
// desktop.
MonthMenuWatcher::MonthMenuWatcher(framework::App& app, std::uint64_t generation, Hwnd month)
    : app_(app), rt_(widget_runtime(app)), generation_(generation), month_(month),
      was_down_(any_button_down(rt_.desktop)) {}

bool MonthMenuWatcher::current() const { return rt_.month_menu_generation.load() == generation_; }

bool MonthMenuWatcher::step() {
  auto& d = rt_.desktop;
  // Once the window is gone no press can be told inside or out.
  if (!current() || !d.is_window(month_)) return false;
  bool down = any_button_down(d);
  // Only the change from no button to some button counts: polls of up, down, down, up give one
  // press. A second button added while the first is held gives none.
  bool pressed = down && !was_down_;
  was_down_ = down;
  if (!pressed) return true;
  Point p = d.cursor_pos();
  auto rect = d.window_rect(month_);
  Hwnd under = d.window_from_point(p);
  // A hit on a child window is traced to its root, so presses on the month's own content count as
  // inside.
  Hwnd root = under ? d.ancestor(under, kGaRoot) : 0;
  if (!rect) return true;
  // Both tests are needed: a foreign window lying over the month is within the rectangle but still
  // counts as outside.
  bool inside = rect->contains(p) && (under == month_ || root == month_);
  if (inside) return true;
  std::uint64_t expected = generation_;
  // Fails if another menu call advanced the number since the check above, so an old watch cannot
  // report against a newer menu. Success advances it as well, which retires this watch.
  if (rt_.month_menu_generation.compare_exchange_strong(expected, generation_ + 1)) {
    rt_.debug("[month-context-menu] outside click target=0x" + hex(under) + " root=0x" + hex(root));
    app_.emit(kMenuOutsideClickEvent, Json(nullptr));
  }
  return false;
}

}  // namespace norlet::widgets
