/*
 * Checks the simulated Windows shell that other tests lean on: show-desktop, the icon list view,
 * system and foreign windows, the desktop's place in the z-order and the foreground lock. Each
 * test builds a desktop fixture, puts a sim::DesktopWindows shell on it, opens windows through
 * either of them and then reads the z-order, the foreground and the styles back from the fixture's
 * desktop. The order in which windows are opened matters, since it decides which one is in front
 * at the start. Events and posted messages arrive only after a pump, so the tests pump before they
 * look at them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "platform/sim/input.h"
#include "platform/sim/desktop_windows.h"

namespace norlet::platform {
namespace {

using testing::DesktopFixture;
// With these flags a set_window_pos call changes only the z-order, so the zeros passed for
// position and size are ignored.
constexpr std::uint32_t kQuiet = kSwpNoMove | kSwpNoSize | kSwpNoActivate;

// Index 0 is the topmost window, so a smaller index means higher up. A handle that is not in the
// list gives the list's size and so compares as lower than everything.
int z_index(Desktop& d, Hwnd h) {
  auto z = d.z_order();
  return static_cast<int>(std::find(z.begin(), z.end(), h) - z.begin());
}

// Win+D on a desktop with two applications and one of our tool windows (a
// widget), with and without a subclass that strips the hide.
TEST(DesktopWindows, ShowDesktopFirstAndSecondPress) {
  struct Case {
    const char* name;
    bool protect_widget;
    bool widget_visible_after_first;
  };
  const Case cases[] = {{"unprotected widget is hidden", false, false},
                        {"protected widget stays, below the desktop host", true, true}};
  for (const auto& c : cases) {
    DesktopFixture f;
    sim::DesktopWindows shell(f.d);
    sim::Input input(f.d);
    Hwnd editor = shell.open_app({"editor", "Notepad", {100, 100, 700, 500}});
    Hwnd browser = shell.open_app({"browser", "Chrome_WidgetWin_1", {0, 0, 1920, 1040}, sim::AppKind::Maximized});
    CreateParams p;
    p.class_name = "Chrome_WidgetWin_0";
    p.style = kWsPopup | kWsVisible;
    p.ex_style = kWsExToolWindow | kWsExNoActivate;
    p.rect = {1400, 20, 1868, 720};
    Hwnd widget = f.d.create_window(p);
    // The widget ends up directly above Progman: it is first sent to the bottom, then placed
    // behind Progman, and finally Progman itself is sent to the bottom beneath it.
    f.d.set_window_pos(widget, kHwndBottom, 0, 0, 0, 0, kQuiet);
    f.d.set_window_pos(widget, shell.progman(), 0, 0, 0, 0, kQuiet);
    f.d.set_window_pos(shell.progman(), kHwndBottom, 0, 0, 0, 0, kQuiet);
    if (c.protect_widget) {
      // The wrapper has to hold the previous procedure before it is created, so the first call
      // only fetches that procedure and the second installs the wrapper.
      auto prev = f.d.set_window_proc(widget, nullptr);
      f.d.set_window_proc(widget, make_wnd_proc([&f, prev](Hwnd h, Msg m, WParam w, LParam l) {
        // WM_WINDOWPOSCHANGING arrives before the change is applied, and its record may be edited.
        // The mask takes out the hide bit and the two lowest bits, then the two lowest are set
        // again, so flags of 0x97 become 0x17. Requests that do not hide the widget pass
        // untouched.
        if (m == kWmWindowPosChanging && (record_of<WindowPos>(l)->flags & kSwpHideWindow))
          record_of<WindowPos>(l)->flags = (record_of<WindowPos>(l)->flags & ~0x83u) | 0x03u;
        // The previous procedure runs after the edit, so it sees the flags without the hide.
        return f.d.call_window_proc(prev, h, m, w, l);
      }));
    }
    f.d.set_foreground(browser);
    // Taken once the browser is in front, because the second press must bring back exactly this
    // order.
    auto before = f.d.z_order();
    std::vector<std::pair<std::uint32_t, Hwnd>> events;
    // The hook covers a whole range of event ids, so the callback keeps just the two kinds that
    // are compared below.
    f.d.set_win_event_hook(kEventSystemForeground, kEventSystemMinimizeEnd, [&](HWinEventHook, std::uint32_t e, Hwnd h,
                                                                             auto...) {
      if (e == kEventSystemForeground || e == kEventSystemMinimizeEnd) events.emplace_back(e, h);
    });
    // Events from the setup are delivered and thrown away, which leaves only those caused by the
    // key presses.
    f.d.pump();
    events.clear();

    ASSERT_TRUE(input.chord({kVkLWin}, 'D')) << c.name;
    f.d.pump();
    EXPECT_TRUE(shell.desktop_shown());
    EXPECT_TRUE(f.d.is_iconic(editor)) << c.name;
    EXPECT_TRUE(f.d.is_iconic(browser)) << c.name;
    EXPECT_EQ(f.d.is_visible(widget), c.widget_visible_after_first) << c.name;
    EXPECT_EQ(f.d.foreground(), shell.progman()) << c.name;
    // This holds in both cases: the unprotected widget is hidden, while the protected one is still
    // visible but lies under the raised host.
    EXPECT_LT(z_index(f.d, shell.progman()), z_index(f.d, widget)) << "the desktop host is above the widget";
    EXPECT_EQ(events, (std::vector<std::pair<std::uint32_t, Hwnd>>{{kEventSystemForeground, shell.progman()}}));
    events.clear();

    ASSERT_TRUE(input.chord({kVkLWin}, 'D'));
    f.d.pump();
    EXPECT_FALSE(shell.desktop_shown());
    EXPECT_FALSE(f.d.is_iconic(editor));
    EXPECT_TRUE(f.d.is_zoomed(browser)) << "a maximized window comes back maximized";
    EXPECT_TRUE(f.d.is_visible(widget));
    EXPECT_EQ(f.d.foreground(), browser);
    EXPECT_EQ(f.d.z_order(), before) << c.name;
    // The two restore events may come in either order, so they are sorted before comparing. The
    // sort stops short of the last element, which keeps the check that the foreground event comes
    // after both.
    std::vector<std::pair<std::uint32_t, Hwnd>> want{
        {kEventSystemMinimizeEnd, browser}, {kEventSystemMinimizeEnd, editor}, {kEventSystemForeground, browser}};
    std::sort(want.begin(), want.end() - 1);
    auto got = events;
    // The size guard keeps end() - 1 valid when no events came; a wrong count then fails in the
    // comparison instead.
    if (got.size() == 3) std::sort(got.begin(), got.end() - 1);
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(DesktopWindows, ActivatingAnApplicationEndsTheShownDesktop) {
  DesktopFixture f;
  sim::DesktopWindows shell(f.d);
  Hwnd editor = shell.open_app({"editor"});
  shell.show_desktop();
  ASSERT_TRUE(f.d.is_iconic(editor));
  // Opening an application ends the shown state, so the next call minimizes windows again instead
  // of restoring the editor.
  Hwnd other = shell.open_app({"other"});
  EXPECT_EQ(f.d.foreground(), other);
  shell.show_desktop();  // a first press again
  EXPECT_TRUE(f.d.is_iconic(other));
  EXPECT_EQ(f.d.foreground(), shell.progman());
}

// Reads the icon rectangles the way another process must: a buffer in the
// shell's process, LVM_GETITEMRECT into it, read back, map to the screen.
TEST(DesktopWindows, IconRectanglesThroughTheListView) {
  DesktopFixture f;
  // The second monitor lies to the left of the primary one, so screen coordinates start at -1280
  // while the list view's own coordinates start at 0.
  f.d.set_monitors({{{-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, 1.0, false},
                    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true}});
  sim::DesktopWindows shell(f.d);
  shell.add_icon("Recycle Bin", {10, 2, 86, 72});
  shell.add_icon("Report.docx", {1290, 2, 1366, 72});

  Hwnd progman = f.d.find_window(kClassProgman);
  Hwnd lv = f.d.find_window_ex(f.d.find_window_ex(progman, 0, kClassDefView), 0, kClassListView);
  ASSERT_EQ(lv, shell.list_view());
  auto [tid, pid] = f.d.window_thread_process_id(lv);
  EXPECT_EQ(tid, shell.thread_id());
  // The list view must belong to another process, or the remote buffer below would prove nothing.
  ASSERT_NE(pid, f.d.own_process_id());
  auto proc = f.d.open_process(kProcessVmOperation | kProcessVmRead | kProcessVmWrite, pid);
  ASSERT_NE(proc, 0u);
  // Room for the one Rect that each pass of the loop writes and reads back.
  auto remote = f.d.virtual_alloc(proc, 16, kMemCommit | kMemReserve, kPageReadWrite);
  ASSERT_NE(remote, 0u);
  auto count = f.d.send_message(lv, kLvmGetItemCount, 0, 0);
  ASSERT_EQ(count, 2);
  std::vector<Rect> screen;
  for (LResult i = 0; i < count; ++i) {
    // On the way in, the left field says which rectangle is wanted; the answer overwrites it, so
    // the request has to be written afresh for each icon.
    Rect r{kLvirBounds, 0, 0, 0};
    ASSERT_TRUE(f.d.write_process_memory(proc, remote, &r, sizeof r));
    ASSERT_EQ(f.d.send_message(lv, kLvmGetItemRect, static_cast<WParam>(i), static_cast<LParam>(remote)), 1);
    ASSERT_TRUE(f.d.read_process_memory(proc, remote, &r, sizeof r));
    // Mapping adds the list view's screen origin: a left edge of 1290 becomes 1290 - 1280 = 10,
    // and one of 10 becomes -1270.
    auto tl = f.d.map_window_points(lv, 0, {r.left, r.top});
    auto br = f.d.map_window_points(lv, 0, {r.right, r.bottom});
    screen.push_back({tl->x, tl->y, br->x, br->y});
  }
  EXPECT_EQ(screen, (std::vector<Rect>{{-1270, 2, -1194, 72}, {10, 2, 86, 72}}));
  // A pointer into our own memory means nothing in the shell's process.
  Rect local{};
  EXPECT_EQ(f.d.send_message(lv, kLvmGetItemRect, 0, lparam_of(&local)), 0);
  // The horizontal spacing is in the low word and the vertical spacing in the high word.
  EXPECT_EQ(f.d.send_message(lv, kLvmGetItemSpacing, 0, 0), make_lparam(76, 104));
  // The buffer is freed while the process handle is still open, since the free needs that handle.
  // The two counts then show that nothing was left behind.
  EXPECT_TRUE(f.d.virtual_free(proc, remote));
  EXPECT_TRUE(f.d.close_handle(proc));
  EXPECT_EQ(f.d.allocations(pid), 0u);
  EXPECT_EQ(f.d.open_process_handles(), 0u);
}

TEST(DesktopWindows, IconViewUnderWorkerWAndForwardedDoubleClick) {
  DesktopFixture f;
  sim::DesktopWindows shell(f.d);
  Hwnd worker = shell.host_icons_in_worker_w();
  EXPECT_EQ(f.d.find_window_ex(f.d.find_window(kClassProgman), 0, kClassDefView), 0u) << "the Progman chain breaks";
  Hwnd found = 0;
  // Passing the last WorkerW as the starting point moves the search on to the next one. Those
  // without an icon view are skipped, and the loop ends at the first list view or when no WorkerW
  // is left.
  for (Hwnd w = f.d.find_window_ex(0, 0, kClassWorkerW); w && !found; w = f.d.find_window_ex(0, w, kClassWorkerW)) {
    if (Hwnd dv = f.d.find_window_ex(w, 0, kClassDefView)) found = f.d.find_window_ex(dv, 0, kClassListView);
  }
  EXPECT_EQ(found, shell.list_view());
  EXPECT_EQ(f.d.ancestor(found, kGaRoot), worker);
  auto z = f.d.z_order();
  EXPECT_EQ(z.back(), shell.progman());
  EXPECT_EQ(z[z.size() - 3], worker) << "icons above the wallpaper WorkerW above Progman";

  // Forwarding a double-click: the four posts reach the icon view in order.
  LParam at = make_lparam(40, 30);
  // A double-click replaces the second button-down with its own message, so each press is still
  // paired with a release. The releases carry 0 because no button is held any more.
  for (auto [m, w] : {std::pair{kWmLButtonDown, kMkLButton}, {kWmLButtonUp, WParam{0}}, {kWmLButtonDblClk, kMkLButton},
                      {kWmLButtonUp, WParam{0}}}) {
    ASSERT_TRUE(f.d.post_message(found, m, w, at));
  }
  EXPECT_TRUE(shell.list_view_messages().empty()) << "posted messages wait for the shell's thread";
  shell.pump();
  std::vector<Msg> got;
  for (auto& m : shell.list_view_messages()) {
    got.push_back(m.message);
    EXPECT_EQ(m.lparam, at);
  }
  EXPECT_EQ(got, (std::vector<Msg>{kWmLButtonDown, kWmLButtonUp, kWmLButtonDblClk, kWmLButtonUp}));
}

TEST(DesktopWindows, SystemWindowsAndForeignApplications) {
  DesktopFixture f;
  sim::DesktopWindows shell(f.d);
  Hwnd app = shell.open_app({"app"});
  Hwnd tool = shell.open_app({"palette", "Palette", {0, 0, 50, 50}, sim::AppKind::Tool, 0, false});
  Hwnd top = shell.open_app({"pinned", "Pinned", {0, 0, 50, 50}, sim::AppKind::Topmost, 0, false});
  EXPECT_NE(f.d.window_thread_process_id(app).second, f.d.window_thread_process_id(tool).second);
  EXPECT_TRUE(f.d.ex_style(tool) & kWsExToolWindow);
  EXPECT_TRUE(f.d.ex_style(top) & kWsExTopmost);
  // The palette and the pinned window were both opened with false as their last field, and neither
  // took the foreground from the first application.
  EXPECT_EQ(f.d.foreground(), app);

  Hwnd ime = shell.open_ime_window({10, 10, 200, 40});
  EXPECT_EQ(f.d.foreground(), app) << "a candidate window does not take the foreground by itself";
  EXPECT_TRUE(f.d.ex_style(ime) & kWsExNoActivate);

  Hwnd dialog = shell.open_dialog(app, {200, 200, 600, 500}, "Open");
  EXPECT_EQ(f.d.class_name(dialog), kClassDialog);
  // The root owner is found by following owners, so it leads from the dialog back to its
  // application.
  EXPECT_EQ(f.d.ancestor(dialog, kGaRootOwner), app);
  EXPECT_EQ(f.d.window_thread_process_id(dialog).second, f.d.window_thread_process_id(app).second);
  EXPECT_EQ(f.d.foreground(), dialog);

  Hwnd overflow = shell.open_tray_overflow({1500, 800, 1700, 1040});
  EXPECT_EQ(f.d.class_name(f.d.foreground()), kClassTrayOverflowXaml);
  EXPECT_EQ(f.d.foreground(), overflow);
  shell.click_taskbar();
  EXPECT_EQ(f.d.class_name(f.d.foreground()), kClassTray);
  EXPECT_EQ(f.d.window_rect(shell.taskbar()), (Rect{0, 1040, 1920, 1080}));
}

// The desktop keeps to the bottom: a window sent to the bottom lands just
// above it, and a click on the desktop activates it without lifting it over
// the applications. Only show-desktop lifts the icon host.
TEST(Shell, TheDesktopStaysAtTheBottom) {
  // Runs once with the icons in Progman and once with them in a WorkerW, since the desktop host
  // differs between the two.
  for (bool worker_w : {false, true}) {
    DesktopFixture f;
    sim::DesktopWindows shell(f.d);
    sim::Input input(f.d);
    if (worker_w) shell.host_icons_in_worker_w();
    Hwnd editor = shell.open_app({"editor", "Notepad", {100, 100, 700, 500}});
    Hwnd widget = f.window("widget", {1400, 20, 1868, 720}, kWsExToolWindow | kWsExNoActivate);
    f.d.set_window_pos(widget, kHwndBottom, 0, 0, 0, 0, kQuiet);
    auto z = f.d.z_order();
    EXPECT_EQ(z.back(), shell.progman()) << worker_w;
    EXPECT_LT(z_index(f.d, widget), z_index(f.d, shell.desktop_host())) << "desk level is above the desktop";

    // The point lies right of the editor, which ends at 700, and left of the widget, which starts
    // at 1400, so the click lands on the desktop.
    ASSERT_TRUE(input.click({1000, 900}));
    EXPECT_EQ(f.d.foreground(), shell.desktop_host());
    EXPECT_LT(z_index(f.d, editor), z_index(f.d, shell.desktop_host())) << "the click lifts nothing";
    EXPECT_LT(z_index(f.d, widget), z_index(f.d, shell.desktop_host()));

    shell.show_desktop();
    EXPECT_LT(z_index(f.d, shell.desktop_host()), z_index(f.d, widget)) << "show-desktop lifts the host";
    // The second call undoes the first, and the host has to sink below the widget again.
    shell.show_desktop();
    EXPECT_EQ(f.d.z_order().back(), shell.progman());
    EXPECT_LT(z_index(f.d, widget), z_index(f.d, shell.desktop_host()));
  }
}

}  // namespace
}  // namespace norlet::platform

namespace norlet::platform {
namespace {

// A program's foreground request while another process's window is in front:
// refused, unless that process granted it or the caller's input is attached
// to the window's thread; with our own window in front it goes through.
TEST(ForegroundLock, RefusedUnlessGrantedOrAttached) {
  DesktopFixture f;
  sim::DesktopWindows shell(f.d);
  Hwnd own = f.window("own", {0, 0, 300, 300});
  Hwnd other_own = f.window("own too", {400, 0, 700, 300});
  // Opened last so that another process holds the foreground when the first request is made.
  Hwnd editor = shell.open_app({"editor", "Notepad", {100, 100, 700, 500}});
  auto editor_thread = f.d.window_thread_process_id(editor).first;
  auto me = current_thread_id();
  ASSERT_EQ(f.d.foreground(), editor);

  EXPECT_FALSE(f.d.set_foreground_window(own));
  EXPECT_EQ(f.d.foreground(), editor);
  EXPECT_FALSE(f.d.allow_set_foreground_window(kAsfwAny)) << "only the process in front may grant";
  EXPECT_FALSE(f.d.set_foreground_window(own));

  EXPECT_TRUE(f.d.attach_thread_input(me, editor_thread, true));
  EXPECT_TRUE(f.d.input_attached(me, editor_thread));
  EXPECT_TRUE(f.d.set_foreground_window(own));
  EXPECT_EQ(f.d.foreground(), own);
  // Detached again so that the next request succeeds because of the window in front and not
  // because of the attachment.
  EXPECT_TRUE(f.d.attach_thread_input(me, editor_thread, false));
  EXPECT_FALSE(f.d.input_attached(me, editor_thread));

  EXPECT_TRUE(f.d.set_foreground_window(other_own)) << "our own window in front: no lock";
  EXPECT_TRUE(f.d.allow_set_foreground_window(kAsfwAny));
  // This call moves the foreground without going through the lock, which is what uses up the grant
  // made just before.
  f.d.set_foreground(editor);
  EXPECT_FALSE(f.d.set_foreground_window(own)) << "a grant ends when the foreground changes";
}

}  // namespace
}  // namespace norlet::platform
