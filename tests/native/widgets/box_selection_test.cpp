// Desktop box selection of note icons and the double-click carried through
// the embedded month, in the real application with its hook thread.
#include <gtest/gtest.h>

#include "fake_neighbours.h"
#include "hook_app.h"
#include "widgets/box_selection.h"

namespace norlet::widgets::testing {
namespace {

// The fake's callbacks fill these lists while the test polls them, so both sides take the mutex.
// The callbacks hold a pointer to this object, which therefore has to stay in place for as long as
// the fake may call them.
struct NoteTasks {
  std::mutex mutex;
  std::vector<Rect> boxes;
  std::vector<std::vector<std::string>> closed;
  std::vector<std::string> caught;  // what the next box catches
  int resets = 0;
  explicit NoteTasks(std::shared_ptr<norlet::test::FakeNotes> fake) {
    fake->on_select_note_cards_in_rect = [this](framework::App&, Rect box) {
      std::lock_guard lock(mutex);
      boxes.push_back(box);
      return caught;
    };
    fake->on_note_card_hover_reset = [this](framework::App&) {
      std::lock_guard lock(mutex);
      ++resets;
    };
    fake->on_close_selected_note_cards = [this](framework::App&, const std::vector<std::string>& ids) {
      std::lock_guard lock(mutex);
      closed.push_back(ids);
    };
  }
  // Runs `f` under the lock and returns its result by value, so nothing read this way refers to
  // the lists after the lock is released. The mutex is not recursive: `f` must not call read
  // again.
  template <class F> auto read(F f) {
    std::lock_guard lock(mutex);
    return f();
  }
};

struct Selection : HookApp {
  std::shared_ptr<norlet::test::FakeNotes> fake = norlet::test::fake_slot<norlet::test::FakeNotes>();
  // The fake is declared first because members are built in that order and this one hooks into it.
  NoteTasks tasks{fake};
  void drag(Point from, Point to) {
    input.mouse_down(from);
    input.mouse_move(to);
    input.mouse_up(to);
    settle();
  }
};

TEST(BoxSelection, ABoxNeedsMoreThanFourPixelsAndTheDesktopUnderItsStart) {
  Selection s;
  // Exactly 4 pixels each way, which is still not enough for a box.
  s.drag({300, 800}, {304, 804});
  s.drag({1500, 500}, {1000, 900});  // starts on the day widget
  EXPECT_EQ(s.tasks.read([&] { return s.tasks.boxes.size(); }), 0u);
  // 5 pixels across and 10 upwards make a box. It is reported with its edges in order, so the
  // end's y of 790 becomes the top. Waiting for a count of one also shows that neither earlier
  // drag came through late.
  s.drag({300, 800}, {305, 790});
  ASSERT_TRUE(norlet::test::eventually([&] { return s.tasks.read([&] { return s.tasks.boxes.size(); }) == 1; }));
  EXPECT_EQ(s.tasks.read([&] { return s.tasks.boxes[0]; }), (Rect{300, 790, 305, 800}));
}

TEST(BoxSelection, WhatABoxCatchesIsWhatDeleteCloses) {
  Selection s;
  s.d().set_foreground(s.shell->progman());
  s.tasks.read([&] { s.tasks.caught = {}; return 0; });
  s.drag({300, 800}, {600, 900});
  ASSERT_TRUE(norlet::test::eventually([&] { return s.tasks.read([&] { return s.tasks.boxes.size(); }) == 1; }));
  // The box is recorded inside the callback, before the caller has its result. Settling gives the
  // result time to take effect before the flag is checked.
  s.settle();
  EXPECT_FALSE(s.rt().note_selection_present.load()) << "a box over no card selects nothing";
  // key_down returns true when the key is passed on and false when the hook swallows it.
  EXPECT_TRUE(s.input.key_down(kVkDelete)) << "Delete reaches the desktop";
  s.input.key_up(kVkDelete);

  s.tasks.read([&] { s.tasks.caught = {"n1", "n2"}; return 0; });
  s.drag({300, 800}, {600, 900});
  // The wait is on the flag and the ids are read straight after, so the ids have to be in place by
  // the time the flag turns true.
  ASSERT_TRUE(norlet::test::eventually([&] { return s.rt().note_selection_present.load(); }));
  EXPECT_EQ(s.rt().note_selection_ids.get(), (std::vector<std::string>{"n1", "n2"}));
  EXPECT_FALSE(s.input.key_down(kVkDelete)) << "swallowed";
  s.input.key_up(kVkDelete);
  ASSERT_TRUE(norlet::test::eventually([&] { return s.tasks.read([&] { return s.tasks.closed.size(); }) == 1; }));
  EXPECT_EQ(s.tasks.read([&] { return s.tasks.closed[0]; }), (std::vector<std::string>{"n1", "n2"}));
  EXPECT_FALSE(s.rt().note_selection_present.load());
}

TEST(BoxSelection, SelectionKeysFollowWhatIsInFront) {
  struct Row {
    const char* name;
    bool desktop_in_front;
    int vk;
    bool passed_on;
    bool closes;
    bool still_selected;
  };
  // Backspace and Delete are swallowed and close the notes only with the desktop in front. Escape
  // there, or Backspace in an editor, drops the selection but is still passed on. Another key on
  // the desktop leaves the selection alone.
  const Row rows[] = {
      {"Backspace on the desktop", true, kVkBack, false, true, false},
      {"Delete on the desktop", true, kVkDelete, false, true, false},
      {"Escape on the desktop", true, kVkEscape, true, false, false},
      {"another key on the desktop", true, 'A', true, false, true},
      {"Backspace in an editor", false, kVkBack, true, false, false},
  };
  for (const auto& r : rows) {
    // A new application for each row, so the counts of closes and resets start from zero.
    Selection s;
    Hwnd editor = s.shell->open_app({});
    s.d().set_foreground(r.desktop_in_front ? s.shell->progman() : editor);
    s.settle();
    s.rt().note_selection_ids.set({"a", "b"});
    s.rt().note_selection_present.store(true);
    EXPECT_EQ(s.input.key_down(r.vk), r.passed_on) << r.name;
    s.input.key_up(r.vk);
    EXPECT_EQ(s.rt().note_selection_present.load(), r.still_selected) << r.name;
    if (r.closes) {
      ASSERT_TRUE(norlet::test::eventually([&] { return s.tasks.read([&] { return s.tasks.closed.size(); }) == 1; }));
      EXPECT_EQ(s.tasks.read([&] { return s.tasks.closed[0]; }), (std::vector<std::string>{"a", "b"}));
    } else if (!r.still_selected) {
      // A selection dropped without closing its notes has to reset the cards' hover state once.
      EXPECT_TRUE(norlet::test::eventually([&] { return s.tasks.read([&] { return s.tasks.resets; }) == 1; }))
          << r.name;
    }
  }
}

// An embedded month over the desktop icons at (100, 100), its header the top 30 pixels.
struct Embedded : Selection {
  Embedded() {
    CreateParams p;
    p.class_name = framework::kFrameworkWindowClass;
    p.style = kWsPopup;
    p.ex_style = kWsExNoActivate | kWsExToolWindow;
    p.rect = {100, 100, 780, 700};
    month = d().create_window(p);
    d().show_window(month, kSwShowNa);
    rt().month_embedded_hwnd.store(month);
    rt().month_embedded.store(true);
    // The icon covers x 120 to 196 and y 200 to 276, so the double-click at (150, 230) and (151,
    // 231) falls on it.
    rt().month_icon_rects.set({Rect{120, 200, 196, 276}});
  }
  // Pumps the shell first so that posted messages have arrived, then leaves out mouse moves, which
  // would upset the count of four.
  std::vector<Message> forwarded() {
    shell->pump();
    std::vector<Message> out;
    for (auto& m : shell->list_view_messages())
      if (m.message != kWmMouseMove) out.push_back(m);
    return out;
  }
  Hwnd month = 0;
};

TEST(BoxSelection, ADoubleClickThroughTheEmbeddedMonthReachesTheIcons) {
  Embedded e;
  // The first click is passed on as usual, since nothing yet shows that a second will follow.
  EXPECT_TRUE(e.input.click({150, 230}));
  EXPECT_FALSE(e.input.mouse_down({151, 231})) << "the second press is swallowed";
  EXPECT_FALSE(e.input.mouse_up({151, 231}));
  ASSERT_TRUE(norlet::test::eventually([&] { return e.forwarded().size() == 4; }));
  auto got = e.forwarded();
  std::vector<Msg> kinds;
  for (auto& m : got) {
    kinds.push_back(m.message);
    // The icon list's client origin lies at the screen's origin here, so the screen point (151,
    // 231) is also the client point.
    EXPECT_EQ(m.lparam, make_lparam(151, 231)) << "the second press's client point for all four";
  }
  // The first click went to the month, not to the icons, so the whole sequence is sent: a plain
  // press and release, then the double-click press and its release.
  EXPECT_EQ(kinds, (std::vector<Msg>{kWmLButtonDown, kWmLButtonUp, kWmLButtonDblClk, kWmLButtonUp}));
  EXPECT_EQ(e.lines->count("[month-icons-v2] forward double-click screen=(151,231) listview_client=(151,231) posted=true"),
            1);
}

TEST(BoxSelection, FarApartOrOnTheHeaderNothingIsForwarded) {
  Embedded e;
  e.input.click({150, 230});
  EXPECT_TRUE(e.input.click({153, 230})) << "3 pixels apart: two single clicks";
  // The month starts at y 100, so y 110 is inside its 30 pixel header. Two clicks on the same
  // point would otherwise make a double-click.
  e.input.click({150, 110});
  EXPECT_TRUE(e.input.click({150, 110}));
  // Settling comes before the counts, so that a late forward would still be seen by the check for
  // none.
  e.settle();
  // Both presses on the header arm it, and the grace count stands at its full value afterwards.
  EXPECT_EQ(e.lines->count("[month-header-input-v1] armed from low-level hook screen=(150,110)"), 2);
  EXPECT_EQ(e.rt().month_header_grace_ticks.load(), kMonthHeaderGraceTicks);
  EXPECT_EQ(e.lines->count("[month-icons-v2]"), 0);
}

}  // namespace
}  // namespace norlet::widgets::testing
