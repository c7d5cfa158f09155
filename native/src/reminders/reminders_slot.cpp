#include "reminders/reminders_slot.h"

#include "reminders/outside_click_watcher.h"

namespace norlet::reminders {
namespace {

struct Popups : Reminders {
  void watch_notify_center_outside_click(framework::App& app, platform::Hwnd day_widget) override {
    reminders::watch_notify_center_outside_click(app, day_widget);
  }
};

}  // namespace

std::shared_ptr<Reminders> make_reminders() { return std::make_shared<Popups>(); }

}  // namespace norlet::reminders
