/*
 * Drives the single popup window from the queue. An item reaches the page either by script into a
 * window that exists or as start-up data of a newly built one, and a window that refuses the
 * script is closed and rebuilt. Removal changes the queue under its lock, copies out what is
 * current, and does the window work after unlocking. When the last item goes, the window is hidden
 * first and closed after a delay, so an item arriving in between can reuse it.
 */
#include "reminders/reminder_window.h"

#include "core/try.h"
#include "window_kit/desk_calls.h"
#include "window_kit/page_data.h"
#include "window_kit/popup_chrome.h"
#include "window_kit/popup_geometry.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"
#include "window_kit/app_threads.h"

namespace norlet::reminders {
using window_kit::data_script;
using window_kit::run_after;
using window_kit::schedule_popup_onscreen_fallback;
using window_kit::script_json;
using window_kit::set_logical_position;
using window_kit::to_pixels;
using window_kit::window_scale;
namespace {
using framework::App;
using framework::Window;

inline constexpr const char* kWidgetPopupProp = "QuonWidgetPopup";
inline constexpr std::size_t kDataScriptSlot = 1;  // after the child-window state script

// Without a native handle there is nothing to tag, and the popup goes on without the property.
void mark_widget_popup(App& app, Window& window) {
  if (auto hwnd = window_kit::native_handle(app, window)) app.desktop().set_prop(*hwnd, kWidgetPopupProp, 1);
}

// The order matters: the old card is hidden first so it is not seen under the new item, then the
// data is stored, then the page is told. A page that has not yet defined __applyReminderData still
// finds the data in the global.
std::string hand_over_script(const Json& data) {
  return "(function(){var c=document.querySelector('.card');if(c)c.style.visibility='hidden';"
         "window.__REMINDER_DATA__=" + script_json(data) +
         ";if(window.__applyReminderData)window.__applyReminderData(window.__REMINDER_DATA__);})();";
}

framework::WindowOptions popup_options(const QueuedItem& item) {
  auto o = window_kit::frameless_window(kQueuePopupLabel, kQueuePopupPage, to_pixels(item.entry.width),
                                   to_pixels(item.entry.height), true);
  o.title = "Norlet";
  // This script must land in the slot kDataScriptSlot names, because show_reminder_queue_popup
  // later replaces it there. Adding a script ahead of it means changing that constant.
  o.init_scripts.push_back(data_script("__REMINDER_DATA__", item_data(item)));
  return o;
}

// Builds the window and shows it parked at -9999,-9999, where the page can load and draw unseen
// until it asks to be revealed. The on-screen fallback is scheduled last, with the entry's own
// size, for a page that never asks.
std::expected<void, std::string> build_popup(App& app, const QueuedItem& item) {
  auto built = app.build_window(popup_options(item));
  if (!built) {
    stderr_line("[reminder-queue] 创建统一窗口失败: " + built.error());
    return std::unexpected(built.error());
  }
  auto& window = **built;
  mark_widget_popup(app, window);
  window_kit::apply_popup_chrome(app, window, kQueuePopupLabel, window_kit::PopupCorners::Round);
  window_kit::mark_active_popup(app, window.hwnd());
  (void)set_logical_position(app, window, {kParkedLogical, kParkedLogical}, window_scale(app, window));
  if (!window.show()) return std::unexpected("window `" + window.label() + "` could not be shown");
  schedule_popup_onscreen_fallback(app, kQueuePopupLabel, item.entry.width, item.entry.height);
  return {};
}

// Closes the window for good, after the widgets stop yielding to it.
void close_popup(App& app, Window& window) {
  window_kit::clear_active_popup(app, window.hwnd());
  (void)window.close();
}

}  // namespace

// Works on a copy, so the numbers never enter the queued payload, where they would go stale. The
// first of three items gets queueIndex 1 and queueTotal 3.
Json item_data(const QueuedItem& item) {
  Json data = item.entry.payload;
  if (data.is_object()) {
    data["queueIndex"] = item.position;
    data["queueTotal"] = item.total;
  }
  return data;
}

std::expected<void, std::string> show_reminder_queue_popup(App& app, const QueuedItem& item) {
  if (auto window = app.window(kQueuePopupLabel)) {
    mark_widget_popup(app, *window);
    // A page still loading (or reloading) reads the item from its start-up
    // data: a hand-over that reached the document before it would be lost.
    window->set_init_script(kDataScriptSlot, data_script("__REMINDER_DATA__", item_data(item)));
    // A script the window accepts ends the call here; otherwise the window is closed before the
    // rebuild, as the new one takes the same label.
    if (window->eval(hand_over_script(item_data(item)))) return {};
    stderr_line("[reminder-queue] 复用窗口注入失败，重建: the window no longer takes scripts");
    close_popup(app, *window);
  }
  return build_popup(app, item);
}

// Touches only the position display, so the card on screen is not redrawn. Without a window there
// is nothing to update.
void update_reminder_queue_state(App& app, std::size_t position, std::size_t total) {
  auto window = app.window(kQueuePopupLabel);
  if (!window) return;
  (void)window->eval("if(window.__updateReminderQueueState)window.__updateReminderQueueState(" +
                     std::to_string(position) + "," + std::to_string(total) + ");");
}

// An unknown key returns false and leaves the window alone, which lets callers try keys that may
// not be queued.
std::expected<bool, std::string> reminder_queue_remove(App& app, ReminderPopupQueue& queue, const std::string& key) {
  Removal removal;
  std::optional<QueuedItem> current;
  {
    // Taking the entry and reading its successor under one lock keeps the two consistent.
    std::lock_guard lock(queue.mutex);
    removal = reminder_queue_take(queue, key);
    current = reminder_queue_current(queue);
  }
  if (!removal.removed) return false;
  // Another item was removed, so only the numbers change: with the first of three shown, removing
  // the third turns "1 of 3" into "1 of 2".
  if (!removal.was_shown) {
    if (current) update_reminder_queue_state(app, current->position, current->total);
    return true;
  }
  if (current) {
    NORLET_TRY(show_reminder_queue_popup(app, *current));
    return true;
  }
  // The queue is now empty. The popup stops counting as active before it is hidden, and the
  // delayed close is scheduled only if hiding worked.
  if (auto window = app.window(kQueuePopupLabel)) {
    window_kit::clear_active_popup(app, window->hwnd());
    if (!window->hide()) return std::unexpected("window `" + window->label() + "` could not be hidden");
    destroy_reminder_queue_popup(app);
  }
  return true;
}

// The timer only posts to the main thread, and the queue is tested there, at the moment of closing
// rather than when the delay began. If two removals leave two timers pending, the second finds no
// window once the first has closed it.
void destroy_reminder_queue_popup(App& app) {
  run_after(app, kIdleCloseMs, [&app] {
    app.post_main([&app] {
      auto queue = app.try_state<ReminderPopupQueue>();
      if (!queue) return;
      // Held across the close, so no item can be queued between the test and the close.
      std::lock_guard lock(queue->mutex);
      if (!queue->entries.empty()) return;
      auto window = app.window(kQueuePopupLabel);
      if (!window) return;
      close_popup(app, *window);
      stderr_line("[reminder-queue] 队列空闲，已销毁统一提醒窗口");
    });
  });
}

// An existing window is only focused and its content left as it is. With neither a window nor an
// item there is nothing to rebuild, and that is a success.
std::expected<void, std::string> focus_or_rebuild(App& app, ReminderPopupQueue& queue) {
  if (auto window = app.window(kQueuePopupLabel)) {
    (void)window->set_focus();
    return {};
  }
  std::optional<QueuedItem> current;
  {
    std::lock_guard lock(queue.mutex);
    current = reminder_queue_current(queue);
  }
  if (!current) return {};
  return show_reminder_queue_popup(app, *current);
}

}  // namespace norlet::reminders
