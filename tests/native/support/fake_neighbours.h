/*
 * Lets a test script what the application gets back when it calls into a neighbouring part. A call
 * arrives through the neighbour's virtual method, and the override either hands the arguments to a
 * std::function member or calls the base class by its qualified name. FakeReminders and FakeTeam
 * also answer some calls from an atomic value, so these need no callback. A test usually starts
 * with fake_slot, which registers the object before returning it, and assigns callbacks on the
 * pointer it gets back. The std::function members carry no lock, so assign them while no other
 * thread can be calling the fake.
 */
#pragma once
// Stand-ins a test puts into the neighbour slots (with fill_slot). Each call
// runs the test's function when one is set, else the default object's
// "not built yet". A NeighbourReset puts the slots back.
#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "core/neighbours.h"

namespace norlet::test {

using framework::App;
using framework::Window;

struct FakeAccount : Account {
  std::function<void(App&)> on_show_login_window;
  void show_login_window(App& app) override {
    // Both arms are void, which lets the conditional stand as a statement. The Account:: prefix
    // switches off virtual dispatch; without it the fallback would call this override again and
    // recurse without end. The other fakes rely on the same form.
    on_show_login_window ? on_show_login_window(app) : Account::show_login_window(app);
  }
};

// Where a method returns something, a set callback's result goes to the caller unchanged, so a
// test decides success, failure or the handle found. The callbacks are independent: setting one
// leaves the other methods on their base behaviour.
struct FakeWidgets : DesktopWidgets {
  std::function<Done(App&)> on_open_desktop_day;
  std::function<Done(App&)> on_open_desktop_month;
  std::function<void(App&, const std::string&)> on_demote_widget;
  std::function<void(App&, Window&, const std::string&)> on_enforce_borderless_widget_chrome;
  std::function<platform::Hwnd(App&)> on_find_desktop_list_view;
  // Takes no App, unlike its neighbours; the override drops its argument when it runs this. A test
  // that needs the App here has to capture it.
  std::function<void()> on_clear_day_widget_flags;
  std::function<void(App&)> on_announce_desktop_month_closed;
  std::function<void(App&, Window&, const std::string&)> on_force_transparent_compose;
  std::function<void(App&, Window&, const std::string&)> on_apply_desktop_widget_style;

  Done open_desktop_day(App& app) override {
    return on_open_desktop_day ? on_open_desktop_day(app) : DesktopWidgets::open_desktop_day(app);
  }
  Done open_desktop_month(App& app) override {
    return on_open_desktop_month ? on_open_desktop_month(app) : DesktopWidgets::open_desktop_month(app);
  }
  void demote_widget(App& app, const std::string& view) override {
    on_demote_widget ? on_demote_widget(app, view) : DesktopWidgets::demote_widget(app, view);
  }
  void enforce_borderless_widget_chrome(App& app, Window& window, const std::string& label) override {
    on_enforce_borderless_widget_chrome ? on_enforce_borderless_widget_chrome(app, window, label)
                                        : DesktopWidgets::enforce_borderless_widget_chrome(app, window, label);
  }
  platform::Hwnd find_desktop_list_view(App& app) override {
    return on_find_desktop_list_view ? on_find_desktop_list_view(app) : DesktopWidgets::find_desktop_list_view(app);
  }
  void clear_day_widget_flags(App& app) override {
    on_clear_day_widget_flags ? on_clear_day_widget_flags() : DesktopWidgets::clear_day_widget_flags(app);
  }
  void force_transparent_compose(App& app, Window& window, const std::string& label) override {
    on_force_transparent_compose ? on_force_transparent_compose(app, window, label)
                                 : DesktopWidgets::force_transparent_compose(app, window, label);
  }
  void apply_desktop_widget_style(App& app, Window& window, const std::string& label) override {
    on_apply_desktop_widget_style ? on_apply_desktop_widget_style(app, window, label)
                                  : DesktopWidgets::apply_desktop_widget_style(app, window, label);
  }
  void announce_desktop_month_closed(App& app) override {
    on_announce_desktop_month_closed ? on_announce_desktop_month_closed(app)
                                     : DesktopWidgets::announce_desktop_month_closed(app);
  }

