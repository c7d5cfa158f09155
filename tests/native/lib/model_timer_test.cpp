// The main loop wakes for the desktop model's timers on the real clock, as the
// widgets' 100 ms timers need it to.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/desktop.h"
#include "platform/win_constants.h"
#include "eventually.h"
#include "test_app.h"

namespace norlet {
namespace {

using namespace platform;

TEST(ModelTimers, KeepFiringOnTheRealClockAsTheNextDueTimerMoves) {
  test::RunningApp run;
  auto& app = run.app();
  auto& d = app.desktop();
  std::atomic<int> fired[4] = {};
  Hwnd w = app.run_on_main([&] {
                d.register_class({"ModelTimerProbe", make_wnd_proc([&](Hwnd h, Msg m, WParam id, LParam l) -> LResult {
                                    if (m != kWmTimer) return d.def_window_proc(h, m, id, l);
                                    if (id < 4) ++fired[id];
                                    return 0;
                                  })});
                CreateParams params;
                params.class_name = "ModelTimerProbe";
                Hwnd h = d.create_window(params);
                d.set_timer(h, 1, 20);
                d.set_timer(h, 2, 50);
                return h;
              }).get();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(test::eventually([&] { return fired[1] >= 5 && fired[2] >= 2; }));

  // The earlier timer gone while its wakeup is set: the later one still comes.
  app.run_on_main([&] { d.kill_timer(w, 1); }).get();
  int later = fired[2];
  ASSERT_TRUE(test::eventually([&] { return fired[2] >= later + 3; }));

  // A shorter one set while the longer one's wakeup waits fires first, and often.
  app.run_on_main([&] { d.set_timer(w, 3, 10); }).get();
  ASSERT_TRUE(test::eventually([&] { return fired[3] >= 10; }));

  // Every timer gone, and then one again: the loop wakes for it.
  app.run_on_main([&] {
       d.kill_timer(w, 2);
       d.kill_timer(w, 3);
     }).get();
  int before = fired[1];
  app.run_on_main([&] { d.set_timer(w, 1, 15); }).get();
  EXPECT_TRUE(test::eventually([&] { return fired[1] >= before + 3; }));
}

}  // namespace
}  // namespace norlet
