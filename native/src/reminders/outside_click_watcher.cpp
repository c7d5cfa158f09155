/*
 * Turns polled button state into a single outside-click event. The watch function takes a new
 * generation and calls tick until the flag is off, a newer watcher exists, a press was reported or
 * the sleep returns false.
 */
#include "reminders/outside_click_watcher.h"

#include "reminders/reminders_state.h"
#include "window_kit/app_threads.h"

namespace norlet::reminders {

bool OutsideClickWatcher::outside_now() const {
  auto& d = app_.desktop();
  auto cursor = d.cursor_pos();
  auto rect = d.window_rect(day_);
  if (!rect) return false;  // a failed read counts as inside
  return !rect->contains(cursor);
}

bool OutsideClickWatcher::tick() {
  if (!active_.load() || generation_.load() != mine_) return false;
  auto& d = app_.desktop();
  bool pressed = (d.async_key_state(platform::kVkLButton) & 0x8000) != 0 ||
                 (d.async_key_state(platform::kVkRButton) & 0x8000) != 0;
  // Just a new press counts: a button pressed inside and dragged out already has previous_ set and
  // reports nothing.
  if (pressed && !previous_ && outside_now()) {
    active_.exchange(false);
    app_.emit("notify-center-outside-click", nullptr);
    return false;
  }
  previous_ = pressed;
  return true;
}

void watch_notify_center_outside_click(framework::App& app, platform::Hwnd day_widget) {
  auto& state = reminders_state(app);
  auto& active = state.notify_center_watch_active;
  auto& generation = state.watch_generation;
  // With the generation at 4 this watcher becomes 5, and one holding 4 ends at its next tick.
  OutsideClickWatcher watcher(app, day_widget, active, generation, generation.fetch_add(1) + 1);
  auto& threads = window_kit::app_threads(app);
  while (watcher.tick()) {
    if (!threads.sleep(kOutsideClickPollMs)) return;
  }
}

}  // namespace norlet::reminders
