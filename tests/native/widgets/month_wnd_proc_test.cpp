// The month widget's window procedure, its timer and its watchdog on the
// desktop model with the simulated shell.
#include <gtest/gtest.h>

#include "fake_neighbours.h"
#include "month_desk.h"
#include "widgets/month_chrome.h"
#include "widgets/month_geometry.h"
#include "widgets/month_watchdog.h"

namespace norlet::widgets::testing {
namespace {

// Sends one message per row and checks two things: the answer, and whether the previous window
// procedure got to see the message. In these rows an embedded month refuses activation and focus
// unless a grant or, for activation, the header grace lets them through.
TEST(MonthWndProc, MessagesAnsweredHereOrPassedOn) {
  struct Row {
    const char* name;
    Msg msg;
    WParam wp;
    bool embedded, grant, grace;
    std::optional<LResult> want;  // none: whatever the previous procedure answers
    bool previous_runs;
  };
  // Only gaining activation or focus is held back. Deactivation and losing the focus go on to the
  // previous procedure even when embedded, so it still learns that they are gone.
  const Row rows[] = {
      {"non-client activation, free", kWmNcActivate, 1, false, false, false, 1, false},
      {"non-client activation, embedded", kWmNcActivate, 0, true, false, false, 1, false},
      {"activation, free", kWmActivate, kWaActive, false, false, false, std::nullopt, true},
      {"activation, embedded", kWmActivate, kWaClickActive, true, false, false, 0, false},
      {"activation, embedded with a grant", kWmActivate, kWaActive, true, true, false, std::nullopt, true},
      {"activation, embedded in the header grace", kWmActivate, kWaActive, true, false, true, std::nullopt, true},
      {"deactivation, embedded", kWmActivate, kWaInactive, true, false, false, std::nullopt, true},
      {"focus, free", kWmSetFocus, 0, false, false, false, std::nullopt, true},
      {"focus, embedded", kWmSetFocus, 0, true, false, false, 0, false},
      {"focus, embedded with a grant", kWmSetFocus, 0, true, true, false, std::nullopt, true},
      {"mouse activation, free", kWmMouseActivate, 0, false, false, false, std::nullopt, true},
      {"mouse activation, embedded", kWmMouseActivate, 0, true, false, false, kMaNoActivate, false},
      {"non-client size, free", kWmNcCalcSize, 0, false, false, false, std::nullopt, true},
      {"non-client size, embedded", kWmNcCalcSize, 0, true, false, false, 0, false},
      {"losing the focus, embedded", kWmKillFocus, 0, true, false, false, std::nullopt, true},
  };
  for (const auto& r : rows) {
    MonthDesk f;
    Hwnd h = f.month();
    f.rt.month_embedded.store(r.embedded);
    f.rt.month_input_active.store(r.grant);
    f.rt.month_header_grace_ticks.store(r.grace ? 5 : 0);
    // Over the header a mouse activation would start the grace period, which is a case of its own
    // further down.
    f.d.set_cursor_pos({900, 500});  // the body, below the header
    // Messages caused by the setup would otherwise count as seen by the previous procedure.
    f.forget_seen();
    LResult got = f.d.send_message(h, r.msg, r.wp, 0);
    // A row without an expected answer checks only that the message was passed on.
    if (r.want) {
      EXPECT_EQ(got, *r.want) << r.name;
    }
    EXPECT_EQ(f.previous_saw(r.msg), r.previous_runs) << r.name;
  }
}

TEST(MonthWndProc, StyleChangesAreSanitised) {
  for (bool embedded : {false, true}) {
    MonthDesk f;
    Hwnd h = f.month();
    f.rt.month_embedded.store(embedded);
    // Asks for a caption and a system menu on top of the present style. The procedure strips them
    // while the change is under way, and the thick frame must survive that.
    f.d.set_style(h, f.d.style(h) | kWsCaption | kWsSysMenu);
    EXPECT_EQ(f.d.style(h) & kMonthForbiddenStyle, 0u) << "caption and menu never take effect";
    EXPECT_TRUE(f.d.style(h) & kWsThickFrame);
    f.d.set_ex_style(h, 0);
    // Compared with the whole mask, since a plain test for non-zero would accept a part of it.
    // Clearing the extended style brings the full set back when embedded, but not when free.
    EXPECT_EQ((f.d.ex_style(h) & kMonthEmbeddedExStyle) == kMonthEmbeddedExStyle, embedded);
  }
}

// The guard holds if the month is resident, topmost or embedded, and falls away once the month
// counts as hidden. Otherwise the application could not hide a resident month itself.
TEST(MonthWndProc, MinimizeAndHideRefusedOnlyWhenGuarded) {
  struct Row {
    const char* name;
    bool resident, topmost, embedded, hidden;
    bool refused;
  };
  const Row rows[] = {
      {"normal", false, false, false, false, false},
      {"resident", true, false, false, false, true},
      {"topmost", false, true, false, false, true},
      {"embedded", false, false, true, false, true},
      {"resident but hidden", true, false, false, true, false},
  };
  for (const auto& r : rows) {
    // Three ways to lose the window, each on a fresh desk, so that a window already minimized by
    // one attempt cannot decide the next.
    for (int attempt = 0; attempt < 3; ++attempt) {
      MonthDesk f;
      Hwnd h = f.month();
      f.rt.month_resident_mode.store(r.resident);
      f.rt.month_topmost_mode.store(r.topmost);
      f.rt.month_embedded.store(r.embedded);
      f.rt.month_hidden.store(r.hidden);
      const char* what = "";
      if (attempt == 0) {
        what = "minimize command";
        f.d.send_message(h, kWmSysCommand, kScMinimize, 0);
      } else if (attempt == 1) {
        what = "minimize that happened anyway";
        // Goes past the system command, so refusing that command alone would not keep the window
        // up.
        f.d.show_window(h, kSwMinimize);
      } else {
        what = "hide";
        f.d.show_window(h, kSwHide);
      }
      // Both halves are needed, because a minimized window still counts as visible on Windows.
      bool kept = f.d.is_visible(h) && !f.d.is_iconic(h);
      EXPECT_EQ(kept, r.refused) << r.name << ": " << what;
    }
  }
}

// The band is 30 pixels times the scale, measured from the top of the client area. The scale comes
// from the window's own dots per inch; without that query it comes from the screen's, which here
// is the primary monitor at 100 %, hence 30 rather than 45 in the last row.
TEST(MonthWndProc, HeaderBandAndItsDpiChain) {
  struct Row {
    const char* name;
    double scale;
    bool dpi_query;
    int band;
  };
  // The month sits on a second monitor; the primary one stays at 100 %.
  const Row rows[] = {
      {"100 %", 1.0, true, 30},
      {"150 %", 1.5, true, 45},
      {"150 % without the per-window query: the screen's dots per inch", 1.5, false, 30},
  };
  for (const auto& r : rows) {
    MonthDesk f;
    f.d.set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true},
                      {{1920, 0, 4800, 1620}, {1920, 0, 4800, 1580}, r.scale, false}});
    Hwnd h = f.month({2000, 100, 3000, 1000});
    f.d.set_dpi_query_supported(r.dpi_query);
    Point top = *f.d.client_to_screen(h, {0, 0});
    // The last row inside, the first row below and the column left of the client area fix the
    // edges. At 150 % the rows 0 to 44 belong to the header and row 45 does not.
    EXPECT_TRUE(point_in_month_header(f.d, h, top.x, top.y + r.band - 1)) << r.name;
    EXPECT_FALSE(point_in_month_header(f.d, h, top.x, top.y + r.band)) << r.name;
    EXPECT_FALSE(point_in_month_header(f.d, h, top.x - 1, top.y)) << r.name;
  }
}

