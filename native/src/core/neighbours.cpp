/*
 * Gives callers a usable object for each neighbouring subsystem, built or not. fill_slot stores an
 * implementation in one process-wide table under slots_mutex, and the getters in neighbours copy
 * the pointer out under the same lock or hand out a shared default object. Most default methods
 * log that they are missing and return an error, false, zero or an empty list. Calls on the
 * returned object run after the lock is released, so an implementation may use the getters itself.
 * The flags sit apart from the table as atomics and need no lock; NeighbourReset handles both for
 * the length of a scope.
 */
#include "core/neighbours.h"

#include <mutex>

#include "core/diagnostics.h"
#include "core/window_labels.h"

namespace norlet {
namespace {

// Guards the table in slots(). It is not recursive, so code holding it must not call a getter,
// fill_slot or filled_slots.
std::mutex slots_mutex;
// Built on first use, so a slot can be filled during static initialisation elsewhere. The
// reference may be used only while slots_mutex is held.
NeighbourSlots& slots() {
  static NeighbourSlots s;
  return s;
}

// Logs the text under the tag and returns it without the tag, so a method answering Done can pass
// it on as its error: "[chat] open_chat_window is not built yet" is logged, "open_chat_window is
// not built yet" returned.
std::string not_built(std::string_view tag, std::string_view what) {
  std::string text = std::string(what) + " is not built yet";
  diagnostic(tag, text);
  return text;
}

template <class T>
std::shared_ptr<T> filled_or_default(std::shared_ptr<T> NeighbourSlots::*member) {
  // One default object per interface, made on the first request even if the slot is filled, and
  // shared by later callers. It must therefore hold no state that belongs to a single caller.
  static const auto fallback = std::make_shared<T>();
  std::lock_guard lock(slots_mutex);
  auto& object = slots().*member;
  // The pointer is copied before the lock is released, so a refill cannot destroy the object under
  // the caller.
  return object ? object : fallback;
}

// Storing null empties the slot and brings the default back. The old pointer is dropped under the
// lock, so a destructor that runs here must not use the slot functions.
template <class T>
void fill(std::shared_ptr<T> NeighbourSlots::*member, std::shared_ptr<T> object) {
  std::lock_guard lock(slots_mutex);
  slots().*member = std::move(object);
}

}  // namespace

void Account::show_login_window(framework::App&) { not_built("login", "the login window"); }

void DesktopWidgets::hook_thread() { not_built("widget-hooks", "widget_hook_thread"); }
// Returns the logged text as the error, so the caller learns that no window opened.
Done DesktopWidgets::open_desktop_day(framework::App&) {
  return std::unexpected(not_built(kDayLabel, "open_desktop_day"));
}
Done DesktopWidgets::restore_desktop_day(framework::App&, framework::Window&) {
  return std::unexpected(not_built(kDayLabel, "restore_desktop_day"));
}
Done DesktopWidgets::open_desktop_month(framework::App&) {
  return std::unexpected(not_built("desktop-month", "open_desktop_month"));
}
Done DesktopWidgets::show_desktop_month_window(framework::App&, framework::Window&) {
  return std::unexpected(not_built("desktop-month", "show_desktop_month_window"));
}
Done DesktopWidgets::hide_desktop_month(framework::App&) {
  return std::unexpected(not_built("desktop-month", "hide_desktop_month"));
}
// The view itself is the tag, so the log shows which widget was asked for.
void DesktopWidgets::elevate_widget(framework::App&, const std::string& view) { not_built(view, "elevate_widget"); }
void DesktopWidgets::demote_widget(framework::App&, const std::string& view) { not_built(view, "demote_widget"); }
void DesktopWidgets::toggle_day_from_shortcut(framework::App&) {
  not_built(kDayLabel, "toggle_day_from_shortcut");
}
// The window pointers are not touched, so null is fine for either.
bool DesktopWidgets::application_in_front(framework::App&, framework::Window*, framework::Window*) {
  not_built("desktop-widgets", "application_in_front");
  return false;
}
std::pair<bool, platform::Hwnd> DesktopWidgets::foreground_is_tray_overflow(framework::App&) {
  not_built("desktop-widgets", "foreground_is_tray_overflow");
  return {false, 0};
}
void DesktopWidgets::enforce_borderless_widget_chrome(framework::App&, framework::Window&, const std::string& label) {
  not_built(label, "enforce_borderless_widget_chrome");
}
void DesktopWidgets::force_transparent_compose(framework::App&, framework::Window&, const std::string& label) {
  not_built(label, "force_transparent_compose");
}
void DesktopWidgets::apply_desktop_widget_style(framework::App&, framework::Window&, const std::string& label) {
  not_built(label, "apply_desktop_widget_style");
}
// What the anniversary cards and the habit workbench use.
bool DesktopWidgets::widget_cover_ratio(framework::App&, platform::Hwnd, double) {
  // Answers "not covered" whatever the threshold.
  not_built("desktop-widgets", "widget_cover_ratio");
  return false;
}
void DesktopWidgets::push_window_to_bottom(framework::App&, platform::Hwnd) {
  not_built("desktop-widgets", "push_window_to_bottom");
}
void DesktopWidgets::raise_topmost_noactivate(framework::App&, platform::Hwnd) {
  not_built("desktop-widgets", "raise_topmost_noactivate");
}
Done DesktopWidgets::place_beside_desktop_day(framework::App&, framework::Window& companion, bool, double) {
  // Logged under the companion's own label, which tells the callers of this shared placement
  // apart.
  return std::unexpected(not_built(companion.label(), "place_beside_desktop_day"));
}
void DesktopWidgets::hide_habit_workbench(framework::App&, bool) {
  not_built("habit-workbench", "hide_habit_workbench");
}
bool DesktopWidgets::foreground_is_widget_or_shell(framework::App&, framework::Window*, framework::Window*) {
  not_built("desktop-widgets", "foreground_is_widget_or_shell");
  return false;
}
Done DesktopWidgets::refresh_desktop_month_visibility(framework::App&) {
  return std::unexpected(not_built("desktop-month", "refresh_desktop_month_visibility"));
}
void DesktopWidgets::set_anniv_drag_active(framework::App&, bool) {
  not_built("desktop-widgets", "set_anniv_drag_active");
}
void DesktopWidgets::set_habit_workbench_hwnd(framework::App&, platform::Hwnd) {
  not_built("habit-workbench", "set_habit_workbench_hwnd");
}
void DesktopWidgets::set_habit_workbench_source_view(framework::App&, std::optional<std::string>) {
  not_built("habit-workbench", "set_habit_workbench_source_view");
}

platform::Hwnd DesktopWidgets::find_desktop_list_view(framework::App&) {
  // exchange returns the earlier value, so just one caller logs even when several race. The flag
  // lasts for the whole process; NeighbourReset does not bring the line back.
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) not_built("desktop-widgets", "find_desktop_list_view");
  return 0;
}
void DesktopWidgets::clear_day_widget_flags(framework::App&) { not_built(kDayLabel, "clear_day_widget_flags"); }
void DesktopWidgets::announce_desktop_month_closed(framework::App&) {
  not_built("desktop-month", "announce_desktop_month_closed");
}

