// The desk cards' window procedure on a bare desktop model: what it vetoes,
// what it rewrites, and the timer's layering rule.
#include "notes/card_proc.h"

#include <gtest/gtest.h>

#include "notes/note_card_state.h"
#include "platform/sim/desktop_windows.h"
#include "platform/window_classes.h"
#include "platform/win_records.h"

namespace norlet::notes {
namespace {
using namespace platform;

struct CardProc : testing::Test {
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  Desktop d{clock};
  // Members are built in order: the shell needs the desktop, and the desktop needs the clock.
  sim::DesktopWindows shell{d};
  Hwnd card = 0;

  CardProc() {
    // The card state is shared by the whole process, so it is emptied before and after each test
    // to keep an open-overlay flag from leaking into the next.
    note_card_state().clear();
    CreateParams p;
    p.class_name = "Chrome_WidgetWin_0";
    p.style = kWsPopup | kWsCaption | kWsMinimizeBox;
    p.rect = {10, 10, 96, 108};
    card = d.create_window(p);
    d.show_window(card, kSwShowNa);
    install_card_no_minimize_hook(d, card);
  }
  ~CardProc() override { note_card_state().clear(); }
  bool topmost() { return d.ex_style(card) & kWsExTopmost; }
  // Below every window but the desktop's own, which stay under everything.
  bool at_bottom() {
    // The order runs from top to bottom, so the last window that passes the filter is the lowest
    // one.
    Hwnd last = 0;
    for (Hwnd h : d.z_order()) {
      auto name = d.class_name(h).value_or("");
      if (name != kClassProgman && name != kClassWorkerW) last = h;
    }
    return last == card;
  }
  // Moves the virtual clock by one period and pumps the queue, so the timer's work is done on
  // return without real waiting.
  void tick() {
    clock->advance(kCardTimerPeriodMs);
    d.pump();
  }
};

TEST_F(CardProc, SubclassedOnceWithItsTimerAndTheCaptionGone) {
  auto proc = d.window_proc(card);
  install_card_no_minimize_hook(d, card);
  EXPECT_EQ(d.window_proc(card), proc);
  EXPECT_TRUE(d.get_prop(card, kPreviousProcProp));
  EXPECT_TRUE(d.has_timer(card, kCardTimerId));
  d.send_message(card, kWmActivate, 1, 0);
  EXPECT_EQ(d.style(card) & (kWsCaption | kWsMinimizeBox), 0u);
  // Style bits added after the install are stripped as well.
  d.set_style(card, d.style(card) | kWsSysMenu | kWsMaximizeBox);
  EXPECT_EQ(d.style(card) & (kWsSysMenu | kWsMaximizeBox), 0u);
  // A non-zero answer to WM_NCACTIVATE lets the deactivation go ahead.
  EXPECT_EQ(d.send_message(card, kWmNcActivate, 0, 0), 1);
  MinMaxInfo mmi;
  // This minimum is larger than the 86 by 98 card, so the handler has to lower it.
  mmi.min_track_size = {100, 100};
  EXPECT_EQ(d.send_message(card, kWmGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mmi)), 0);
  EXPECT_EQ(mmi.min_track_size, (Point{1, 1}));
}

TEST_F(CardProc, NeitherMinimizedNorHidden) {
  // Windows uses the low four bits of a system command itself, so minimise must be recognised with
  // 0x2 mixed in.
  EXPECT_EQ(d.send_message(card, kWmSysCommand, kScMinimize | 0x2, 0), 0);
  EXPECT_FALSE(d.is_iconic(card));
  d.show_window(card, kSwHide);
  EXPECT_TRUE(d.is_visible(card));
  // The request is refused as a whole: the move and resize that come with the hide flag are
  // dropped too.
  d.set_window_pos(card, 0, 500, 500, 10, 10, kSwpHideWindow | kSwpNoZOrder);
  EXPECT_TRUE(d.is_visible(card));
  EXPECT_EQ(d.window_rect(card), (Rect{10, 10, 96, 108}));
}

TEST_F(CardProc, LayeringFollowsWhatIsInFront) {
  Hwnd app = shell.open_app({});
  struct Step {
    const char* name;
    Hwnd foreground;
    bool overlay;
    bool want_topmost, want_bottom;
  } steps[] = {
      {"desktop in front", shell.progman(), false, true, false},
      {"an application in front", app, false, false, true},
      {"desktop again", shell.progman(), false, true, false},
      {"overlay open: nothing moves", app, true, true, false},
      {"overlay closed", app, false, false, true},
  };
  // The steps share one card and build on each other: with the overlay open, the card keeps the
  // topmost layer the third step gave it, though an application is in front.
  for (const auto& s : steps) {
    note_card_state().note_select_overlay_open = s.overlay;
    d.set_foreground(s.foreground);
    tick();
    EXPECT_EQ(topmost(), s.want_topmost) << s.name;
    EXPECT_EQ(at_bottom(), s.want_bottom) << s.name;
  }
}

}  // namespace
}  // namespace norlet::notes