TEST(MonthWndProc, HeaderGraceRunsOutAfterItsTicks) {
  MonthDesk f;
  Hwnd h = f.month();
  f.rt.month_embedded.store(true);
  Point top = *f.d.client_to_screen(h, {0, 0});
  // Five pixels below the client top lies inside the 30 pixel band, so the mouse activation below
  // starts the grace.
  f.d.set_cursor_pos({top.x + 100, top.y + 5});
  // The click itself still does not activate the window. It only sets the counter to 20 ticks,
  // during which activation and focus are let through.
  EXPECT_EQ(f.d.send_message(h, kWmMouseActivate, 0, 0), kMaNoActivate);
  EXPECT_EQ(f.rt.month_header_grace_ticks.load(), 20u);
  EXPECT_EQ(f.lines->count("stage=mouse-noactivate-header-grace"), 1);
  f.d.set_foreground(h);
  f.d.set_focus(h);
  EXPECT_EQ(f.d.focus(), h) << "the page may take the keyboard during the grace";
  // 19 of the 20 ticks leave one, so the focus must still be there.
  f.month_tick(h, 19);
  EXPECT_EQ(f.d.focus(), h);
  EXPECT_EQ(f.lines->count("grace expired"), 0);
  // The twentieth tick brings the counter to zero and takes focus and activation away again.
  f.month_tick(h);
  EXPECT_EQ(f.rt.month_header_grace_ticks.load(), 0u);
  EXPECT_NE(f.d.focus(), h);
  EXPECT_EQ(f.lines->count("[month-header-input-v1] grace expired cleared_focus=true cleared_active=true"), 1);
  // With the counter already at zero a tick must not clear the focus or log again.
  f.month_tick(h, 3);
  EXPECT_EQ(f.lines->count("grace expired"), 1) << "only the tick that ends it";
}

