// Note cards on the desktop, their marquee, the card menu and the overlay.
#include "notes/note_cards.h"

#include "notes/card_proc.h"
#include "notes/note_card_state.h"
#include "notes/note_marquee.h"
#include "notes/note_menu.h"
#include "platform/sim/desktop_windows.h"
#include "popup_fixture.h"

namespace norlet {
namespace {
using namespace notes;

TEST(NoteCardSize, IconAndWindowSizes) {
  struct Case {
    std::int32_t requested;
    int icon;
    double width, height;
  } cases[] = {{0, 48, 86, 98},     {-5, 48, 86, 98},   {19, 48, 86, 98},    {20, 20, 86, 70},
               {160, 160, 272, 210}, {161, 48, 86, 98}, {100, 100, 170, 150}};
  // Sizes from 20 to 160 are kept and the others fall back to 48. The rows fit a width of 1.7
  // times the icon but at least 86, and a height of the icon plus 50: 100 gives 170 by 150, while
  // 48 would give 81.6 and so gets 86.
  for (const auto& c : cases) {
    EXPECT_EQ(icon_size(c.requested), c.icon) << c.requested;
    auto s = card_window_size(icon_size(c.requested));
    EXPECT_DOUBLE_EQ(s.width, c.width) << c.requested;
    EXPECT_DOUBLE_EQ(s.height, c.height) << c.requested;
  }
}

TEST(NoteCardSlot, ContinuesTheDesktopsColumnMajorIconOrder) {
  // 1040 / 100 gives ten rows. Card 0 takes index 3 and so y 300; card 7 takes index 10, the top
  // of column 1. An 86 wide card centred in a 75 wide cell starts at -5.5, rounded to -6, or at
  // 69.5, rounded to 70.
  GridMetrics desk{.icon_count = 3, .cell_width = 75, .cell_height = 100, .work_area = {0, 0, 1920, 1040}};
  // No full cell fits in a height of 50, yet a column still counts as one row, so each card moves
  // one column to the right.
  GridMetrics one_row{.icon_count = 0, .cell_width = 75, .cell_height = 102, .work_area = {0, 0, 1920, 50}};
  // Three rows fit in the height of 300, so index 4 is column 1, row 1. At scale 1.5 the card is
  // 129 wide: 100 + 80 + (80 - 129) / 2 = 155.5, rounded to 156, and y is 40 + 100.
  GridMetrics offset{.icon_count = 0, .cell_width = 80, .cell_height = 100, .work_area = {100, 40, 900, 340}};
  struct Case {
    const char* name;
    GridMetrics g;
    int placed;
    double scale;
    platform::Point want;
  } cases[] = {
      {"first card after three icons", desk, 0, 1, {-6, 300}},
      {"second card", desk, 1, 1, {-6, 400}},
      {"past the column's end", desk, 7, 1, {70, 0}},
      {"one-cell work area: side by side", one_row, 2, 1, {145, 0}},
      {"work area offset, scale 1.5", offset, 4, 1.5, {156, 140}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grid_slot(c.g, c.placed, 86, c.scale), c.want) << c.name;
  }
}

struct NoteCards : test::PopupFixture {
  platform::sim::DesktopWindows shell{app.desktop()};
  std::vector<Json> closed;
  NoteCards() {
    note_card_state().clear();
    app.listen("note-card-closed", [this](const std::string&, const Json& p) { closed.push_back(p); });
  }
  ~NoteCards() override { note_card_state().clear(); }
  // Returns the command's answer, which is null on success. The data travels as JSON text inside
  // the arguments, and size 0 selects the default icon.
  Json open(const std::string& id, int x, int y, int size = 0, const std::string& data = R"({"title":"t"})") {
    return call("open_note_card", {{"id", id}, {"data", data}, {"x", x}, {"y", y}, {"size", size}}).second;
  }
  std::vector<std::string> evals(const std::string& label) { return v.backend().page(label)->evals(); }
  std::string last_hover(const std::string& label) {
    auto all = evals(label);
    // Searches from the end, since the page has also received other scripts and earlier hover
    // states.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->find("__noteCardHover") != std::string::npos) return *it;
    }
    return {};
  }
  // The icon list of the overlay's data script.
  static Json overlay_icons(const std::string& script) {
    const std::string from = "window.__SELECT__ = { icons: ", to = ", scale: ";
    // The end marker is searched from the back, so the same text inside a title cannot cut the
    // list short.
    auto a = script.find(from), b = script.rfind(to);
    if (a == std::string::npos || b == std::string::npos) return nullptr;
    return Json::parse(script.substr(a + from.size(), b - a - from.size()), nullptr, false);
  }
};

TEST_F(NoteCards, NewCardsTakeTheNextSlotsAndUpdatesStayPut) {
  shell.set_icon_spacing(80, 100);
  shell.add_icon("a", {0, 0, 80, 100});
  shell.add_icon("b", {0, 100, 80, 200});
  EXPECT_EQ(open("1", -1, -1), nullptr);
  // One negative coordinate is enough to ask for a slot, and data that is not JSON reaches the
  // page as null.
  EXPECT_EQ(open("2", 10, -1, 0, "not json"), nullptr);
  auto first = rect("note-card-1"), second = rect("note-card-2");
  // Two icons fill rows 0 and 1, so the cards get y 200 and 300; x is (80 - 86) / 2 = -3.
  EXPECT_EQ(std::pair(first.left, first.top), std::pair(-3, 200));
  EXPECT_EQ(std::pair(second.left, second.top), std::pair(-3, 300));
  EXPECT_EQ(std::pair(first.width(), first.height()), std::pair(86, 98));
  auto card = window("note-card-2");
  EXPECT_TRUE(card->is_visible());
  EXPECT_FALSE(card->options().focused || card->options().always_on_top || card->options().minimizable);
  auto scripts = card->init_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[1], R"(window.__NOTE_CARD__ = {"id":"2","data":null}; window.__NOTE_ICON_PX__ = 48;)");
  EXPECT_TRUE(app.desktop().get_prop(card->hwnd(), kPreviousProcProp));
  EXPECT_TRUE(app.desktop().get_prop(card->hwnd(), "QuonDeskWidget"));

