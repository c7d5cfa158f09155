#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

#include "fixture.h"

namespace norlet::platform {
namespace {

using testing::DesktopFixture;

TEST(Timers, DeliverOnTheVirtualClock) {
  struct Step {
    std::uint64_t advance;
    int day_ticks, other_ticks;
  };
  // Day timer 41394 at 100 ms, a second timer at 250 ms. A late pump gets one
  // WM_TIMER per timer, never a backlog.
  const Step steps[] = {{99, 0, 0}, {1, 1, 0}, {100, 2, 0}, {50, 2, 1}, {1000, 3, 2}, {100, 4, 2}};
  DesktopFixture f;
  Hwnd h = f.window("w", {0, 0, 10, 10});
  int day = 0, other = 0;
  auto prev = f.d.set_window_proc(h, nullptr);
  f.d.set_window_proc(h, make_wnd_proc([&](Hwnd a, Msg m, WParam w, LParam l) {
    if (m == kWmTimer && w == 41394) return ++day, LResult{0};
    if (m == kWmTimer && w == 7) return ++other, LResult{0};
    return f.d.call_window_proc(prev, a, m, w, l);
  }));
  EXPECT_EQ(f.d.set_timer(h, 41394, 100), 41394u);
  EXPECT_EQ(f.d.set_timer(h, 7, 250), 7u);
  for (const auto& s : steps) {
    f.clock->advance(s.advance);
    f.d.pump();
    EXPECT_EQ(day, s.day_ticks) << "at " << f.clock->now_ms();
    EXPECT_EQ(other, s.other_ticks) << "at " << f.clock->now_ms();
  }
  EXPECT_TRUE(f.d.kill_timer(h, 41394));
  f.clock->advance(500);
  f.d.pump();
  EXPECT_EQ(day, 4);
  EXPECT_FALSE(f.d.has_timer(h, 41394));
  f.d.destroy_window(h);
  EXPECT_FALSE(f.d.has_timer(h, 7)) << "timers end with their window";
}

TEST(Timers, KillWithdrawsAWaitingTick) {
  DesktopFixture f;
  Hwnd h = f.window("w", {0, 0, 10, 10});
  f.d.set_timer(h, 1, 100);
  f.clock->advance(100);
  Message m;
  ASSERT_TRUE(f.d.peek_message(m, false));
  EXPECT_EQ(m.message, kWmTimer);
  f.d.kill_timer(h, 1);
  EXPECT_FALSE(f.d.peek_message(m, false));
}

// A thread with its own loop: its window's timer wakes get_message when the
// virtual clock moves, and a posted quit ends the loop.
TEST(Timers, ThreadLoopWakesOnTheClock) {
  DesktopFixture f;
  std::atomic<int> ticks{0};
  std::atomic<Hwnd> hwnd{0};
  std::thread loop([&] {
    CreateParams p;
    p.class_name = "Loop";
    p.rect = {0, 0, 1, 1};
    Hwnd h = f.d.create_window(p);
    auto prev = f.d.set_window_proc(h, nullptr);
    f.d.set_window_proc(h, make_wnd_proc([&](Hwnd a, Msg m, WParam w, LParam l) {
      if (m == kWmTimer) ++ticks;
      if (m == kWmApp + 1) f.d.post_quit_message(0);
      return f.d.call_window_proc(prev, a, m, w, l);
    }));
    f.d.set_timer(h, 20929, 50);
    hwnd = h;
    Message msg;
    while (f.d.get_message(msg)) f.d.dispatch_message(msg);
  });
  while (!hwnd) std::this_thread::yield();
  for (int i = 0; i < 3; ++i) {
    int before = ticks;
    f.clock->advance(50);
    for (int spin = 0; spin < 2000000 && ticks == before; ++spin) std::this_thread::yield();
  }
  EXPECT_EQ(ticks, 3);
  f.d.post_message(hwnd, kWmApp + 1, 0, 0);
  loop.join();
}

}  // namespace
}  // namespace norlet::platform