TEST(MonthWndProc, DiagnosticsStopAfter160Lines) {
  MonthDesk f;
  Hwnd h = f.month();
  // 200 messages would give 400 lines at two lines each. The limit of 160 is reached after 80
  // messages, which is why the \"before\" stage is counted 80 times.
  for (int i = 0; i < 200; ++i) f.d.send_message(h, kWmNcActivate, 0, 0);
  EXPECT_EQ(f.lines->count("[month-chrome-v3] pid="), 160);
  EXPECT_EQ(f.lines->count("stage=before msg=WM_NCACTIVATE(0x0086)"), 80) << "two lines per message";
}

TEST(MonthTick, ShowDesktopInNormalAndProtectedModes) {
  struct Row {
    const char* name;
    bool resident, embedded;
    bool back;
  };
  const Row rows[] = {
      {"normal: the month goes with the desktop", false, false, false},
      {"resident: back above the desktop within a tick", true, false, true},
      {"embedded: back above the desktop within a tick", false, true, true},
  };
  for (const auto& r : rows) {
    // The timer tick and the watchdog must each bring the month back without help from the other,
    // so either one is enough when the other does not run.
    for (bool by_watchdog : {false, true}) {
      MonthDesk f;
      Hwnd h = f.month();
      Hwnd editor = f.app();
      f.rt.month_resident_mode.store(r.resident);
      f.rt.month_embedded.store(r.embedded);
      f.shell->show_desktop();
      if (by_watchdog) {
        // The watchdog also gets the month's window procedure, which its status line reports on as
        // wndproc_ours.
        MonthPollWatchdog watchdog(f.rt, h, f.rt.month_proc);
        EXPECT_TRUE(watchdog.tick());
      } else {
        f.month_tick(h);
      }
      std::string how = by_watchdog ? " (watchdog)" : " (tick)";
      // Being visible is not enough, because a window below the desktop host is visible too but
      // covered by it.
      bool back = f.d.is_visible(h) && f.above(h, f.desktop_host());
      EXPECT_EQ(back, r.back) << r.name << how;
      EXPECT_NE(f.d.foreground(), h) << r.name << how << ": never activated";
      // The flag records that a protected month met the show-desktop state. In the normal mode
      // nothing is recorded, as the month is left alone.
      EXPECT_EQ(f.rt.month_had_show_desktop.load(), r.back) << r.name << how;
      (void)editor;
    }
  }
}

