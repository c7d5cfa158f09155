#pragma once
// What the modules call in the neighbouring subsystems that are built in their
// own modules. Each subsystem fills its slot with one object derived from its
// interface below. An empty slot hands out the interface's default object,
// whose every call writes one "[tag] <call> is not built yet" line and reports
// the work as not done.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/screenshot_text.h"
#include "framework/app.h"

namespace norlet {

using Done = std::expected<void, std::string>;

// The account session's login window, reached from the shell's tray.
class Account {
 public:
  virtual ~Account() = default;
  virtual void show_login_window(framework::App& app);
};

class DesktopWidgets {
 public:
  virtual ~DesktopWidgets() = default;
  // Runs the widgets' input hooks with their own message loop until it ends.
  virtual void hook_thread();
  virtual Done open_desktop_day(framework::App& app);
  virtual Done restore_desktop_day(framework::App& app, framework::Window& day);
  virtual Done open_desktop_month(framework::App& app);
  virtual Done show_desktop_month_window(framework::App& app, framework::Window& month);
  virtual Done hide_desktop_month(framework::App& app);
  virtual void elevate_widget(framework::App& app, const std::string& view);
  virtual void demote_widget(framework::App& app, const std::string& view);
  virtual void toggle_day_from_shortcut(framework::App& app);
  virtual bool application_in_front(framework::App& app, framework::Window* day, framework::Window* month);
  virtual std::pair<bool, platform::Hwnd> foreground_is_tray_overflow(framework::App& app);
  virtual void enforce_borderless_widget_chrome(framework::App& app, framework::Window& window,
                                                const std::string& label);
  virtual void force_transparent_compose(framework::App& app, framework::Window& window, const std::string& label);
  // Back on the desk layer with the widget's own styles.
  virtual void apply_desktop_widget_style(framework::App& app, framework::Window& window, const std::string& label);
  // Desk level among the icons: the desk-widget property, the bottom of the z-order, still focusable.
  virtual void apply_desktop_icon_style(framework::App& app, framework::Window& window, const std::string& label);
  // The reminder popup the widgets step below: its handle, and until when (Unix ms) they yield.
  virtual void mark_active_reminder_popup(framework::App& app, platform::Hwnd popup, std::int64_t yield_until_ms);
  // Forgets the popup only while it is still the one held.
  virtual void clear_active_reminder_popup(framework::App& app, platform::Hwnd popup);
  // Polled often: the default says once that it is missing.
  virtual platform::Hwnd find_desktop_list_view(framework::App& app);
  // Day elevated, month follows day, day input active, day user-hidden: all false.
  virtual void clear_day_widget_flags(framework::App& app);
  virtual void announce_desktop_month_closed(framework::App& app);