  // An open card keeps its place unless both coordinates are given.
  EXPECT_EQ(open("1", 10, -1, 100), nullptr);
  EXPECT_EQ(std::pair(rect("note-card-1").left, rect("note-card-1").top), std::pair(first.left, first.top));
  // The new size applies even though the move was ignored: 1.7 * 100 = 170.
  EXPECT_EQ(rect("note-card-1").width(), 170);
  EXPECT_EQ(evals("note-card-1").back(),
            R"((function(){window.__NOTE_CARD__={"id":"1","data":{"title":"t"}};if(window.__noteCardApply))"
            R"(window.__noteCardApply(window.__NOTE_CARD__.data);if(window.__noteCardSetIconPx))"
            R"(window.__noteCardSetIconPx(100);})();)");
  open("1", 500, 600);
  EXPECT_EQ(std::pair(rect("note-card-1").left, rect("note-card-1").top), std::pair(500, 600));

  EXPECT_EQ(call("resize_note_card", {{"id", "1"}, {"size", 160}}).second, nullptr);
  // The top left corner stays put: 500 + 272 = 772 and 600 + 210 = 810.
  EXPECT_EQ(rect("note-card-1"), (platform::Rect{500, 600, 772, 810}));
  EXPECT_EQ(evals("note-card-1").back(), "window.__noteCardSetIconPx&&window.__noteCardSetIconPx(160);");
  // Resizing or closing an unknown card is answered with null, not with an error.
  EXPECT_EQ(call("resize_note_card", {{"id", "none"}, {"size", 1}}).second, nullptr);
  EXPECT_EQ(call("close_note_card", {{"id", "none"}}).second, nullptr);
  EXPECT_EQ(call("close_note_card", {{"id", "1"}}).second, nullptr);
  v.flush_main();
  EXPECT_FALSE(window("note-card-1"));
}

TEST_F(NoteCards, MarqueeMarksTouchedCardsAndClosesTheCaughtOnes) {
  open("a", 100, 100);  // 86 x 98
  open("b", 400, 100);
  struct Case {
    const char* name;
    platform::Rect box;
    std::vector<std::string> want;
  } cases[] = {
      {"touches a's right edge only", {186, 0, 300, 100}, {"a"}},
      {"covers both", {0, 0, 1000, 1000}, {"a", "b"}},
      {"between them", {200, 0, 399, 1000}, {}},
      {"touches b's bottom edge", {450, 198, 460, 300}, {"b"}},
  };
  // Edges count as touching. Card a spans 100 to 186 and 100 to 198, so the first box meets it at
  // the single point (186, 100), while the box ending at 399 misses b by one. Each call replaces
  // the earlier selection.
  for (const auto& c : cases) {
    note_card_hover_script(app, c.box);
    EXPECT_EQ(note_card_state().selection(), c.want) << c.name;
    EXPECT_EQ(note_card_state().note_card_selection_active.load(), !c.want.empty()) << c.name;
  }
  v.flush_main();
  // The last box caught b alone, so the latest script for a clears its mark.
  EXPECT_EQ(last_hover("note-card-b"), "window.__noteCardHover&&window.__noteCardHover(true);");
  EXPECT_EQ(last_hover("note-card-a"), "window.__noteCardHover&&window.__noteCardHover(false);");

  close_selected_note_cards(app, {"b", "gone"});
  v.flush_main();
  EXPECT_FALSE(window("note-card-b"));
  EXPECT_TRUE(window("note-card-a"));
  // An id without a window is still reported as closed, so listeners hear of both ids passed in.
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[1], (Json{{"id", "gone"}}));
  EXPECT_TRUE(note_card_state().selection().empty());
}