namespace norlet::platform {
namespace {

// What an outside event loop needs to drive a thread: a call when work is
// queued and the next timer's due time.
TEST(Timers, OutsideLoopIsToldAndCanSchedule) {
  testing::DesktopFixture f;
  Hwnd h = f.window("w", {0, 0, 10, 10});
  std::vector<std::uint32_t> told;
  f.d.set_queue_listener([&](std::uint32_t t) { told.push_back(t); });
  EXPECT_FALSE(f.d.next_timer_due(current_thread_id()));
  f.d.set_timer(h, 50132, 100);
  EXPECT_EQ(f.d.next_timer_due(current_thread_id()), f.clock->now_ms() + 100);
  f.d.post_message(h, kWmApp + 1, 0, 0);
  EXPECT_EQ(told, (std::vector<std::uint32_t>{current_thread_id(), current_thread_id()}));
  EXPECT_EQ(f.d.pump(), 1);
}

}  // namespace
}  // namespace norlet::platform

namespace norlet::platform {
namespace {

// A watchdog-style thread: 300 ms sleeps on the virtual clock, one tick each,
// ending when its window is gone.
TEST(Timers, PollingLoopRunsOnTheVirtualClock) {
  testing::DesktopFixture f;
  Hwnd h = f.window("w", {0, 0, 10, 10});
  std::atomic<int> ticks{0};
  std::thread watchdog([&] {
    run_polling_loop(*f.clock, 300, [&] {
      if (!f.d.is_window(h)) return false;
      ++ticks;
      return true;
    });
  });
  auto park = [&] {
    for (int spin = 0; spin < 2000000 && f.clock->sleepers() == 0; ++spin) std::this_thread::yield();
  };
  park();
  f.clock->advance(299);
  EXPECT_EQ(ticks, 0);
  for (int i = 1; i <= 3; ++i) {
    f.clock->advance(i == 1 ? 1 : 300);
    for (int spin = 0; spin < 2000000 && ticks < i; ++spin) std::this_thread::yield();
    park();
    EXPECT_EQ(ticks, i);
  }
  f.d.destroy_window(h);
  f.clock->advance(300);
  watchdog.join();
  EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace norlet::platform

namespace norlet::platform {
namespace {

// Two windows' 100 ms timers set at different moments, and a 1 s one, tick on
// the same clock instants: the thread wakes once for all of them. A late pump
// does not shift the ticks after it.
TEST(Timers, TimersSetApartShareTheirWakeUps) {
  DesktopFixture f;
  Hwnd a = f.window("a", {0, 0, 10, 10});
  Hwnd b = f.window("b", {0, 0, 10, 10});
  std::vector<std::pair<std::uint64_t, WParam>> ticks;
  for (Hwnd h : {a, b}) {
    auto prev = f.d.set_window_proc(h, nullptr);
    f.d.set_window_proc(h, make_wnd_proc([&, prev](Hwnd w, Msg m, WParam id, LParam l) {
      if (m == kWmTimer) return ticks.emplace_back(f.clock->now_ms(), id), LResult{0};
      return f.d.call_window_proc(prev, w, m, id, l);
    }));
  }
  f.clock->advance(30);
  f.d.set_timer(a, 1, 100);
  f.clock->advance(45);
  f.d.set_timer(b, 2, 100);
  f.d.set_timer(b, 3, 1000);
  // Every due time is a whole multiple of its period, at least one period on.
  std::set<std::uint64_t> wakes;
  for (int i = 0; i < 40; ++i) {
    auto due = f.d.next_timer_due(current_thread_id());
    ASSERT_TRUE(due);
    wakes.insert(*due);
    // Now and then the pump comes late; the grid stays.
    f.clock->advance(*due - f.clock->now_ms() + (i % 7 == 3 ? 37 : 0));
    f.d.pump();
  }
  for (auto w : wakes) EXPECT_EQ(w % 100, 0u) << w;
  std::map<WParam, std::vector<std::uint64_t>> by_timer;
  for (auto [at, id] : ticks) by_timer[id].push_back(at);
  EXPECT_EQ(by_timer[1].front(), 200u) << "set at 30: first tick after a full period, on the grid";
  EXPECT_EQ(by_timer[2].front(), 200u);
  EXPECT_EQ(by_timer[3].front(), 2000u);
  for (auto [id, at] : by_timer)
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GT(at[i], at[i - 1]) << "one tick per wake, no backlog";
  EXPECT_GE(by_timer[1].size(), 30u);
  EXPECT_EQ(by_timer[1].size(), by_timer[2].size()) << "the two 100 ms timers tick together";
}

}  // namespace
}  // namespace norlet::platform
