#pragma once
// While the day widget's notify centre or a team-task overlay is open, a
// thread polls the mouse buttons and reports a press outside the day widget
// window, which never takes the focus and so cannot see the click itself.
#include <atomic>
#include <cstdint>

#include "framework/app.h"

namespace norlet::reminders {

inline constexpr std::uint64_t kOutsideClickPollMs = 45;

class OutsideClickWatcher {
 public:
  // `active` is the watch flag; `generation` counts activations, and a watcher
  // whose activation is no longer the latest ends.
  OutsideClickWatcher(framework::App& app, platform::Hwnd day_widget, std::atomic<bool>& active,
                      const std::atomic<std::uint64_t>& generation, std::uint64_t mine)
      : app_(app), day_(day_widget), active_(active), generation_(generation), mine_(mine) {}

  // One poll; false when the watcher ends (flag off, stale, or it reported a press).
  bool tick();

 private:
  bool outside_now() const;

  framework::App& app_;
  platform::Hwnd day_;
  std::atomic<bool>& active_;
  const std::atomic<std::uint64_t>& generation_;
  std::uint64_t mine_;
  bool previous_ = false;
};

// The thread body: one watcher for the latest activation, polling every 45 ms.
void watch_notify_center_outside_click(framework::App& app, platform::Hwnd day_widget);

}  // namespace norlet::reminders