TEST(NoteMenu, ClampedToThePrimaryMonitor) {
  struct Case {
    int x, y;
    double scale;
    platform::Point want;
  } cases[] = {
      {100, 100, 1, {100, 100}},    {1900, 1060, 1, {1730, 1028}}, {0, 0, 1, {0, 0}},
      {1800, 1050, 1.5, {1635, 1002}}, {-50, 2000, 1, {-50, 1028}},
  };
  // The menu takes 190 by 52 times the scale: 1920 - 190 = 1730, and at 1.5 the limits are 1920 -
  // 285 = 1635 and 1080 - 78 = 1002. The left edge is not clamped, so x -50 stays.
  for (const auto& c : cases) {
    EXPECT_EQ(note_menu_position(1920, 1080, c.scale, c.x, c.y), c.want) << c.x << "," << c.y << " @" << c.scale;
  }
}

TEST_F(NoteCards, MenuIsRebuiltEveryTime) {
  EXPECT_EQ(call("open_note_menu", {{"id", "n1"}, {"x", 1900}, {"y", 10}}).second, nullptr);
  auto first = window("note-menu");
  ASSERT_TRUE(first);
  EXPECT_EQ(rect("note-menu").left, 1730);
  EXPECT_EQ(first->init_scripts()[1], R"(window.__NOTE_MENU__ = {"id":"n1"};)");
  EXPECT_EQ(app.desktop().get_prop(first->hwnd(), "QuonWidgetPopup"), 1);
  call("open_note_menu", {{"id", "n2"}, {"x", 5}, {"y", 6}});
  auto second = window("note-menu");
  // An open menu is closed and a new one built, unlike the overlay, which is kept and refocused.
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->closed());
  EXPECT_EQ(std::pair(rect("note-menu").left, rect("note-menu").top), std::pair(5, 6));
}

TEST_F(NoteCards, OverlayListsTheOpenCardsAndAReopenOnlyRefocuses) {
  one_monitor(2880, 1620, 1.5);
  open("a", 10, 20);
  open("b", 300, 20);
  // Card b has a fractional size and no title, so it gets 48 and the untitled text; x has no open
  // card and is left out.
  const std::string icons = R"([{"id":"a","size":36,"title":"A"},{"id":"b","size":2.5},{"id":"x","size":40}])";
  EXPECT_EQ(call("open_note_select_overlay", {{"icons", icons}, {"scale", 1.5}}).second, nullptr);
  EXPECT_TRUE(note_card_state().note_select_overlay_open.load());
  auto overlay = window("note-select-overlay");
  ASSERT_TRUE(overlay);
  EXPECT_EQ(rect("note-select-overlay"), (platform::Rect{0, 0, 1920, 1080}));
  auto a = rect("note-card-a"), b = rect("note-card-b");
  Json want = Json::array(
      {{{"id", "a"}, {"x", 10}, {"y", 20}, {"w", a.width()}, {"h", a.height()}, {"size", 36}, {"title", "A"}},
       {{"id", "b"}, {"x", 300}, {"y", 20}, {"w", b.width()}, {"h", b.height()}, {"size", 48}, {"title", kUntitledNote}}});
  EXPECT_EQ(overlay_icons(overlay->init_scripts()[1]), want);
  EXPECT_NE(overlay->init_scripts()[1].find(", scale: 1.5 };"), std::string::npos);
  // The cards refuse the hide request and stay under the backdrop.
  EXPECT_TRUE(window("note-card-a")->is_visible());

  // Takes the focus away first; otherwise the check below could pass without any refocus.
  app.desktop().set_foreground(window("note-card-a")->hwnd());
  call("open_note_select_overlay", {{"icons", "not json"}, {"scale", 0.05}});
  EXPECT_EQ(window("note-select-overlay"), overlay);
  EXPECT_TRUE(overlay->is_focused());

  EXPECT_EQ(call("close_note_select_overlay").second, nullptr);
  // The flag drops by the time the command has answered, before the flush that precedes the window
  // check. The card timer holds its layering while this flag is set.
  EXPECT_FALSE(note_card_state().note_select_overlay_open.load());
  v.flush_main();
  EXPECT_FALSE(window("note-select-overlay"));
  // With an empty list the open cards still appear, since the entries follow the windows and the
  // argument merely adds size and title.
  call("open_note_select_overlay", {{"icons", "[]"}, {"scale", 0}});
  EXPECT_EQ(overlay_icons(window("note-select-overlay")->init_scripts()[1])[0]["title"], kUntitledNote);
}

}  // namespace
}  // namespace norlet
