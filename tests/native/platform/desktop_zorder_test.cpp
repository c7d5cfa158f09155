/*
 * Checks how the simulated desktop orders windows and what follows from that order: which window a
 * point hits, how owned windows travel with their owner, and how activation passes from one window
 * to another. Each test makes its windows through the fixture, where a new window goes to the top
 * of its band, so creation order sets the starting stack. Topmost windows form a band above the
 * normal ones, and moving a window can take it into or out of that band.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace norlet::platform {
namespace {

using testing::DesktopFixture;
// Keeps position, size and activation as they are, so a call with these flags tests the z-order
// alone.
constexpr std::uint32_t kQuiet = kSwpNoMove | kSwpNoSize | kSwpNoActivate;

// Three normal windows under two topmost ones: T1 T2 | A B C.
struct ZCase {
  const char* name;
  const char* moved;
  const char* after;  // a title, or "TOP" / "BOTTOM" / "TOPMOST" / "NOTOPMOST"
  // Titles from top to bottom after the move.
  std::vector<std::string> order;
  // Whether the moved window itself still has the topmost style afterwards.
  bool topmost_after;
};

TEST(DesktopZOrder, InsertAfterAndBandRules) {
  // Placing a topmost window behind a normal one costs it the style, so T1 after B gives T2 A B T1
  // C. A normal window never gets between topmost ones: C after T1 lands below T2, at the head of
  // the normal band.
  const ZCase cases[] = {
      {"normal after topmost goes to the top of the normal band", "C", "T1", {"T1", "T2", "C", "A", "B"}, false},
      {"topmost after normal leaves the band", "T1", "B", {"T2", "A", "B", "T1", "C"}, false},
      {"topmost after topmost stays in the band", "T1", "T2", {"T2", "T1", "A", "B", "C"}, true},
      {"normal after normal", "A", "C", {"T1", "T2", "B", "C", "A"}, false},
      {"HWND_TOP keeps a normal window under the band", "C", "TOP", {"T1", "T2", "C", "A", "B"}, false},
      {"HWND_TOP of a topmost window", "T2", "TOP", {"T2", "T1", "A", "B", "C"}, true},
      {"HWND_BOTTOM drops the band", "T1", "BOTTOM", {"T2", "A", "B", "C", "T1"}, false},
      {"HWND_TOPMOST joins the band", "B", "TOPMOST", {"B", "T1", "T2", "A", "C"}, true},
      {"HWND_NOTOPMOST leaves the band for the normal top", "T1", "NOTOPMOST", {"T2", "T1", "A", "B", "C"}, false},
      {"HWND_NOTOPMOST does nothing to a normal window", "C", "NOTOPMOST", {"T1", "T2", "A", "B", "C"}, false},
  };
  for (const auto& c : cases) {
    DesktopFixture f;
    std::map<std::string, Hwnd> h;
    // Created from the bottom up, because each new window goes on top of its band; the result is
    // T1 T2 A B C.
    for (const char* t : {"C", "B", "A"}) h[t] = f.window(t, {0, 0, 100, 100});
    for (const char* t : {"T2", "T1"}) h[t] = f.window(t, {0, 0, 100, 100}, kWsExTopmost);
    std::string a = c.after;
    // Words for the special positions are tried first; anything else must be the title of a window
    // made above, or at() throws.
    Hwnd after = a == "TOP" ? kHwndTop
                 : a == "BOTTOM" ? kHwndBottom
                 : a == "TOPMOST" ? kHwndTopmost
                 : a == "NOTOPMOST" ? kHwndNoTopmost
                                    : h.at(a);
    ASSERT_TRUE(f.d.set_window_pos(h.at(c.moved), after, 0, 0, 0, 0, kQuiet)) << c.name;
    EXPECT_EQ(f.titles(), c.order) << c.name;
    EXPECT_EQ((f.d.ex_style(h.at(c.moved)) & kWsExTopmost) != 0, c.topmost_after) << c.name;
  }
}

TEST(DesktopZOrder, WalksAndOwnedWindows) {
  DesktopFixture f;
  Hwnd low = f.window("low", {0, 0, 10, 10});
  Hwnd owner = f.window("owner", {0, 0, 10, 10});
  CreateParams p;
  p.class_name = "TestWindow";
  p.title = "owned";
  p.style = kWsPopup | kWsVisible;
  // An owner is not a parent: the owned window stays top-level and is kept above its owner.
  p.owner = owner;
  Hwnd owned = f.d.create_window(p);
  Hwnd top = f.window("top", {0, 0, 10, 10});
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"top", "owned", "owner", "low"}));
  // Next walks down the stack and prev walks up, and both give 0 at the ends.
  EXPECT_EQ(f.d.next_window(top), owned);
  EXPECT_EQ(f.d.prev_window(owner), owned);
  EXPECT_EQ(f.d.prev_window(top), 0u);
  EXPECT_EQ(f.d.next_window(low), 0u);
  // Raising the owner brings its owned window along, still above it.
  f.d.set_window_pos(owner, kHwndTop, 0, 0, 0, 0, kQuiet);
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"owned", "owner", "top", "low"}));
  EXPECT_EQ(f.d.ancestor(owned, kGaRootOwner), owner);
  // The plain root follows parents only, so the owned window is its own root.
  EXPECT_EQ(f.d.ancestor(owned, kGaRoot), owned);
}

TEST(DesktopZOrder, WindowFromPointFindsChildrenAndSkipsWhatCannotBeHit) {
  DesktopFixture f;
  Hwnd back = f.window("back", {0, 0, 500, 500});
  Hwnd front = f.window("front", {100, 100, 300, 300});
  CreateParams p;
  p.class_name = "Child";
  p.style = kWsChild | kWsVisible;
  p.parent = front;
  // The rectangle is in screen coordinates, not relative to the parent: (160, 160) hits the child
  // although the parent starts at (100, 100).
  p.rect = {150, 150, 200, 200};
  Hwnd child = f.d.create_window(p);
  EXPECT_EQ(f.d.window_from_point({160, 160}), child);
  EXPECT_EQ(f.d.ancestor(child, kGaRoot), front);
  EXPECT_EQ(f.d.window_from_point({120, 120}), front);
  EXPECT_EQ(f.d.window_from_point({300, 300}), back) << "right and bottom edges are outside";
  // An elliptic region leaves the corners to the window below.
  f.d.set_window_region(front, f.d.create_elliptic_region(0, 0, 200, 200), true);
  // The region is relative to the window, so (101, 101) is its point (1, 1), outside the ellipse,
  // while (200, 200) is the centre.
  EXPECT_EQ(f.d.window_from_point({101, 101}), back);
  EXPECT_EQ(f.d.window_from_point({200, 200}), front);
  // Cloaked, minimized and click-through windows are not hit.
  f.d.set_cloaked(front, kDwmCloakedShell);
  EXPECT_EQ(f.d.window_from_point({200, 200}), back);
  // The cloak is taken off again so that the next miss can only come from the click-through style.
  f.d.set_cloaked(front, 0);
  f.d.set_ex_style(front, kWsExLayered | kWsExTransparent);
  EXPECT_EQ(f.d.window_from_point({200, 200}), back);
  f.d.show_window(back, kSwMinimize);
  // The front window is still click-through and the back one is now minimized, so nothing is left
  // to hit.
  EXPECT_EQ(f.d.window_from_point({10, 10}), 0u);
}

TEST(DesktopZOrder, ActivationRaisesAndMovesFocus) {
  DesktopFixture f;
  Hwnd a = f.window("a", {0, 0, 10, 10});
  Hwnd b = f.window("b", {0, 0, 10, 10});
  std::vector<std::pair<Hwnd, Msg>> seen;
  // Messages are recorded and still passed to the default procedure, so activation runs its normal
  // course.
  auto spy = make_wnd_proc([&](Hwnd h, Msg m, WParam w, LParam l) {
    if (m == kWmActivate || m == kWmSetFocus || m == kWmKillFocus || m == kWmNcActivate) seen.emplace_back(h, m);
    return f.d.def_window_proc(h, m, w, l);
  });
  f.d.set_window_proc(a, spy);
  f.d.set_window_proc(b, spy);
  ASSERT_TRUE(f.d.set_foreground(b));
  // Drops the messages of the first activation, which only puts b in front.
  seen.clear();
  ASSERT_TRUE(f.d.set_foreground(a));
  EXPECT_EQ(f.d.z_order().front(), a);
  EXPECT_EQ(f.d.focus(), a);
  EXPECT_EQ(f.d.active_window(), a);
  // The old window is deactivated before the new one is activated, and the focus moves only after
  // both.
  std::vector<std::pair<Hwnd, Msg>> want{{b, kWmNcActivate}, {b, kWmActivate}, {a, kWmNcActivate},
                                         {a, kWmActivate},   {b, kWmKillFocus}, {a, kWmSetFocus}};
  EXPECT_EQ(seen, want);
  // Hiding the foreground window hands the activation on.
  f.d.show_window(a, kSwHide);
  EXPECT_EQ(f.d.foreground(), b);
}

}  // namespace
}  // namespace norlet::platform
