#pragma once
// The real application with its input-hook thread running, and a way to
// wait until what the hooks saw has reached the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "eventually.h"
#include "widget_app.h"
#include "widgets/day_lifecycle.h"

namespace norlet::widgets::testing {

inline constexpr const char* kInstalled = "[marquee] desktop box-select + Win+D restore hooks installed";

inline int errs(Lines& lines, const std::string& part) {
  std::lock_guard lock(lines.mutex);
  return static_cast<int>(std::count_if(lines.err.begin(), lines.err.end(),
                                        [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// The real application: closures on its main thread.
struct HookApp : WidgetApp {
  HookApp() {
    EXPECT_TRUE(norlet::test::eventually([&] { return errs(*lines, kInstalled) == 1; }));
    if (!app().window(kDayLabel)) open_desktop_day(app());
    flush();
    day = app().window(kDayLabel);
    settle();
    lines->clear();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      input.mouse_move(d().cursor_pos());
      flush();
    }
  }
  // Holds the main thread while fn runs, so what the hooks dispatch queues up.
  template <class F> void with_main_held(F fn) {
    std::promise<void> release, held;
    auto done = app().run_on_main([&] {
      held.set_value();
      release.get_future().wait();
    });
    held.get_future().wait();
    fn();
    release.set_value();
    done.wait();
    settle();
  }
  sim::Input input{d()};
  std::shared_ptr<framework::Window> day;
};

}  // namespace norlet::widgets::testing
