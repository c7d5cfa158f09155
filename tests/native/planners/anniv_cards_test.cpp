// Anniversary cards on the desktop: their sizes, the row of new cards, the
// card commands and the card's window procedure with its layering timer.
#include "planners/anniv_card_layout.h"

#include "planner_fixture.h"
#include "planners/anniv_card_proc.h"
#include "planners/planner_state.h"
#include "platform/win_records.h"

namespace norlet {
namespace {
using namespace planners;

// A given width or height replaces only its own side, and the other still comes from the template:
// a ticket with w 400 keeps its height of 132. Template names are case-sensitive, and whatever
// names no known template, down to data that is no object, falls back to 312 x 100.
TEST(AnnivCardSize, TemplateTableIsExactAndOverridesStandAlone) {
  struct Case {
    const char* name;
    Json data;
    std::optional<double> w, h;
    CardSize want;
  } cases[] = {
      {"ring", {{"template", "ring"}}, {}, {}, {168, 198}},
      {"polaroid", {{"template", "polaroid"}}, {}, {}, {170, 190}},
      {"other case", {{"template", "Quon"}}, {}, {}, {312, 100}},
      {"empty", {{"template", ""}}, {}, {}, {312, 100}},
      {"missing", {{"title", "x"}}, {}, {}, {312, 100}},
      {"not a text", {{"template", 3}}, {}, {}, {312, 100}},
      {"not an object", nullptr, {}, {}, {312, 100}},
      {"w alone", {{"template", "ticket"}}, 400.0, {}, {400, 132}},
      {"h alone", {{"template", "heart"}}, {}, 250.0, {168, 250}},
  };
  for (const auto& c : cases) EXPECT_EQ(card_size(c.data, c.w, c.h), c.want) << c.name;
}

// Cards stand 16 apart and the whole row is centred: two of 312 take 640, so the row starts at
// (1920 - 640) / 2 = 640 and the new card at 640 + 328 = 968. Widths and monitor are unscaled and
// the results scaled: (1280 - 312) / 2 = 484, times 1.5 is 726.
TEST(AnnivCardRow, CentredOnThePrimaryMonitor) {
  struct Case {
    const char* name;
    // Each RowCard is a width and its present x. They are placed by that x, and others_x follows
    // the same order: the card at 10 gets 619 though it is listed second. The new card goes last.
    std::vector<RowCard> others;
    double width, monitor, scale;
    std::vector<int> others_x;
    int new_x, y;
  } cases[] = {
      {"first pass card", {}, 312, 1920, 1, {}, 804, 48},
      {"second pass card", {{312, 804}}, 312, 1920, 1, {640}, 968, 48},
      {"kept in left-to-right order", {{168, 900}, {312, 10}}, 170, 1920, 1, {619, 947}, 1131, 48},
      {"scale 1.5", {}, 312, 1280, 1.5, {}, 726, 72},
      {"wider than the monitor", {{312, 0}, {312, 1}, {312, 2}}, 312, 1000, 1, {0, 328, 656}, 984, 48},
  };
  // In the last case the row needs 1296 of 1000; it starts at 0 instead of a negative x, and the
  // new card runs off the right side.
  for (auto& c : cases) {
    auto placed = row_layout(c.others, c.width, c.monitor, c.scale);
    EXPECT_EQ(placed.others_x, c.others_x) << c.name;
    EXPECT_EQ(placed.new_x, c.new_x) << c.name;
    EXPECT_EQ(placed.y, c.y) << c.name;
  }
}

using AnnivCards = test::PlannerFixture;

// One long sequence: each step starts from the windows the step before has left, so moving or
// dropping a call changes the numbers further down.
TEST_F(AnnivCards, NewCardsFormARowAndReopeningUpdatesInPlace) {
  EXPECT_EQ(open_card("1", -1, -1), nullptr);
  EXPECT_EQ(rect("anniv-card-1"), (platform::Rect{804, 48, 1116, 148}));
  // x = 0 with y = -1 is no position: the row again, the first card moves left.
  EXPECT_EQ(open_card("2", 0, -1, Json{{"template", "ring"}}), nullptr);
  // The row is now 312 + 16 + 168 = 496 wide, so it starts at (1920 - 496) / 2 = 712 and the ring
  // follows at 712 + 328 = 1040.
  EXPECT_EQ(rect("anniv-card-1").left, 712);
  EXPECT_EQ(rect("anniv-card-2"), (platform::Rect{1040, 48, 1208, 246}));

  auto card = window("anniv-card-2");
  EXPECT_TRUE(card->is_visible());
  EXPECT_FALSE(card->options().focused || card->options().minimizable || card->options().maximizable);
  EXPECT_TRUE(card->options().skip_taskbar && card->options().transparent && card->options().resizable);
  auto scripts = card->init_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  // The data is there as a script run at page creation, so a new card can read it without waiting
  // for a message.
  EXPECT_EQ(scripts[1], R"(window.__ANNIV_CARD__ = {"id":"2","data":{"template":"ring"}};)");
  auto& d = app.desktop();
  EXPECT_TRUE(d.get_prop(card->hwnd(), kAnnivOldProcProp));
  EXPECT_TRUE(d.has_timer(card->hwnd(), kAnnivCardTimerId));
  // A missing attribute reads as 0, which is neither of the two values wanted here, so a card that
  // did not set them fails.
  EXPECT_EQ(d.dwm_get_attribute(card->hwnd(), platform::kDwmwaWindowCornerPreference).value_or(0),
            platform::kDwmwcpDoNotRound);
  EXPECT_EQ(d.dwm_get_attribute(card->hwnd(), platform::kDwmwaBorderColor).value_or(0), platform::kDwmwaColorNone);
  EXPECT_FALSE(topmost("anniv-card-2"));

  // An open card: x = 0, y = -1 leaves it in place; only w given takes the
  // template's height, not the current one; the others stay where they are.
  call("resize_anniv_card", {{"id", "2"}, {"w", 300}, {"h", 300}});
  EXPECT_EQ(open_card("2", 0, -1, Json{{"template", "ring"}, {"title", "new"}}, {{"w", 200}}), nullptr);
  // 1040 + 200 = 1240 for the given width, and 48 + 198 = 246 for the ring's own height; the 300
  // set just before is gone.
  EXPECT_EQ(rect("anniv-card-2"), (platform::Rect{1040, 48, 1240, 246}));
  EXPECT_EQ(rect("anniv-card-1").left, 712);
  // An open card gets its data by script. The global is replaced first, so a page that has not yet
  // defined its apply function still finds the new data there.
  EXPECT_EQ(v.backend().page("anniv-card-2")->evals().back(),
            R"((function(){window.__ANNIV_CARD__={"id":"2","data":{"template":"ring","title":"new"}};)"
            R"(if(window.__annivCardApply)window.__annivCardApply(window.__ANNIV_CARD__.data);})();)");
  open_card("2", 30, 40, "not json");
  EXPECT_EQ(rect("anniv-card-2").left, 30);
  EXPECT_EQ(rect("anniv-card-2").width(), 200);  // no w or h: the size stays

  // Resize moves only with both x and y.
  call("resize_anniv_card", {{"id", "1"}, {"w", 150}, {"h", 95}, {"x", 5}});
  // An x without a y is ignored: the left edge stays at 712 and only the size changes, to 712 +
  // 150 = 862 and 48 + 95 = 143.
  EXPECT_EQ(rect("anniv-card-1"), (platform::Rect{712, 48, 862, 143}));
  call("resize_anniv_card", {{"id", "1"}, {"w", 150}, {"h", 95}, {"x", 5}, {"y", 6}});
  EXPECT_EQ(rect("anniv-card-1").left, 5);
  // An id with no open card is no error: resize and close both succeed with null.
  EXPECT_EQ(call("resize_anniv_card", {{"id", "none"}, {"w", 1}, {"h", 1}}), std::pair(true, Json(nullptr)));
  EXPECT_EQ(call("close_anniv_card", {{"id", "none"}}), std::pair(true, Json(nullptr)));
  EXPECT_EQ(call("close_anniv_card", {{"id", "1"}}), std::pair(true, Json(nullptr)));
  // The window is looked up only after the main queue has run, since closing finishes there.
  v.flush_main();
  EXPECT_FALSE(window("anniv-card-1"));
}

TEST_F(AnnivCards, InvalidDataGivesThePassSizeAndNullData) {
  open_card("x", 100, 100, "{broken");
  EXPECT_EQ(rect("anniv-card-x"), (platform::Rect{100, 100, 412, 200}));
  // Text that does not parse becomes null in the script. Pasted in as it came, it would break the
  // script and leave the card without its id too.
  EXPECT_EQ(window("anniv-card-x")->init_scripts()[1], R"(window.__ANNIV_CARD__ = {"id":"x","data":null};)");
}

TEST_F(AnnivCards, ProcedureKeepsTheCardOnScreen) {
  open_card("p", 100, 100);
  auto h = hwnd("anniv-card-p");
  auto& d = app.desktop();
  struct Case {
    const char* name;
    platform::Msg msg;
    platform::WParam wp;
    platform::LResult want;
  } cases[] = {
      {"minimize command swallowed", platform::kWmSysCommand, platform::kScMinimize, 0},
      {"minimize command with low bits", platform::kWmSysCommand, platform::kScMinimize | 2, 0},
  };
  // Windows uses the low four bits of a system command itself, so the procedure has to mask them
  // before comparing; the second case carries a 2 there.
  for (const auto& c : cases) {
    EXPECT_EQ(d.send_message(h, c.msg, c.wp, 0), c.want) << c.name;
    EXPECT_FALSE(d.is_iconic(h)) << c.name;
  }
  // The procedure edits this structure in place. It takes the hide flag out and puts "no move" and
  // "no size" in, because position and size are zero here and would otherwise be applied to the
  // card.
  platform::WindowPos hide{};
  hide.hwnd = h;
  hide.flags = platform::kSwpHideWindow;
  d.send_message(h, platform::kWmWindowPosChanging, 0, reinterpret_cast<platform::LParam>(&hide));
  EXPECT_EQ(hide.flags, platform::kSwpNoMove | platform::kSwpNoSize);
  // The same request by the ordinary route: the card's procedure sees it on the way, and the card
  // stays visible.
  d.set_window_pos(h, 0, 0, 0, 0, 0, platform::kSwpHideWindow | platform::kSwpNoMove | platform::kSwpNoSize);
  EXPECT_TRUE(d.is_visible(h));
  // A minimise that got past the command filter is answered too: on this message the card comes
  // back on top.
  d.send_message(h, platform::kWmSize, platform::kSizeMinimized, 0);
  EXPECT_TRUE(topmost("anniv-card-p"));
}

TEST_F(AnnivCards, TimerSinksACoveredCardAndRestoresAHiddenOne) {
  open_card("t", 100, 100);  // 312 x 100: sample rows at y = 105, 115, ... 195
  auto h = hwnd("anniv-card-t");
  auto& d = app.desktop();
  // Sends the timer message straight to the procedure, so each step is one tick and does not
  // depend on the clock.
  auto tick = [&] { return d.send_message(h, platform::kWmTimer, kAnnivCardTimerId, 0); };

  EXPECT_EQ(tick(), 0);
  EXPECT_TRUE(topmost("anniv-card-t")) << "nothing covers it";
  // The window ends at y = 190, so it covers the samples from 105 to 185 and misses the one at
  // 195.
  auto nine = foreign_window({0, 100, 120, 190});  // the first column, nine of its ten samples
  tick();
  EXPECT_TRUE(topmost("anniv-card-t")) << "9 samples covered";
  // The height grows from 90 to 100, so the lower edge reaches 200 and the tenth sample, at 195,
  // is covered. Ten is where the card gives way.
  d.set_window_pos(nine, 0, 0, 100, 120, 100, platform::kSwpNoZOrder | platform::kSwpNoActivate);
  tick();
  EXPECT_FALSE(topmost("anniv-card-t")) << "10 samples covered";
  // Losing the topmost state is not enough: the card must also lie under the window that covers
  // it.
  EXPECT_TRUE(below("anniv-card-t", nine));

  // During a drag the card stays where it is in the z-order.
  d.show_window(nine, platform::kSwHide);
  planner_state(app).drag_started(app);
  tick();
  EXPECT_FALSE(topmost("anniv-card-t"));
  // Cloaked (or minimised, or hidden) cards are still brought back.
  d.set_cloaked(h, 1);
  tick();
  EXPECT_TRUE(topmost("anniv-card-t"));
  d.set_cloaked(h, 0);
  // Balances drag_started above, so the count of running drags is back at zero.
  planner_state(app).drag_ended(app);
}

}  // namespace
}  // namespace norlet
