// Where the day widget ends up after its timer ticks, on a desktop with the
// simulated shell: one row per situation the user meets.
#include <gtest/gtest.h>

#include <functional>

#include "desk_fixture.h"
#include "widgets/reconcile.h"
#include "widgets/z_probes.h"

namespace norlet::widgets::testing {
namespace {

// Puts the day widget into one desktop situation after another and checks where it ends up once
// its timer has run. Each scenario gets a fresh DeskFixture: act changes the simulated shell,
// windows or runtime flags and sends timer messages, then check reads visibility, z-order, flags
// and log counts. Nothing ticks by itself: the timer runs only through tick(), and the clock moves
// only when a row advances it. Two further tests cover a desktop without a shell and the window
// procedure's own handling of minimize, hide and timer messages.
struct Scenario {
  const char* name;
  bool resident;
  std::function<void(DeskFixture&, Hwnd day)> act;
  std::function<void(DeskFixture&, Hwnd day)> check;
};

// Overlaps the fixture's default day rectangle, which starts at x = 1444, in the strip from 1444
// to 1700.
const Rect kOverDay{1400, 100, 1700, 400};

// Marks the window with the popup property and also publishes its handle in the runtime state; the
// tick that ends the yield sets that handle back to 0.
Hwnd reminder_popup(DeskFixture& f) {
  Hwnd popup = f.own_window(kOverDay, kWsExToolWindow | kWsExTopmost, "reminder");
  f.d.set_prop(popup, "QuonWidgetPopup", 1);
  f.rt.active_reminder_popup_hwnd.store(popup);
  return popup;
}

// The top of the normal band: where a window placed below a topmost one lands.
Hwnd first_normal(DeskFixture& f) {
  // The order runs from the top down, so the first window without the topmost style heads the
  // normal band. With none, the 0 returned matches no real window.
  for (Hwnd h : f.order())
    if (!f.topmost(h)) return h;
  return 0;
}

const Scenario kScenarios[] = {
    {"Win+D in normal mode hides the widget like any tool window", false,
     [](DeskFixture& f, Hwnd day) {
       f.shell->show_desktop();
       // Without resident mode these ticks must neither bring the widget back nor record a
       // show-desktop episode.
       f.tick(day, 3);
     },
     [](DeskFixture& f, Hwnd day) {
       EXPECT_FALSE(f.d.is_visible(day));
       EXPECT_FALSE(f.rt.day_had_show_desktop.load());
       f.shell->show_desktop();
       EXPECT_TRUE(f.d.is_visible(day)) << "the second press gives it back";
     }},
    {"Win+D in resident mode: the hide is stripped and the widget stays topmost over the desktop", true,
     [](DeskFixture& f, Hwnd day) {
       f.shell->show_desktop();
       f.tick(day, 3);
     },
     [](DeskFixture& f, Hwnd day) {
       EXPECT_TRUE(f.d.is_visible(day));
       EXPECT_TRUE(f.topmost(day));
       EXPECT_TRUE(f.above(day, f.desktop_host()));
       EXPECT_TRUE(f.rt.day_had_show_desktop.load());
       // One line for three ticks: the first raises the widget above the desktop, and the later
       // ones find it there.
       EXPECT_EQ(f.lines->count("desk sink rescue: action=force-raise anchor=none action_ok=true still_below=false"), 1);
     }},
    {"Win+D second press in resident mode: the restored application ends the episode", true,
     [](DeskFixture& f, Hwnd day) {
       // Opened before the first press so that the second has an application to restore, which is
       // what ends the episode.
       f.app();
       f.shell->show_desktop();
       f.tick(day, 2);
       f.shell->show_desktop();
       f.tick(day, 2);
     },
     [](DeskFixture& f, Hwnd day) {
       EXPECT_FALSE(f.topmost(day));
       EXPECT_FALSE(f.rt.day_had_show_desktop.load());
       EXPECT_EQ(f.lines->count("[display-desktop-end] view=desktop-day had_show_desktop=true"), 1);
       EXPECT_EQ(f.order().back(), f.shell->progman()) << "the desktop is back at the bottom";
     }},
    {"a maximized application in front pushes the widget to the bottom", true,
     [](DeskFixture& f, Hwnd day) {
       f.app({0, 0, 1920, 1040}, sim::AppKind::Maximized);
       // Lifted over the application first; the fixture leaves the widget at the bottom, where a
       // drop could not be seen.
       f.d.set_window_pos(day, kHwndTop, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
       f.tick(day);
     },
     [](DeskFixture& f, Hwnd day) {
       auto z = f.order();
       EXPECT_EQ(z[z.size() - 2], day) << "just above the desktop";
     }},
    {"an input-method window over the widget neither covers it nor takes its input", true,
     [](DeskFixture& f, Hwnd day) {
       f.rt.day_input_active.store(true);
       f.shell->open_ime_window(kOverDay, kClassImeCandidateHost, true);
       f.tick(day);
     },
     [](DeskFixture& f, Hwnd day) {
       // The tick must take the input-method window neither for another program in front, which
       // would end the input, nor for one that covers the widget.
       EXPECT_TRUE(f.rt.day_input_active.load());
       EXPECT_FALSE(widget_cover_ratio(f.rt, day, kCoverThreshold, {}));
     }},
    {"switching to another application takes the input away and brings no-activate back", true,
     [](DeskFixture& f, Hwnd day) {
       f.rt.day_input_active.store(true);
       // Together with the flag above, this is the state an activated widget is in: input on and
       // the no-activate style off.
       f.d.set_ex_style(day, f.d.ex_style(day) & ~kWsExNoActivate);
       f.app();
       f.tick(day);
     },
     [](DeskFixture& f, Hwnd day) {
       EXPECT_FALSE(f.rt.day_input_active.load());
       EXPECT_TRUE(f.d.ex_style(day) & kWsExNoActivate);
       EXPECT_EQ(f.lines->count("desktop-day input active -> false (external foreground fallback)"), 1);
     }},
    {"the tray overflow flyout: the widget stays visible just below it, then the yield ends", true,
     [](DeskFixture& f, Hwnd day) {
       Hwnd flyout = f.shell->open_tray_overflow({1500, 600, 1800, 900});
       f.tick(day, 2);
       // Checked here and not in check, because the flyout is destroyed before check runs.
       EXPECT_TRUE(f.above(flyout, day));
       EXPECT_EQ(first_normal(f), day) << "directly below the flyout's band";
       f.d.destroy_window(flyout);
       f.tick(day);
     },
     [](DeskFixture& f, Hwnd) {
       EXPECT_EQ(f.lines->count("tray overflow yield -> widget kept visible below popup"), 1);
       EXPECT_EQ(f.lines->count("tray overflow yield -> ended"), 1);
     }},
    {"a file dialog above the widget: the tick leaves the z-order alone", true,
     [](DeskFixture& f, Hwnd day) {
       f.shell->open_dialog(0, {1300, 200, 1800, 600}, "Open");
       f.tick(day, 3);
     },
     [](DeskFixture& f, Hwnd) {
       // Three ticks with the same dialog give one line, not three.
       EXPECT_EQ(f.lines->count("[file-dialog-z] source=day-timer"), 1);
       EXPECT_EQ(f.lines->count("VIOLATION"), 0);
     }},
    {"a file dialog below the widget: the widget drops below it, one violation line per episode", true,
     [](DeskFixture& f, Hwnd day) {
       Hwnd dialog = f.shell->open_dialog(0, {1300, 200, 1800, 600}, "Save As");
       // Putting the widget in the topmost band lifts it over the dialog, which makes the
       // violation that the next tick must correct.
       f.d.set_window_pos(day, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
       f.tick(day, 3);
       EXPECT_TRUE(f.above(dialog, day));
       f.d.destroy_window(dialog);
       // This tick without a dialog closes the episode. Without it the second dialog would not be
       // sure to count as a new one with a violation line of its own.
       f.tick(day);
       dialog = f.shell->open_dialog(0, {1300, 200, 1800, 600}, "Save As");
       f.d.set_window_pos(day, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
       f.tick(day, 2);
     },
     [](DeskFixture& f, Hwnd) {
       EXPECT_EQ(f.lines->count("[file-dialog-z] VIOLATION source=day-timer"), 2);
       // Only the first dialog is destroyed; the second is still open when the row ends, so there
       // is one end against two violations.
       EXPECT_EQ(f.lines->count("dialog ended previous=0x"), 1);
     }},
    {"a click on the desktop is no show-desktop episode", true,
     [](DeskFixture& f, Hwnd day) {
       f.app({100, 100, 900, 700});
       f.tick(day);
       // The point is below the application, which ends at y = 700, and left of the day widget, so
       // the click lands on the desktop.
       f.input.click({300, 900});
       f.tick(day, 2);
     },
     [](DeskFixture& f, Hwnd day) {
       EXPECT_EQ(f.d.foreground(), f.shell->progman());
       EXPECT_EQ(f.order().back(), f.shell->progman());
       EXPECT_FALSE(f.rt.day_had_show_desktop.load());
       EXPECT_FALSE(f.topmost(day));
       EXPECT_EQ(f.lines->count("desk sink rescue"), 0);
     }},
    {"a reminder popup over the widget, then gone: the place is kept for 2500 ms", true,
     [](DeskFixture& f, Hwnd day) {
       Hwnd popup = reminder_popup(f);
       f.tick(day);
       EXPECT_EQ(first_normal(f), day) << "directly below the popup";
       f.d.destroy_window(popup);
       // No virtual time passes between the last tick with the popup and its removal, so this tick
       // sees 2400 ms, short of the 2500 ms hold. The next 200 ms bring it to 2600 and end the
       // yield.
       f.clock->advance(2400);
       f.tick(day);
       EXPECT_EQ(f.lines->count("popup yield -> ended"), 0) << "still held";
       f.clock->advance(200);
       f.tick(day);
     },
     [](DeskFixture& f, Hwnd) {
       EXPECT_EQ(f.lines->count("active reminder popup yield -> widget kept visible below popup"), 1);
       EXPECT_EQ(f.lines->count("popup yield -> ended"), 1);
       EXPECT_EQ(f.rt.active_reminder_popup_hwnd.load(), 0u);
     }},
    {"a widget the user hid is left alone", true,
     [](DeskFixture& f, Hwnd day) {
       // Outranks resident mode, which is on in this row and would otherwise strip the hide.
       f.rt.day_user_hidden.store(true);
       f.shell->show_desktop();
       f.tick(day, 3);
     },
     [](DeskFixture& f, Hwnd day) {
       EXPECT_FALSE(f.d.is_visible(day)) << "no protection: the hide went through";
       // Compares the whole log, so it proves that the ticks did arrive and did nothing else worth
       // a line.
       EXPECT_EQ(f.lines->debug_lines(), std::vector<std::string>{"anti-minimize timer: first tick (timer alive)"});
     }},
    {"a widget suspended for a screenshot is left alone", true,
     [](DeskFixture& f, Hwnd day) {
       f.rt.screenshot_suspension_active.store(true);
       // Resident mode normally refuses this minimize; during the suspension it has to go through
       // and the ticks must not restore the window.
       f.d.send_message(day, kWmSysCommand, kScMinimize, 0);
       f.tick(day, 2);
     },
     [](DeskFixture& f, Hwnd day) { EXPECT_TRUE(f.d.is_iconic(day)); }},
    {"the watchdog rescues after Win+D when the timer does not run", true,
     [](DeskFixture& f, Hwnd day) {
       f.shell->show_desktop();
       // Given the same procedure that the fixture installed on the window, hence
       // wndproc_ours=true in the state line. Its tick() is called by hand, and no timer message
       // is sent in this row.
       DayPollWatchdog watchdog(f.rt, day, f.rt.day_proc);
       EXPECT_TRUE(watchdog.tick());
       EXPECT_TRUE(watchdog.tick());
     },
     [](DeskFixture& f, Hwnd day) {
       EXPECT_TRUE(f.topmost(day));
       EXPECT_TRUE(f.above(day, f.desktop_host()));
       EXPECT_EQ(f.lines->count("[poll] vis=true cloaked=false iconic=false wndproc_ours=true"), 1)
           << "the state line only on change";
     }},
    {"the watchdog looks first after Win+D: the timer keeps the widget up without a rescue of its own", true,
     [](DeskFixture& f, Hwnd day) {
       f.app();
       f.shell->show_desktop();
       DayPollWatchdog watchdog(f.rt, day, f.rt.day_proc);
       EXPECT_TRUE(watchdog.tick());
       f.tick(day, 3);
     },
     [](DeskFixture& f, Hwnd day) {
       EXPECT_TRUE(f.topmost(day));
       EXPECT_TRUE(f.above(day, f.desktop_host()));
       // The episode is recorded although the timer had no raising to do. The second press below
       // relies on that, since its end line reports had_show_desktop=true.
       EXPECT_TRUE(f.rt.day_had_show_desktop.load());
       EXPECT_EQ(f.lines->count("desk sink rescue"), 0) << "the line is the timer's own rescue";
       // The second press belongs here because the checks above must see the desktop while it is
       // still shown.
       f.shell->show_desktop();
       f.tick(day, 2);
       EXPECT_FALSE(f.topmost(day)) << "the restored application still ends the episode";
       EXPECT_EQ(f.lines->count("[display-desktop-end] view=desktop-day had_show_desktop=true"), 1);
     }},
};

TEST(DayTick, Scenarios) {
  for (const auto& s : kScenarios) {
    SCOPED_TRACE(s.name);
    // A new fixture for each row keeps flags, once-only log lines and windows of one scenario out
    // of the next.
    DeskFixture f;
    Hwnd day = f.day();
    f.rt.day_resident_mode.store(s.resident);
    s.act(f, day);
    s.check(f, day);
  }
}

TEST(DayTick, WithoutAnyShellWindowTheWidgetKeepsToTheNormalBand) {
  // Without the shell the fixture's shell pointer is null, so app() and desktop_host() can't be
  // used here; the editor is made by hand below.
  DeskFixture f(false);
  Hwnd day = f.day();
  f.rt.day_resident_mode.store(true);
  f.tick(day);
  EXPECT_EQ(f.order().front(), day) << "nothing overlaps: top of the normal windows";
  CreateParams p;
  p.class_name = "Editor";
  p.process_id = 7001;
  p.style = kWsOverlappedWindow | kWsVisible;
  // Contains the whole day rectangle, 1444 to 1912 across and 20 to 1000 down, so the widget is
  // fully covered.
  p.rect = {1300, 0, 1920, 1040};
  Hwnd editor = f.d.create_window(p);
  f.d.set_foreground(editor);
  f.tick(day);
  // The very last place, not the one before it as in the scenarios, because no desktop window lies
  // underneath.
  EXPECT_EQ(f.order().back(), day) << "covered by another program: the bottom";
  EXPECT_FALSE(desktop_root_above(f.rt, day));
}

TEST(DayProc, ProtectionRefusesMinimizeAndStripsHideButNeverForwardsTheTimer) {
  DeskFixture f;
  Hwnd day = f.day();
  int timers_forwarded = 0;
  // Takes the place of the previous procedure, to which the day's procedure forwards. It counts
  // timer messages and passes the rest to the default handling, so a minimize that is let through
  // really takes effect.
  f.rt.day_prev_wndproc.store(make_wnd_proc([&](Hwnd h, Msg m, WParam w, LParam l) {
    if (m == kWmTimer) ++timers_forwarded;
    return f.d.def_window_proc(h, m, w, l);
  }));
  struct Row {
    bool resident;
    bool minimized_after, visible_after;
  };
  for (Row row : {Row{true, false, true}, Row{false, true, false}}) {
    f.rt.day_resident_mode.store(row.resident);
    f.d.show_window(day, kSwShowNa);
    f.d.send_message(day, kWmSysCommand, kScMinimize, 0);
    EXPECT_EQ(f.d.is_iconic(day), row.minimized_after);
    // Undoes the minimize that the non-resident row allows, so that the hide is tested on a normal
    // window.
    f.d.show_window(day, kSwRestore);
    f.d.set_window_pos(day, 0, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpHideWindow);
    EXPECT_EQ(f.d.is_visible(day), row.visible_after);
    f.tick(day);
  }
  f.rt.day_resident_mode.store(true);
  // The last row ran without protection and left the window hidden, so it is shown again first.
  f.d.show_window(day, kSwShowNa);
  // Minimizes without the system command refused above, so the protection can only act afterwards,
  // on the size message.
  f.d.show_window(day, kSwMinimize);
  EXPECT_FALSE(f.d.is_iconic(day)) << "a minimized size report is undone";
  // Each row sent one tick, and neither reached the previous procedure; the two also share a
  // single first-tick line.
  EXPECT_EQ(timers_forwarded, 0);
  EXPECT_EQ(f.lines->count("anti-minimize timer: first tick"), 1);
}

}  // namespace
}  // namespace norlet::widgets::testing