// Where several neighbours overlap the month, one of them is chosen as the lock target: the
// workbench before the detail, the detail before the day. The lock puts the month directly below
// it in the window order.
TEST(MonthTick, OverlapLockPrefersWorkbenchThenDetailThenDay) {
  struct Row {
    const char* name;
    bool bench, detail, day, day_hidden;
    const char* target;  // nullptr: no lock
  };
  const Row rows[] = {
      {"workbench and day", true, false, true, false, "habit-workbench"},
      {"detail and day", false, true, true, false, "task-detail"},
      {"day alone", false, false, true, false, "day"},
      {"a day closed by the user never counts", false, false, true, true, nullptr},
  };
  const Rect over{1200, 100, 1700, 600};  // meets the month's right part
  for (const auto& r : rows) {
    MonthDesk f;
    NeighbourReset reset;
    auto team = test::fake_slot<test::FakeTeam>();
    // A neighbour missing from the row has the handle 0, which is stored like any other and stands
    // for no window.
    Hwnd bench = r.bench ? f.own_window(over, kWsExToolWindow, "bench") : 0;
    Hwnd detail = r.detail ? f.own_window(over, kWsExToolWindow, "detail") : 0;
    Hwnd day = r.day ? f.day(over) : 0;
    f.rt.habit_workbench_hwnd.store(bench);
    team->detail.store(detail);
    f.rt.day_user_hidden.store(r.day_hidden);
    Hwnd h = f.month();  // the newest window: on top of them all
    bool locked = lock_month_below_foreground_widget(f.rt, h);
    EXPECT_EQ(locked, r.target != nullptr) << r.name;
    // Without a target no overlap has begun, so there is no start or end to look for.
    if (!r.target) continue;
    Hwnd target = std::string(r.target) == "day" ? day : std::string(r.target) == "task-detail" ? detail : bench;
    // next_window() gives the window below, so this proves that nothing stands between the target
    // and the month.
    EXPECT_EQ(f.d.next_window(target), h) << r.name << ": directly below its target";
    EXPECT_EQ(f.lines->count(std::string("[widget-z] overlap -> month locked below ") + r.target), 1) << r.name;
    // The overlap goes on, so the second call keeps the lock without logging its start again.
    lock_month_below_foreground_widget(f.rt, h);
    EXPECT_EQ(f.lines->count("[widget-z] overlap -> month locked"), 1) << r.name << ": the start once";
    // Hiding the neighbours ends the overlap. The next call finds no target, answers false and
    // logs the end.
    for (Hwnd c : {bench, detail, day})
      if (c) f.d.show_window(c, kSwHide);
    EXPECT_FALSE(lock_month_below_foreground_widget(f.rt, h));
    EXPECT_EQ(f.lines->count("[widget-z] month/foreground-widget overlap ended"), 1) << r.name;
  }
}

TEST(MonthWatchdog, EndsWithTheWindow) {
  MonthDesk f;
  Hwnd h = f.month();
  MonthPollWatchdog watchdog(f.rt, h, f.rt.month_proc);
  EXPECT_TRUE(watchdog.tick());
  // The second tick sees the same status as the first and adds no line.
  EXPECT_TRUE(watchdog.tick());
  EXPECT_EQ(f.lines->count("[month-poll] vis=1 cloaked=false iconic=0 user_hidden=false wndproc_ours=true"), 1)
      << "the status only when it changes";
  f.d.destroy_window(h);
  // False tells the caller to stop ticking. The same tick marks the month as hidden, so the flag
  // does not go on claiming a window that has been destroyed.
  EXPECT_FALSE(watchdog.tick());
  EXPECT_TRUE(f.rt.month_hidden.load());
  EXPECT_EQ(f.lines->count("[month-poll] window destroyed; watchdog exiting"), 1);
}

}  // namespace
}  // namespace norlet::widgets::testing