  // What the anniversary cards and the habit workbench use.
  // Whether other windows cover at least `threshold` of the window (no extra filters).
  virtual bool widget_cover_ratio(framework::App& app, platform::Hwnd window, double threshold);
  virtual void push_window_to_bottom(framework::App& app, platform::Hwnd window);
  virtual void raise_topmost_noactivate(framework::App& app, platform::Hwnd window);
  // Flush against the day widget's left edge (or by the monitor without one).
  virtual Done place_beside_desktop_day(framework::App& app, framework::Window& companion, bool resize,
                                        double width);
  virtual void hide_habit_workbench(framework::App& app, bool restore_owner);
  virtual bool foreground_is_widget_or_shell(framework::App& app, framework::Window* day, framework::Window* month);
  // Takes a floating month widget off the screen.
  virtual Done refresh_desktop_month_visibility(framework::App& app);
  // The widgets' own records of the workbench and the anniversary drag.
  virtual void set_anniv_drag_active(framework::App& app, bool active);
  virtual void set_habit_workbench_hwnd(framework::App& app, platform::Hwnd hwnd);
  virtual void set_habit_workbench_source_view(framework::App& app, std::optional<std::string> view);
  // Whether the month widget sits embedded and shown (the team detail window reads it).
  virtual bool get_desktop_month_embedded(framework::App& app);
};

// Reminders and to-do popups.
class Reminders {
 public:
  virtual ~Reminders() = default;
  // Runs until the notify center's escape mode ends.
  virtual void watch_notify_center_outside_click(framework::App& app, platform::Hwnd day_widget);
  // The escape mode's watch flag, kept beside the watcher it stops. Begin
  // answers true when this call turned it on (a watcher is to start). The
  // defaults keep no flag: without popups there is no watcher to stop.
  virtual bool begin_notify_center_watch(framework::App& app);
  virtual void end_notify_center_watch(framework::App& app);
  virtual bool notify_center_watch_active(framework::App& app);
  // Forgets every queued popup, so nothing of an ended session shows again.
  virtual void clear_popup_queue(framework::App& app);
};

// Team tasks and dispatch.
class Team {
 public:
  virtual ~Team() = default;
  // Closes the team task detail window beside the widgets and tells the pages.
  virtual void destroy_team_task_detail(framework::App& app);
  // The detail window's handle, 0 without one: the desktop widgets keep the
  // month widget below it where the two overlap. Polled often: the default
  // says once that it is missing.
  virtual platform::Hwnd team_task_detail_hwnd();
};

// Notes: the desk cards' window procedure.
class Notes {
 public:
  virtual ~Notes() = default;
  // A minimize request becomes a show without activation; the card rises
  // above other windows while the desktop itself is in front.
  virtual void install_card_no_minimize_hook(framework::App& app, framework::Window& window, const std::string& label);
  // The desktop box selection's tasks: highlight the note icons that meet
  // the box (screen pixels, edges touching count) and answer their ids,
  // clear every highlight, and take the selected icons off the desktop.
  virtual std::vector<std::string> select_note_cards_in_rect(framework::App& app, platform::Rect box);
  virtual void note_card_hover_reset(framework::App& app);
  virtual void close_selected_note_cards(framework::App& app, const std::vector<std::string>& ids);
};

// The AI assistant window.
class Assistant {
 public:
  virtual ~Assistant() = default;
  virtual void open_chat_window(framework::App& app, bool over_app);
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual Done start_native_screenshot(framework::App& app);
  virtual Done start_native_screenshot_service(framework::App& app);
  virtual void prewarm_screen_capture();
  virtual void cancel_native_screenshot(framework::App& app);
};

// A capture's text actions: recognition on the selection, then the copy, the
// to-do or the note, in their own module.
class ScreenshotTextActions {
 public:
  virtual ~ScreenshotTextActions() = default;
  // Runs as a task on the application's runtime; the overlay hears back once
  // the action is done.
  virtual void run_text_action(ScreenshotTextRequest request);
};

// Every slot; an empty one (null) stands for a subsystem that is not built.
struct NeighbourSlots {
  std::shared_ptr<Account> account;
  std::shared_ptr<DesktopWidgets> widgets;
  std::shared_ptr<Reminders> reminders;
  std::shared_ptr<Notes> notes;
  std::shared_ptr<Assistant> assistant;
  std::shared_ptr<ScreenCapture> screen_capture;
  std::shared_ptr<ScreenshotTextActions> screenshot_text_actions;
  std::shared_ptr<Team> team;
};

// A subsystem fills its slot, once at start.
void fill_slot(std::shared_ptr<Account> object);
void fill_slot(std::shared_ptr<DesktopWidgets> object);
void fill_slot(std::shared_ptr<Reminders> object);
void fill_slot(std::shared_ptr<Notes> object);
void fill_slot(std::shared_ptr<Assistant> object);
void fill_slot(std::shared_ptr<ScreenCapture> object);
void fill_slot(std::shared_ptr<ScreenshotTextActions> object);
void fill_slot(std::shared_ptr<Team> object);

// The filled slot's object, or the default one; never null. The pointer keeps
// the object alive for the call even if the slot is refilled meanwhile.
// In a namespace of their own: the modules' namespaces bear the same names.
namespace neighbours {
std::shared_ptr<Account> account();
std::shared_ptr<DesktopWidgets> desktop_widgets();
std::shared_ptr<Reminders> reminders();
std::shared_ptr<Notes> notes();
std::shared_ptr<Assistant> assistant();
std::shared_ptr<ScreenCapture> screen_capture();
std::shared_ptr<ScreenshotTextActions> screenshot_text_actions();
std::shared_ptr<Team> team();
}  // namespace neighbours

// The slots as filled, empty ones null: for callers that would otherwise
// start a thread just to hear that a subsystem is missing.
NeighbourSlots filled_slots();

// Process-wide flags the desktop widgets own; everyone else only reads them.
struct WidgetFlags {
  std::atomic<bool> day_elevated{false};
  std::atomic<bool> month_elevated{false};
  std::atomic<bool> day_user_hidden{false};
  std::atomic<bool> month_user_hidden{false};
  std::atomic<bool> month_embedded{false};
  std::atomic<platform::Hwnd> embedded_month{0};
  // A screen capture holds the day widget: it is hidden on purpose, leave it alone.
  std::atomic<bool> screenshot_suspended{false};
};

struct NeighbourFlags {
  WidgetFlags widgets;
  // Set by the assistant when its window opens over the application.
  std::atomic<bool> chat_opened_over_app{false};
  void clear();
};

NeighbourFlags& neighbour_flags();
inline WidgetFlags& widget_flags() { return neighbour_flags().widgets; }

// Empties every slot and clears every flag; at its end puts the slots back
// as they were and clears the flags again. For tests.
class NeighbourReset {
 public:
  NeighbourReset();
  ~NeighbourReset();
  NeighbourReset(const NeighbourReset&) = delete;
  NeighbourReset& operator=(const NeighbourReset&) = delete;

 private:
  NeighbourSlots saved_;
};

}  // namespace norlet