bool DesktopWidgets::get_desktop_month_embedded(framework::App&) {
  not_built("desktop-month", "get_desktop_month_embedded");
  return false;
}

void DesktopWidgets::apply_desktop_icon_style(framework::App&, framework::Window&, const std::string& label) {
  not_built(label, "apply_desktop_icon_style");
}
void DesktopWidgets::mark_active_reminder_popup(framework::App&, platform::Hwnd, std::int64_t) {
  not_built("reminder-queue", "mark_active_reminder_popup");
}
void DesktopWidgets::clear_active_reminder_popup(framework::App&, platform::Hwnd) {
  not_built("reminder-queue", "clear_active_reminder_popup");
}

void Notes::install_card_no_minimize_hook(framework::App&, framework::Window&, const std::string& label) {
  not_built(label, "install_card_no_minimize_hook");
}
std::vector<std::string> Notes::select_note_cards_in_rect(framework::App&, platform::Rect) {
  not_built("marquee", "select_note_cards_in_rect");
  return {};
}
void Notes::note_card_hover_reset(framework::App&) { not_built("marquee", "note_card_hover_reset"); }
void Notes::close_selected_note_cards(framework::App&, const std::vector<std::string>&) {
  not_built("marquee", "close_selected_note_cards");
}

// Returns at once, so a thread started to run the default ends straight away.
void Reminders::watch_notify_center_outside_click(framework::App&, platform::Hwnd) {
  not_built("notify-center", "watch_notify_center_outside_click");
}
// With no flag kept, each begin answers true and the watch still reads as inactive. These three
// write no log line.
bool Reminders::begin_notify_center_watch(framework::App&) { return true; }
void Reminders::end_notify_center_watch(framework::App&) {}
bool Reminders::notify_center_watch_active(framework::App&) { return false; }
void Reminders::clear_popup_queue(framework::App&) { not_built("reminder-queue", "clear_popup_queue"); }

void Team::destroy_team_task_detail(framework::App&) { not_built("team-task-detail", "destroy_team_task_detail"); }
platform::Hwnd Team::team_task_detail_hwnd() {
  // Separate from the flag in find_desktop_list_view, so each missing call gets its own line.
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) not_built("team-task-detail", "team_task_detail_hwnd");
  return 0;
}

