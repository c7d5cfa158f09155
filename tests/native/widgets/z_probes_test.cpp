// The z-order probes on small desktops: what covers a widget, which window a
// summon refers to, where the desktop's icons live and who is in front.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "text/utf8.h"
#include "widgets/promotion.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets::testing {
namespace {

// Lies wholly inside the rect that make gives its windows, so in the table below a window that
// counts covers all of the widget and only its kind decides.
const Rect kWidget{1000, 100, 1400, 700};

enum class Kind { ForeignApp, ForeignTool, ForeignTopmost, ForeignDialog, OwnPopup, OwnDialogPopup, OwnNormal,
                  OwnMaximized, ActiveReminder };

// A process id of 0 makes the window the program's own, 7001 another program's. Our popups carry
// the popup property as well, and the active reminder is such a popup whose handle the runtime
// also knows, so those two kinds differ in that alone.
Hwnd make(DeskFixture& f, Kind kind) {
  CreateParams p;
  p.class_name = "Editor";
  p.style = kWsOverlappedWindow | kWsVisible;
  p.rect = {900, 0, 1500, 800};
  p.process_id = 7001;
  switch (kind) {
    case Kind::ForeignApp: break;
    case Kind::ForeignTool: p.ex_style = kWsExToolWindow; break;
    case Kind::ForeignTopmost: p.ex_style = kWsExTopmost; break;
    case Kind::ForeignDialog: p.class_name = kClassDialog; break;
    case Kind::OwnPopup:
    case Kind::ActiveReminder:
      p.process_id = 0;
      p.ex_style = kWsExToolWindow | kWsExTopmost;
      break;
    case Kind::OwnDialogPopup: p.process_id = 0; p.class_name = kClassDialog; break;
    case Kind::OwnNormal: p.process_id = 0; break;
    case Kind::OwnMaximized: p.process_id = 0; p.style |= kWsMaximize; break;
  }
  Hwnd h = f.d.create_window(p);
  if (kind == Kind::OwnPopup || kind == Kind::OwnDialogPopup || kind == Kind::ActiveReminder) {
    f.d.set_prop(h, kWidgetPopupProp, 1);
  }
  if (kind == Kind::ActiveReminder) f.rt.active_reminder_popup_hwnd.store(h);
  return h;
}

TEST(CoverRatio, OptionSetsAgainstWindowKinds) {
  const CoverOptions none{}, foreign{.foreign_only = true}, others{.skip_own_unmaximized = true},
      popups{.popups_only = true}, foreign_popups{.popups_only = true, .foreign_only = true},
      other_popups{.skip_own_unmaximized = true, .popups_only = true};
  struct Row {
    Kind kind;
    CoverOptions options;
    bool covered;
    const char* why;
  };
  const Row rows[] = {
      {Kind::ForeignApp, none, true, "another program's window"},
      {Kind::ForeignApp, foreign, true, "foreign_only keeps another program's ordinary window"},
      {Kind::ForeignApp, popups, false, "an ordinary window is no popup"},
      {Kind::ForeignTool, foreign, false, "tool windows are not foreign coverers"},
      {Kind::ForeignTool, popups, true, "a tool window is popup-like"},
      {Kind::ForeignTopmost, foreign_popups, true, "topmost, not tool, not ours: a foreign popup"},
      {Kind::ForeignDialog, foreign_popups, true, "a dialog of another program"},
      {Kind::OwnPopup, none, true, "our popup covers"},
      {Kind::OwnPopup, foreign, false, "our popups never count as foreign"},
      {Kind::OwnPopup, other_popups, false, "popups of other programs only"},
      {Kind::OwnPopup, popups, true, "our popup is a popup"},
      {Kind::OwnDialogPopup, popups, true, "popup and dialog"},
      {Kind::OwnDialogPopup, foreign_popups, false, "popup and dialog of ours is not foreign"},
      {Kind::OwnNormal, others, false, "our unmaximized window is skipped"},
      {Kind::OwnMaximized, others, true, "our maximized window still covers"},
      {Kind::OwnMaximized, other_popups, false, "unless popups of others are asked for"},
      {Kind::ActiveReminder, foreign, false, "the active reminder popup is not foreign"},
  };
  for (const auto& row : rows) {
    // Each row gets a fresh desktop without a shell, so the window made here is the one candidate.
    // The out value names the window that covered and must be 0 when the answer is no.
    DeskFixture f(false);
    Hwnd widget = f.own_window(kWidget);
    Hwnd coverer = make(f, row.kind);
    Hwnd first = 0;
    EXPECT_EQ(widget_cover_ratio(f.rt, widget, kCoverThreshold, row.options, &first), row.covered) << row.why;
    EXPECT_EQ(first, row.covered ? coverer : 0) << row.why;
  }
}

TEST(CoverRatio, SamplesAndEdges) {
  DeskFixture f(false);
  Hwnd widget = f.own_window({0, 0, 100, 100});
  // The widget is sampled on a 10 by 10 grid; at 100 by 100 the last column lies at x = 95. Right
  // and bottom edges are exclusive, so a window ending at 95 misses that column and covers 90 of
  // 100: enough for 0.9, not for 0.91. Each window is destroyed after its measure, so the calls do
  // not add up.
  auto with = [&](Rect r, double threshold) {
    CreateParams p;
    p.class_name = "Editor";
    p.process_id = 7001;
    p.style = kWsPopup | kWsVisible;
    p.rect = r;
    Hwnd h = f.d.create_window(p);
    bool hit = widget_cover_ratio(f.rt, widget, threshold, {});
    f.d.destroy_window(h);
    return hit;
  };
  EXPECT_TRUE(with({0, 0, 95, 100}, 0.9)) << "nine columns";
  EXPECT_FALSE(with({0, 0, 95, 100}, 0.91)) << "the right edge at a sample leaves that column";
  EXPECT_FALSE(with({0, 0, 100, 95}, 0.91)) << "the same for the bottom row";
  // One sample, (95, 95), is inside, and 1/100 just meets the threshold of 0.01.
  EXPECT_TRUE(with({95, 95, 200, 200}, 0.01)) << "left and top edges include the sample";
  EXPECT_FALSE(with({100, 0, 200, 100}, 0.01)) << "touching the right edge covers nothing";

  // The window made next surrounds the parked widget entirely, so it is the off-screen place and
  // not a lack of overlap that gives false.
  f.d.set_window_pos(widget, 0, -32000, -32000, 0, 0, kSwpNoSize | kSwpNoZOrder);
  CreateParams p;
  p.class_name = "Editor";
  p.process_id = 7001;
  p.style = kWsPopup | kWsVisible;
  p.rect = {-33000, -33000, 0, 0};
  f.d.create_window(p);
  EXPECT_FALSE(widget_cover_ratio(f.rt, widget, kCoverThreshold, {})) << "a parked widget is never covered";
}

TEST(CoverRatio, ShellLayersDeskWidgetsAndHiddenWindowsNeverCover) {
  DeskFixture f;
  Hwnd widget = f.own_window(kWidget);
  f.shell->open_ime_window(kWidget);
  f.shell->open_tray_overflow(kWidget, kClassTrayOverflow);  // a popup, not a shell layer
  EXPECT_TRUE(widget_cover_ratio(f.rt, widget, kCoverThreshold, {}));
  // The overflow just opened is in front, so this removes the one window that covered. The
  // input-method window stays for the last check, beside a desk widget, a hidden window and a
  // cloaked one.
  f.d.destroy_window(f.d.foreground());
  Hwnd card = f.own_window(kWidget);
  f.d.set_prop(card, kDeskWidgetProp, 1);
  Hwnd hidden = make(f, Kind::ForeignApp);
  f.d.show_window(hidden, kSwHide);
  // A cloaked window keeps its visible style, so a test of that style alone would count it.
  Hwnd cloaked = make(f, Kind::ForeignApp);
  f.d.set_cloaked(cloaked, kDwmCloakedShell);
  EXPECT_FALSE(widget_cover_ratio(f.rt, widget, kCoverThreshold, {}));
}

TEST(ExternalTarget, WhatASummonRefersTo) {
  DeskFixture f;
  Hwnd app = f.app();
  // Owned by the application, so its root resolves to app; the message box below has no owner and
  // is refused.
  Hwnd owned_tool = f.shell->open_dialog(app, {10, 10, 50, 50}, "tool");
  CreateParams tp;
  tp.class_name = "Palette";
  tp.process_id = 7002;
  tp.style = kWsPopup | kWsVisible;
  tp.ex_style = kWsExToolWindow;
  tp.rect = {0, 0, 10, 10};
  Hwnd lone_tool = f.d.create_window(tp);
  Hwnd dialog = f.shell->open_dialog(0, {0, 0, 10, 10}, "message", 7003);
  Hwnd widget = f.day();
  Hwnd minimized = f.app();
  f.d.show_window(minimized, kSwMinimize);
  struct Row {
    const char* name;
    Hwnd window;
    bool valid;
    Hwnd root;
  };
  const Row rows[] = {
      {"an application", app, true, app},
      {"a dialog owned by an application points at its owner", owned_tool, true, app},
      {"a tool window on its own", lone_tool, false, lone_tool},
      {"a message box in front has no target", dialog, false, dialog},
      {"the desktop", f.shell->progman(), false, f.shell->progman()},
      {"the taskbar", f.shell->taskbar(), false, f.shell->taskbar()},
      {"one of our widgets", widget, false, widget},
      {"a minimized application", minimized, false, minimized},
  };
  // The root is filled in for refused windows too, so a caller has to look at valid before using
  // it.
  for (const auto& row : rows) {
    auto t = capture_external_target(f.d, row.window);
    EXPECT_EQ(t.valid, row.valid) << row.name;
    EXPECT_EQ(t.root, row.root) << row.name;
  }
  f.d.set_foreground(0);
  EXPECT_FALSE(capture_external_target(f.d, 0).valid) << "no window and no foreground";
}

TEST(DesktopListView, FoundUnderProgmanOrAWorkerW) {
  DeskFixture f;
  EXPECT_EQ(find_desktop_list_view(f.d), f.shell->list_view());
  // After the move the list view hangs under a WorkerW. The root check proves that the search
  // found it there and not beneath Progman.
  Hwnd worker = f.shell->host_icons_in_worker_w();
  EXPECT_EQ(find_desktop_list_view(f.d), f.shell->list_view());
  EXPECT_EQ(f.d.ancestor(find_desktop_list_view(f.d), kGaRoot), worker);
  DeskFixture bare(false);
  EXPECT_EQ(find_desktop_list_view(bare.d), 0u);
}

TEST(DesktopRoot, AboveTheWidgetOnlyWhileTheDesktopIsShown) {
  DeskFixture f;
  Hwnd day = f.day();
  EXPECT_FALSE(desktop_root_above(f.rt, day)) << "desk level sits above the desktop";
  f.rt.day_resident_mode.store(true);
  // show_desktop is a toggle: the first call lifts the desktop above the widget, the second lowers
  // it again.
  f.shell->show_desktop();
  EXPECT_TRUE(desktop_root_above(f.rt, day));
  f.shell->show_desktop();
  EXPECT_FALSE(desktop_root_above(f.rt, day));
  f.shell->host_icons_in_worker_w();
  // The bottom is the lowest place a widget can ask for, and the icon host has to be beneath it
  // even there.
  f.d.set_window_pos(day, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
  EXPECT_FALSE(desktop_root_above(f.rt, day)) << "the icon host keeps below desk level too";
}

TEST(ForegroundTests, WhoIsInFront) {
  DeskFixture f;
  Hwnd day = f.day();
  Hwnd app = f.app({1000, 0, 1920, 1040}, sim::AppKind::Maximized);
  EXPECT_TRUE(maximized_foreground_covers(f.d, day));
  // Go by the expectations and not by the name: the answer is true with a maximized application in
  // front and false further down with the desktop in front.
  EXPECT_TRUE(foreground_is_widget_or_shell(f.d, day, 0));
  EXPECT_FALSE(foreground_keeps_day_input(f.d, day));
  // The application is tested below the widget and then above it. app_window_above must follow
  // that order and leave out our own window, created in between.
  f.d.set_window_pos(day, kHwndTop, 0, 0, 0, 0, kKeepPlace);
  EXPECT_FALSE(app_window_above(f.d, day));
  Hwnd ours = f.own_window({0, 0, 50, 50});
  EXPECT_FALSE(app_window_above(f.d, day)) << "our own web-view windows are no applications";
  (void)ours;
  f.d.set_window_pos(app, kHwndTop, 0, 0, 0, 0, kKeepPlace);
  EXPECT_TRUE(app_window_above(f.d, day));

  f.d.show_window(app, kSwMinimize);
  f.input.click({300, 1000});
  EXPECT_TRUE(foreground_is_desktop_shell(f.d)) << "a click on the desktop";
  EXPECT_FALSE(foreground_is_widget_or_shell(f.d, day, 0));
  auto [overflow, flyout] = foreground_is_tray_overflow(f.d);
  EXPECT_FALSE(overflow);
  Hwnd opened = f.shell->open_tray_overflow({1500, 800, 1800, 1000});
  std::tie(overflow, flyout) = foreground_is_tray_overflow(f.d);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(flyout, opened);
}

TEST(ReminderPopup, OverlapAndTheHandleOfAGonePopup) {
  DeskFixture f;
  Hwnd day = f.day({1000, 100, 1400, 700});
  Hwnd popup = make(f, Kind::ActiveReminder);
  EXPECT_EQ(overlaps_active_reminder_popup(f.rt, day), std::make_pair(true, popup));
  // Moved before it is hidden, because the order matters: off-screen there is merely no overlap,
  // whereas an invisible popup also loses its recorded handle, after which a later query could not
  // find it.
  f.d.set_window_pos(popup, 0, -9999, -9999, 0, 0, kSwpNoSize | kSwpNoZOrder);
  EXPECT_FALSE(overlaps_active_reminder_popup(f.rt, day).first) << "waiting off-screen";
  f.d.show_window(popup, kSwHide);
  EXPECT_FALSE(overlaps_active_reminder_popup(f.rt, day).first);
  EXPECT_EQ(f.rt.active_reminder_popup_hwnd.load(), 0u) << "an invisible popup is forgotten";
}

TEST(PopupYieldHold, LastsTwoAndAHalfSecondsOfMonotonicTime) {
  DeskFixture f;
  EXPECT_FALSE(popup_yield_hold_active(f.rt));
  arm_popup_yield_hold(f.rt);
  // The deadline itself still belongs to the hold: active at 2500 ms, over at 2501. The virtual
  // clock moves when advanced, so the boundary can be hit exactly.
  f.clock->advance(2500);
  EXPECT_TRUE(popup_yield_hold_active(f.rt));
  f.clock->advance(1);
  EXPECT_FALSE(popup_yield_hold_active(f.rt));
}

TEST(WinDRescue, NullHandleAndTheEpisodeEnd) {
  DeskFixture f;
  EXPECT_FALSE(win_d_rescue_raise(f.rt, 0, "desktop-day"));
  EXPECT_EQ(f.lines->count("[win-d-rescue] view=desktop-day rejected null hwnd"), 1);
  end_show_desktop_episode(f.rt);
  EXPECT_EQ(f.lines->count("[display-desktop-end]"), 0) << "nothing to end";
  // An explicit rescue is enough to make an episode, even with no show-desktop recorded; with
  // neither flag set the end writes nothing.
  f.rt.day_had_explicit_rescue.store(true);
  end_show_desktop_episode(f.rt);
  EXPECT_EQ(f.lines->count("[display-desktop-end] view=desktop-day had_show_desktop=false had_explicit_rescue=true"), 1);
}

TEST(ZState, TransitionsAndGenerations) {
  DeskFixture f;
  // A direct set raises the generation each time, even to an equal state. The retarget_yielded and
  // yield_all_to calls below raise it just for a view they change.
  auto a = set_widget_z_state(f.rt, "desktop-day", ZState::SummonedAbove, 0x10, "explicit-summon");
  auto b = set_widget_z_state(f.rt, "desktop-day", ZState::SummonedAbove, 0x10, "explicit-summon");
  EXPECT_EQ(b.generation, a.generation + 1) << "the same state still counts";
  EXPECT_EQ(f.lines->count("[widget-z-state] view=desktop-day reason=explicit-summon old=SummonedAbove "
                           "old_target=0x10 new=SummonedAbove new_target=0x10 generation=2"), 1);
  EXPECT_EQ(read_widget_z_state(f.rt, "anything-else"), b) << "other views name the day";
  set_widget_z_state(f.rt, "desktop-month", ZState::YieldedBehind, 0x20, "follow-day-yield");
  auto [day, month] = f.rt.widget_z_states.retarget_yielded(0x30);
  EXPECT_EQ(day, b) << "only yielded views follow";
  EXPECT_EQ(month, (WidgetZState{ZState::YieldedBehind, 0x30, 2}));
  std::tie(day, month) = f.rt.widget_z_states.retarget_yielded(0);
  EXPECT_EQ(month.target, 0x30u) << "no target keeps the old one";
  // The day switches from SummonedAbove and goes from 2 to 3. The month is already yielded to 0x30
  // and keeps 2.
  std::tie(day, month) = f.rt.widget_z_states.yield_all_to(0x30);
  EXPECT_EQ(day, (WidgetZState{ZState::YieldedBehind, 0x30, 3}));
  EXPECT_EQ(month.generation, 2u) << "no change, no new generation";
}

TEST(DeskStyle, OneSlotOfMemory) {
  DeskFixture f(false);
  Hwnd day = f.own_window({0, 0, 10, 10});
  Hwnd month = f.own_window({0, 0, 10, 10});
  // The styling remembers one window: day logs, day again is skipped, month takes the slot, and
  // day logs once more because it was pushed out. That makes three lines for four calls.
  for (Hwnd h : {day, day, month, day}) apply_desktop_widget_style(f.rt, h, "t");
  std::lock_guard lock(f.lines->mutex);
  EXPECT_EQ(f.lines->err.size(), 3u);
  EXPECT_TRUE(f.d.ex_style(month) & kWsExNoActivate);
  EXPECT_TRUE(f.d.get_prop(month, kDeskWidgetProp));
}

}  // namespace
}  // namespace norlet::widgets::testing

