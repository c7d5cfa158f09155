// The widgets' input-hook thread on the desktop model, driven by simulated
// input: hook installation, the Win+D machine, window-event scheduling, and
// in the real application the click summon and yield and the restore.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "eventually.h"
#include "hook_app.h"
#include "widgets/day_lifecycle.h"
#include "widgets/input_hooks.h"
#include "widgets/promotion.h"
#include "widgets/window_styles.h"

namespace norlet::widgets::testing {
namespace {

// The hook thread of a bare desktop (no application), ended by WM_QUIT.
struct HookDesk : DeskFixture {
  HookDesk() {
    thread = std::thread([this] {
      tid.store(current_thread_id());
      widget_hook_thread(rt);
      ended.store(true);
    });
    EXPECT_TRUE(norlet::test::eventually([&] { return ended.load() || errs(*lines, kInstalled) > 0; }));
  }
  ~HookDesk() {
    if (!ended.load()) d.post_thread_message(tid.load(), kWmQuit, 0, 0);
    thread.join();
  }
  // Everything queued for the hook thread so far has run once an input
  // event, queued behind it, came back.
  void settle() { input.mouse_move(d.cursor_pos()); }
  void win_d() { input.chord({kVkLWin}, 'D'); }
  std::atomic<std::uint32_t> tid{0};
  std::atomic<bool> ended{false};
  std::thread thread;
};

TEST(HookThread, InstallFailuresAreReported) {
  struct Row {
    int fail;
    bool installed;
    const char* line;
  };
  const Row rows[] = {
      {kWhMouseLl, false, "[marquee] mouse hook install failed"},
      {kWhKeyboardLl, true, "[marquee] keyboard hook install failed"},
      {static_cast<int>(kEventObjectReorder), true,
       "[marquee] Win+D/z-order event hook install incomplete foreground=true minimize_end=true reorder=false "
       "object_lifecycle=true"},
  };
  for (const auto& r : rows) {
    DeskFixture f;
    f.d.fail_hook_installs(r.fail, true);
    std::atomic<std::uint32_t> tid{0};
    std::thread t([&] {
      tid.store(current_thread_id());
      widget_hook_thread(f.rt);
    });
    EXPECT_TRUE(norlet::test::eventually([&] { return errs(*f.lines, r.line) == 1; })) << r.line;
    if (r.installed) {
      EXPECT_TRUE(norlet::test::eventually([&] { return errs(*f.lines, kInstalled) == 1; }));
      f.d.post_thread_message(tid.load(), kWmQuit, 0, 0);
    }
    t.join();
    EXPECT_EQ(errs(*f.lines, kInstalled), r.installed ? 1 : 0) << r.line;
    Hwnd app = f.app();
    EXPECT_TRUE(f.input.click({300, 300})) << "no hook is left behind";
    EXPECT_EQ(f.d.foreground(), app);
  }
}

TEST(HookThread, WinDMachine) {
  HookDesk f;
  Hwnd day = f.day();
  Hwnd editor = f.app({100, 100, 900, 700});
  auto& rt = f.rt;
  auto state = [&] {
    return std::string(rt.win_d_first_press.load() ? "armed" : rt.win_d_wait_restore.load() ? "waiting" : "idle");
  };
  f.win_d();  // not promoted: stays idle
  EXPECT_EQ(state(), "idle");
  f.win_d();  // the shell's second press gives the windows back
  ASSERT_EQ(f.d.foreground(), editor);
  rt.day_elevated.store(true);
  f.input.key_down(kVkLWin);
  f.input.key_down('D');
  f.input.key_down('D');  // auto-repeat
  EXPECT_EQ(state(), "armed");
  f.input.key_up('D');
  f.input.key_up(kVkLWin);
  EXPECT_EQ(f.lines->count("first press -> allow hide and arm z-order restore"), 1) << "a held key is one press";
  f.win_d();  // the desktop is in front now
  EXPECT_EQ(state(), "waiting");
  EXPECT_EQ(f.lines->count("second press -> wait for restored application foreground"), 1);
  f.settle();
  EXPECT_GE(f.lines->count("[win-d-app-state] terminal restore event="), 1) << "the shell's restore is heard";
  EXPECT_FALSE(rt.win_d_terminal_seen.load()) << "without an application nothing is dispatched";
  f.input.click({1, 1});
  EXPECT_EQ(state(), "idle") << "a click ends the episode";
  rt.win_d_wait_restore.store(true);
  f.input.press('A');
  EXPECT_EQ(state(), "idle") << "another key ends it too";
  (void)day;
}

TEST(HookThread, WindowEventsWhileWaiting) {
  HookDesk f;
  Hwnd day = f.day();
  Hwnd back = f.app({0, 0, 200, 200});
  Hwnd front = f.app({300, 300, 500, 500});
  ASSERT_EQ(f.d.foreground(), front);
  f.settle();
  f.rt.win_d_wait_restore.store(true);
  f.d.notify_win_event(kEventSystemMinimizeEnd, back);
  f.d.notify_win_event(kEventSystemForeground, day);
  f.settle();
  EXPECT_EQ(f.lines->count("terminal restore event"), 0) << "another window's minimize-end, the widget's own event";
  f.d.notify_win_event(kEventSystemMinimizeEnd, front);
  f.d.notify_win_event(kEventObjectShow, back);
  f.settle();
  EXPECT_EQ(f.lines->count("terminal restore event=minimize-end hwnd=" + std::to_string(front)), 1);
  EXPECT_EQ(f.lines->count("terminal restore event=reorder hwnd=" + std::to_string(back)), 1);
}

TEST(HookClicks, TwoQuickClicksOnAnOverlappingAppGiveOneYield) {
  HookApp w;
  Hwnd editor = w.shell->open_app({"editor", "Notepad", {1200, 100, 1700, 700}});
  w.on_main([&] { elevate_widget(w.app(), kDayLabel); });
  w.settle();
  w.with_main_held([&] {
    w.input.click({1300, 400});  // the editor, where the day widget lies beneath it
    w.input.click({1300, 400});
  });
  EXPECT_EQ(w.lines->count("[widget-click-yield] clicked app=" + std::to_string(editor)), 1);
  EXPECT_EQ(read_widget_z_state(w.rt(), kDayLabel).state, ZState::YieldedBehind);
  EXPECT_TRUE(w.rt().day_elevated.load()) << "it stays promoted while it yields";
  auto z = w.d().z_order();
  EXPECT_LT(std::find(z.begin(), z.end(), editor), std::find(z.begin(), z.end(), w.day->hwnd()));
}

TEST(HookClicks, AnExposedDayHitUnderAnApplicationPromotes) {
  struct Row {
    const char* name;
    bool dialog;
    bool promoted;
  };
  for (const Row& r : {Row{"application", false, true}, Row{"dialog box", true, false}}) {
    HookApp w;
    Rect over{1000, 100, 1600, 700};  // covers the day widget's left part
    Hwnd front = r.dialog ? w.shell->open_dialog(0, over, "Open", 7777) : w.shell->open_app({"e", "Notepad", over});
    w.settle();
    ASSERT_EQ(w.d().foreground(), front);
    w.input.click({1800, 500});  // the exposed part
    w.settle();
    EXPECT_EQ(w.rt().day_elevated.load(), r.promoted) << r.name;
    EXPECT_EQ(w.lines->count("[widget-click] exposed desktop-day hit while foreground app is above"), r.promoted ? 1 : 0)
        << r.name;
    EXPECT_FALSE(w.rt().widget_click_summon_latch.load());
  }
}

TEST(HookClicks, WinDTwiceWhilePromotedRepromotesInFrontOfTheRestoredApp) {
  HookApp w;
  Hwnd editor = w.shell->open_app({"editor", "Notepad", {1000, 100, 1700, 900}});
  w.on_main([&] { elevate_widget(w.app(), kDayLabel); });
  w.d().set_foreground(editor);  // the user went back to the editor
  w.settle();
  w.input.chord({kVkLWin}, 'D');
  w.settle();
  w.input.chord({kVkLWin}, 'D');
  w.settle();
  ASSERT_EQ(w.d().foreground(), editor);
  // Every terminal event of the same application re-applies it.
  EXPECT_GE(w.lines->count("application restore transaction -> reapply elevated z-order"), 1);
  EXPECT_EQ(w.rt().win_d_restore_target.load(), editor);
  auto z = w.d().z_order();
  EXPECT_LT(std::find(z.begin(), z.end(), w.day->hwnd()), std::find(z.begin(), z.end(), editor));
  EXPECT_TRUE(w.rt().win_d_wait_restore.load());
  w.input.click({5, 5});
  EXPECT_FALSE(w.rt().win_d_wait_restore.load()) << "a click ends the episode";
}

TEST(HookEvents, OwnWidgetEventsNeverReconcile) {
  HookApp w;
  w.d().notify_win_event(kEventSystemForeground, w.day->hwnd());
  w.d().notify_win_event(kEventObjectReorder, w.day->hwnd());
  w.settle();
  EXPECT_EQ(w.lines->count("[widget-z-reconcile] reason="), 0);
  w.shell->open_app({});
  w.settle();
  // Its show and its foreground change: whichever comes first is scheduled,
  // the other is dropped while that one is pending.
  EXPECT_GE(w.lines->count("[widget-z-reconcile] reason="), 1);
  EXPECT_FALSE(w.rt().reconcile_pending.load());
}

}  // namespace
}  // namespace norlet::widgets::testing