void Assistant::open_chat_window(framework::App&, bool) { not_built("chat", "open_chat_window"); }

Done ScreenCapture::start_native_screenshot(framework::App&) {
  return std::unexpected(not_built("screenshot", "start_native_screenshot"));
}
Done ScreenCapture::start_native_screenshot_service(framework::App&) {
  return std::unexpected(not_built("screenshot", "start_native_screenshot_service"));
}
void ScreenCapture::prewarm_screen_capture() { not_built("screenshot", "prewarm_screen_capture"); }
void ScreenCapture::cancel_native_screenshot(framework::App&) { not_built("screenshot", "cancel_native_screenshot"); }

void ScreenshotTextActions::run_text_action(ScreenshotTextRequest) {
  not_built("screenshot-ocr", "run_text_action");
}

// A pointer to a derived class converts to the interface it derives from, and that picks the
// overload. A bare nullptr fits all of them and does not compile; emptying a slot takes a typed
// null pointer.
void fill_slot(std::shared_ptr<Account> object) { fill(&NeighbourSlots::account, std::move(object)); }
void fill_slot(std::shared_ptr<DesktopWidgets> object) { fill(&NeighbourSlots::widgets, std::move(object)); }
void fill_slot(std::shared_ptr<Reminders> object) { fill(&NeighbourSlots::reminders, std::move(object)); }
void fill_slot(std::shared_ptr<Notes> object) { fill(&NeighbourSlots::notes, std::move(object)); }
void fill_slot(std::shared_ptr<Assistant> object) { fill(&NeighbourSlots::assistant, std::move(object)); }
void fill_slot(std::shared_ptr<ScreenCapture> object) { fill(&NeighbourSlots::screen_capture, std::move(object)); }
void fill_slot(std::shared_ptr<ScreenshotTextActions> object) {
  fill(&NeighbourSlots::screenshot_text_actions, std::move(object));
}
void fill_slot(std::shared_ptr<Team> object) { fill(&NeighbourSlots::team, std::move(object)); }

namespace neighbours {
// The member pointer fixes both the slot and the interface type, so a new subsystem needs a field,
// a fill_slot overload and a getter here.
std::shared_ptr<Account> account() { return filled_or_default(&NeighbourSlots::account); }
std::shared_ptr<DesktopWidgets> desktop_widgets() { return filled_or_default(&NeighbourSlots::widgets); }
std::shared_ptr<Reminders> reminders() { return filled_or_default(&NeighbourSlots::reminders); }
std::shared_ptr<Notes> notes() { return filled_or_default(&NeighbourSlots::notes); }
std::shared_ptr<Assistant> assistant() { return filled_or_default(&NeighbourSlots::assistant); }
std::shared_ptr<ScreenCapture> screen_capture() { return filled_or_default(&NeighbourSlots::screen_capture); }
std::shared_ptr<ScreenshotTextActions> screenshot_text_actions() {
  return filled_or_default(&NeighbourSlots::screenshot_text_actions);
}
std::shared_ptr<Team> team() { return filled_or_default(&NeighbourSlots::team); }
}  // namespace neighbours

NeighbourSlots filled_slots() {
  // The copy is taken under one lock, so it shows all slots at the same moment; later fills do not
  // appear in it.
  std::lock_guard lock(slots_mutex);
  return slots();
}

// Each store is atomic but the group is not: a concurrent reader may see some flags cleared and
// others still set. A flag added to either struct must be added here too, or it survives a reset.
void NeighbourFlags::clear() {
  widgets.day_elevated = false;
  widgets.month_elevated = false;
  widgets.day_user_hidden = false;
  widgets.month_user_hidden = false;
  widgets.month_embedded = false;
  widgets.embedded_month = 0;
  widgets.screenshot_suspended = false;
  chat_opened_over_app = false;
}

NeighbourFlags& neighbour_flags() {
  static NeighbourFlags flags;
  return flags;
}

NeighbourReset::NeighbourReset() {
  {
    std::lock_guard lock(slots_mutex);
    // Moves the old table into saved_ and leaves null slots, so no object is destroyed here.
    saved_ = std::exchange(slots(), NeighbourSlots{});
  }
  neighbour_flags().clear();
}

// Objects filled in during the scope are dropped in favour of the saved ones. Nested resets must
// end in reverse order, or an outer table is put back too early.
NeighbourReset::~NeighbourReset() {
  {
    std::lock_guard lock(slots_mutex);
    slots() = std::move(saved_);
  }
  // Flags are not saved, so values set before the scope do not return.
  neighbour_flags().clear();
}

}  // namespace norlet