  // The month widget's hide and embedded query.
  std::function<Done(App&)> on_refresh_desktop_month_visibility;
  // When set, this supplies the answer itself. It isn't linked to
  // on_refresh_desktop_month_visibility, so a test that scripts a hide must also change what this
  // returns if the two are to agree.
  std::function<bool(App&)> on_get_desktop_month_embedded;
  Done refresh_desktop_month_visibility(App& app) override {
    return on_refresh_desktop_month_visibility ? on_refresh_desktop_month_visibility(app)
                                               : DesktopWidgets::refresh_desktop_month_visibility(app);
  }
  bool get_desktop_month_embedded(App& app) override {
    return on_get_desktop_month_embedded ? on_get_desktop_month_embedded(app)
                                         : DesktopWidgets::get_desktop_month_embedded(app);
  }
};

// The three watch-flag methods work without any scripting and don't reach the base class; the
// outside-click call is the one that takes a callback.
struct FakeReminders : Reminders {
  std::function<void(App&, platform::Hwnd)> on_watch_notify_center_outside_click;
  // The watch flag as the popups keep it.
  std::atomic<bool> watch_active{false};
  // exchange stores true and returns the old value in one step. The first call sees false and
  // returns true; a second call before the end sees true and returns false. Of two threads that
  // race here, one wins.
  bool begin_notify_center_watch(App&) override { return !watch_active.exchange(true); }
  // Clears the flag whether or not a watch was begun, so an extra call does no harm and the next
  // begin succeeds.
  void end_notify_center_watch(App&) override { watch_active.store(false); }
  bool notify_center_watch_active(App&) override { return watch_active.load(); }
  // Doesn't touch watch_active. A callback that plays a finished watch must end it through
  // end_notify_center_watch, or the next begin returns false.
  void watch_notify_center_outside_click(App& app, platform::Hwnd day) override {
    on_watch_notify_center_outside_click ? on_watch_notify_center_outside_click(app, day)
                                         : Reminders::watch_notify_center_outside_click(app, day);
  }
};

struct FakeNotes : Notes {
  std::function<std::vector<std::string>(App&, platform::Rect)> on_select_note_cards_in_rect;
  std::function<void(App&)> on_note_card_hover_reset;
  std::function<void(App&, const std::vector<std::string>&)> on_close_selected_note_cards;
  std::vector<std::string> select_note_cards_in_rect(App& app, platform::Rect box) override {
    return on_select_note_cards_in_rect ? on_select_note_cards_in_rect(app, box) : Notes::select_note_cards_in_rect(app, box);
  }
  void note_card_hover_reset(App& app) override {
    on_note_card_hover_reset ? on_note_card_hover_reset(app) : Notes::note_card_hover_reset(app);
  }
  // The ids arrive by reference, so a callback that records them for later checks must copy the
  // vector.
  void close_selected_note_cards(App& app, const std::vector<std::string>& ids) override {
    on_close_selected_note_cards ? on_close_selected_note_cards(app, ids) : Notes::close_selected_note_cards(app, ids);
  }
};

struct FakeAssistant : Assistant {
  std::function<void(App&, bool)> on_open_chat_window;
  void open_chat_window(App& app, bool over_app) override {
    on_open_chat_window ? on_open_chat_window(app, over_app) : Assistant::open_chat_window(app, over_app);
  }
};

struct FakeScreenCapture : ScreenCapture {
  std::function<Done(App&)> on_start_native_screenshot_service;
  std::function<void()> on_prewarm_screen_capture;
  std::function<void(App&)> on_cancel_native_screenshot;
  Done start_native_screenshot_service(App& app) override {
    return on_start_native_screenshot_service ? on_start_native_screenshot_service(app)
                                              : ScreenCapture::start_native_screenshot_service(app);
  }
  void prewarm_screen_capture() override {
    on_prewarm_screen_capture ? on_prewarm_screen_capture() : ScreenCapture::prewarm_screen_capture();
  }
  void cancel_native_screenshot(App& app) override {
    on_cancel_native_screenshot ? on_cancel_native_screenshot(app) : ScreenCapture::cancel_native_screenshot(app);
  }
};

struct FakeScreenshotTextActions : ScreenshotTextActions {
  std::function<void(ScreenshotTextRequest)> on_run_text_action;
  // The request is moved in both arms, but a conditional evaluates just one of them, so it is
  // moved once. The callback receives it by value and may keep it.
  void run_text_action(ScreenshotTextRequest request) override {
    on_run_text_action ? on_run_text_action(std::move(request))
                       : ScreenshotTextActions::run_text_action(std::move(request));
  }
};

struct FakeTeam : Team {
  // Atomic so that a test can change the handle while another thread reads it. It starts at 0 and
  // the base class is not consulted.
  std::atomic<platform::Hwnd> detail{0};
  platform::Hwnd team_task_detail_hwnd() override { return detail.load(); }
};

// Makes a fake, fills its slot with it and hands it back for the test to script.
template <class Fake>
std::shared_ptr<Fake> fake_slot() {
  auto fake = std::make_shared<Fake>();
  // No slot is named here: the type of the pointer alone selects it, so Fake must be a type that
  // fill_slot accepts.
  fill_slot(fake);
  return fake;
}

}  // namespace norlet::test
