/*
 * Gives other subsystems the outside-click watch flag and a way to empty the popup queue, through
 * the Reminders interface.
 */
#include "reminders/reminders_slot.h"

#include <mutex>

#include "reminders/outside_click_watcher.h"
#include "reminders/popup_state.h"
#include "reminders/reminders_state.h"

namespace norlet::reminders {
namespace {

struct Popups : Reminders {
  void watch_notify_center_outside_click(framework::App& app, platform::Hwnd day_widget) override {
    reminders::watch_notify_center_outside_click(app, day_widget);
  }
  bool begin_notify_center_watch(framework::App& app) override {
    // exchange returns the old value, so only the caller that turns the flag on gets true; later
    // ones get false until end_notify_center_watch.
    return !reminders_state(app).notify_center_watch_active.exchange(true);
  }
  void end_notify_center_watch(framework::App& app) override {
    if (auto s = app.try_state<RemindersState>()) s->notify_center_watch_active.store(false);
  }
  bool notify_center_watch_active(framework::App& app) override {
    auto s = app.try_state<RemindersState>();
    return s && s->notify_center_watch_active.load();
  }
  // Empties the data only: the window is not touched, and the index is reset with the entries to
  // keep it valid.
  void clear_popup_queue(framework::App& app) override {
    auto queue = app.try_state<ReminderPopupQueue>();
    if (!queue) return;
    std::lock_guard lock(queue->mutex);
    queue->entries.clear();
    queue->current = 0;
  }
};

}  // namespace

std::shared_ptr<Reminders> make_reminders() { return std::make_shared<Popups>(); }

}  // namespace norlet::reminders
