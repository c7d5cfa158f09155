/*
 * Checks how a replaced window procedure can change what the desktop does to its window. The tests
 * create a window, install a procedure, make the desktop act, and then read back results such as
 * the rectangle, visibility, style or z-order. A procedure can edit the record behind the LParam
 * in place, answer a message itself, or hand it on to the procedure that was there before. The
 * order of installation matters, because a replacement that forwards needs the earlier procedure
 * at hand.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace norlet::platform {
namespace {

using testing::DesktopFixture;

// A subclass in the style the widgets install: refuse minimize, strip a hide
// out of the position change, forward everything else to the previous proc.
struct Guard {
  // Borrowed, so the desktop has to outlive every call made through the guard.
  Desktop& d;
  bool protect = true;
  // Empty at first, because set_window_proc returns the earlier procedure only once the guard is
  // installed.
  WndProc prev;
  std::vector<Msg> seen;
  LResult operator()(Hwnd h, Msg m, WParam w, LParam l) {
    seen.push_back(m);
    // The mask drops the low bits of the command, so kScMinimize | 2 matches as well. Returning
    // without forwarding keeps the previous procedure from carrying out the minimize.
    if (protect && m == kWmSysCommand && (w & kScCommandMask) == kScMinimize) return 0;
    if (protect && m == kWmWindowPosChanging && l) {
      auto* pos = record_of<WindowPos>(l);
      // Clears the hide bit 0x80 and sets the no-size and no-move bits 0x03, so a hide request
      // cannot move the window either. For example 0x84, hide without z-order change, becomes
      // 0x07. The edited record is then forwarded below.
      if (pos->flags & kSwpHideWindow) pos->flags = (pos->flags & ~0x83u) | 0x03u;
    }
    return d.call_window_proc(prev, h, m, w, l);
  }
};

TEST(WindowProcedure, SubclassVetoesMinimizeAndHide) {
  struct Case {
    const char* name;
    bool protect;
    std::function<void(Desktop&, Hwnd)> act;
    bool visible, iconic;
  };
  // The rows with protect off send the same kind of request and expect it to work, which shows
  // that the refusal comes from the guard and not from the desktop. A minimized window still
  // counts as visible.
  const Case cases[] = {
      {"minimize command refused", true, [](Desktop& d, Hwnd h) { d.send_message(h, kWmSysCommand, kScMinimize | 2, 0); },
       true, false},
      {"minimize command allowed", false, [](Desktop& d, Hwnd h) { d.send_message(h, kWmSysCommand, kScMinimize, 0); },
       true, true},
      {"hide stripped", true, [](Desktop& d, Hwnd h) { d.show_window(h, kSwHide); }, true, false},
      {"hide allowed", false, [](Desktop& d, Hwnd h) { d.show_window(h, kSwHide); }, false, false},
      {"SWP_HIDEWINDOW stripped, no move either", true,
       [](Desktop& d, Hwnd h) { d.set_window_pos(h, 0, 500, 500, 10, 10, kSwpNoZOrder | kSwpHideWindow); }, true,
       false},
  };
  for (const auto& c : cases) {
    DesktopFixture f;
    Hwnd h = f.window("w", {10, 10, 210, 210});
    // Shared between the test and the installed procedure: the prev assigned after installation
    // must reach the very guard that the procedure calls. A copy inside the lambda would keep its
    // null prev.
    auto guard = std::make_shared<Guard>(Guard{f.d, c.protect, nullptr, {}});
    guard->prev = f.d.set_window_proc(h, make_wnd_proc([guard](Hwnd a, Msg b, WParam c2, LParam d2) {
      return (*guard)(a, b, c2, d2);
    }));
    ASSERT_TRUE(guard->prev) << "the previous procedure is always callable";
    c.act(f.d, h);
    EXPECT_EQ(f.d.is_visible(h), c.visible) << c.name;
    EXPECT_EQ(f.d.is_iconic(h), c.iconic) << c.name;
    // Hidden and minimized windows are left out, as a minimized one is parked elsewhere. For the
    // others the rectangle must be untouched, even after the request for 500, 500.
    if (c.visible && !c.iconic) {
      EXPECT_EQ(f.d.window_rect(h), (Rect{10, 10, 210, 210})) << c.name;
    }
  }
}

TEST(WindowProcedure, MinimizeSendsSizeAndRestoreComesBack) {
  DesktopFixture f;
  Hwnd h = f.window("w", {10, 10, 210, 210});
  std::vector<std::pair<Msg, WParam>> sizes;
  // Passing nullptr first fetches the current procedure, so prev is already set when the
  // replacement, which captures it by reference, receives its first message.
  auto prev = f.d.set_window_proc(h, nullptr);
  f.d.set_window_proc(h, make_wnd_proc([&](Hwnd a, Msg m, WParam w, LParam l) {
    if (m == kWmSize) sizes.emplace_back(m, w);
    return f.d.call_window_proc(prev, a, m, w, l);
  }));
  f.d.show_window(h, kSwMinimize);
  EXPECT_TRUE(f.d.is_iconic(h));
  EXPECT_LT(f.d.window_rect(h)->left, -30000) << "minimized windows park off-screen";
  f.d.show_window(h, kSwRestore);
  EXPECT_FALSE(f.d.is_iconic(h));
  EXPECT_EQ(f.d.window_rect(h), (Rect{10, 10, 210, 210}));
  // One size message for each show_window call and no extra ones. The assertion also guards the
  // two index accesses below.
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].second, kSizeMinimized);
  EXPECT_EQ(sizes[1].second, kSizeRestored);
}

TEST(WindowProcedure, WindowPosChangingEditsTakeEffect) {
  struct Case {
    const char* name;
    std::function<void(WindowPos&)> edit;
    Rect rect;
    bool visible;
    bool on_top;
  };
  // The request below is for position 300, 300 and size 100 by 50, which gives right 400 and
  // bottom 350 when nothing is edited. With the position rewritten to 5, 6 the same size ends at
  // 105, 56.
  const Case cases[] = {
      {"no edit", [](WindowPos&) {}, {300, 300, 400, 350}, true, true},
      {"position rewritten", [](WindowPos& p) { p.x = 5, p.y = 6; }, {5, 6, 105, 56}, true, true},
      {"size rewritten", [](WindowPos& p) { p.cx = 200, p.cy = 150; }, {300, 300, 500, 450}, true, true},
      {"move and size suppressed", [](WindowPos& p) { p.flags |= kSwpNoMove | kSwpNoSize; }, {0, 0, 250, 250}, true,
       true},
      {"z change suppressed", [](WindowPos& p) { p.flags |= kSwpNoZOrder; }, {300, 300, 400, 350}, true, false},
      {"hide added", [](WindowPos& p) { p.flags |= kSwpHideWindow; }, {300, 300, 400, 350}, false, true},
  };
  for (const auto& c : cases) {
    DesktopFixture f;
    // A popup takes the 100 by 50 size as asked, whereas the untouched overlapped window in the
    // next test is held to a width of 136.
    Hwnd h = f.window("w", {0, 0, 250, 250}, 0, kWsPopup);
    // Created later and therefore in front, so that raising the first window, or failing to, makes
    // a visible difference.
    f.window("other", {0, 0, 10, 10});
    auto prev = f.d.set_window_proc(h, nullptr);
    f.d.set_window_proc(h, make_wnd_proc([&](Hwnd a, Msg m, WParam w, LParam l) {
      if (m == kWmWindowPosChanging) c.edit(*record_of<WindowPos>(l));
      return f.d.call_window_proc(prev, a, m, w, l);
    }));
    f.d.set_window_pos(h, kHwndTop, 300, 300, 100, 50, kSwpNoActivate);
    EXPECT_EQ(f.d.window_rect(h), c.rect) << c.name;
    EXPECT_EQ(f.d.is_visible(h), c.visible) << c.name;
    EXPECT_EQ(f.d.z_order().front() == h, c.on_top) << c.name;
  }
}

TEST(WindowProcedure, StyleChangingRewritesAndTrackingLimits) {
  DesktopFixture f;
  Hwnd h = f.window("w", {0, 0, 400, 300}, 0, kWsOverlappedWindow);
  auto prev = f.d.set_window_proc(h, nullptr);
  f.d.set_window_proc(h, make_wnd_proc([&](Hwnd a, Msg m, WParam w, LParam l) {
    // The mask clears exactly the bits 0x00CB0000 that are checked below and leaves the thick
    // frame bit 0x00040000. The index test limits this to the ordinary style, since extended style
    // changes arrive as the same message; the cast is needed because the index is negative.
    if (m == kWmStyleChanging && static_cast<int>(w) == kGwlStyle) record_of<StyleStruct>(l)->new_style &= 0xFF34FFFF;
    if (m == kWmGetMinMaxInfo) {
      // The message is answered here and not forwarded, so the earlier procedure has no chance to
      // put its own limits back.
      record_of<MinMaxInfo>(l)->min_track_size = {1, 1};
      return LResult{0};
    }
    return f.d.call_window_proc(prev, a, m, w, l);
  }));
  f.d.set_style(h, kWsOverlappedWindow | kWsVisible);
  EXPECT_EQ(f.d.style(h) & 0x00CB0000, 0u) << "caption, system menu and boxes stripped";
  EXPECT_TRUE(f.d.style(h) & kWsThickFrame);
  f.d.set_window_pos(h, 0, 0, 0, 5, 5, kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
  EXPECT_EQ(f.d.window_rect(h)->width(), 5) << "the procedure lowered the minimum tracking size";

  // The same resize on a window with its original procedure, to show that the width of 5 above
  // came from the edited limits.
  Hwnd plain = f.window("plain", {0, 0, 400, 300}, 0, kWsOverlappedWindow);
  f.d.set_window_pos(plain, 0, 0, 0, 5, 5, kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
  EXPECT_EQ(f.d.window_rect(plain)->width(), 136) << "the default minimum tracking size";
  // The topmost bit belongs to the z-order, not to the style setter.
  f.d.set_ex_style(plain, kWsExTopmost);
  EXPECT_EQ(f.d.ex_style(plain) & kWsExTopmost, 0u);
}

TEST(WindowProcedure, NcCalcSizeBypassMakesTheWholeWindowClient) {
  DesktopFixture f;
  Hwnd h = f.window("w", {100, 100, 500, 400}, 0, kWsOverlappedWindow);
  auto framed = f.d.client_rect(h);
  EXPECT_LT(framed->width(), 400);
  EXPECT_LT(framed->height(), 300);
  auto prev = f.d.set_window_proc(h, nullptr);
  f.d.set_window_proc(h, make_wnd_proc([&](Hwnd a, Msg m, WParam w, LParam l) {
    // Answering 0 leaves the proposed rectangle as it is, so no room is taken off for the frame.
    if (m == kWmNcCalcSize) return LResult{0};
    return f.d.call_window_proc(prev, a, m, w, l);
  }));
  // Position, size and z-order all stay. The frame-changed flag is what makes the desktop ask for
  // the client area again; without it the new procedure would not be consulted here.
  f.d.set_window_pos(h, 0, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate | kSwpFrameChanged);
  EXPECT_EQ(f.d.client_rect(h), (Rect{0, 0, 400, 300}));
  EXPECT_EQ(f.d.client_to_screen(h, {0, 0}), (Point{100, 100}));
}

TEST(WindowProcedure, ProcedureChainReadsBackAndForwards) {
  DesktopFixture f;
  Hwnd h = f.window("w", {0, 0, 10, 10});
  std::vector<std::string> calls;
  auto base = f.d.set_window_proc(h, make_wnd_proc([&](Hwnd, Msg m, WParam, LParam) {
    calls.push_back("base");
    return LResult(m == kWmUser ? 7 : 0);
  }));
  // Reads back the procedure just installed, which outer then calls: base answers 7 for kWmUser
  // and outer adds 1, giving 8.
  auto inner = f.d.window_proc(h);
  auto outer = make_wnd_proc([&](Hwnd a, Msg m, WParam w, LParam l) {
    calls.push_back("outer");
    return f.d.call_window_proc(inner, a, m, w, l) + 1;
  });
  EXPECT_EQ(f.d.set_window_proc(h, outer), inner);
  EXPECT_EQ(f.d.window_proc(h), outer) << "procedures compare by identity";
  EXPECT_EQ(f.d.send_message(h, kWmUser, 0, 0), 8);
  // Exactly two entries, so neither installing nor reading back a procedure sent a message of its
  // own.
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "base"}));
  EXPECT_EQ(f.d.call_window_proc(nullptr, h, kWmUser, 0, 0), 0) << "no previous procedure answers 0";
}

}  // namespace
}  // namespace norlet::platform