namespace norlet::widgets::testing {
namespace {

TEST(ForeignTexts, ReachTheLogCutBetweenCharacters) {
  DeskFixture f;
  Hwnd day = f.day({1000, 100, 1400, 700});
  // The repeated character is one UTF-16 unit but three bytes in UTF-8, so a cut counted in bytes
  // would end elsewhere. The expected title keeps 128 of the 130.
  std::string title;
  for (int i = 0; i < 130; ++i) title += "文";  // 130 characters, 390 bytes
  title += "😀";
  f.shell->open_dialog(0, {900, 0, 1500, 800}, title, 7003);
  ASSERT_TRUE(file_dialog_z_guard(f.rt, day, "day-timer"));
  std::string cut;
  for (int i = 0; i < 128; ++i) cut += "文";
  EXPECT_EQ(f.lines->count(" title=" + cut + " pid=7003"), 1);
  struct Row {
    std::string text;
    std::size_t units;
    std::string kept;
  };
  // The emoji takes two units. With a limit of 2, one unit remains after the a, so it is left out
  // whole; with 3 it fits. An invalid byte ends the text even though the limit is not reached.
  const Row rows[] = {{"abc", 2, "ab"}, {"a😀b", 2, "a"}, {"a😀b", 3, "a😀"}, {"é文", 1, "é"}, {"", 5, ""},
                      {"ab\xff", 5, "ab"}};
  for (const auto& r : rows) EXPECT_EQ(text::utf16_prefix(r.text, r.units), r.kept) << r.text;
}

}  // namespace
}  // namespace norlet::widgets::testing
