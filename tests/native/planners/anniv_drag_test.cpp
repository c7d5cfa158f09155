// Dragging an anniversary out of the day widget onto the desktop, driven by
// the model's mouse on the virtual clock.
#include "planners/anniv_drag.h"

#include "planner_fixture.h"
#include "planners/planner_state.h"
#include "platform/sim/input.h"
#include "widgets/runtime_state.h"

namespace norlet {
namespace {
using namespace planners;
using platform::Point;

TEST(AnnivDragGrip, ClampedToTheCardAndScaledByThePrimaryMonitor) {
  struct Case {
    const char* name;
    std::optional<double> offset;
    double size, scale;
    int want;
  } cases[] = {
      {"missing: the middle of a pass card", {}, 312, 1, 156},
      {"2 is raised to 8", 2.0, 312, 1, 8},
      {"polaroid's far edge", 500.0, 170, 1, 162},
      {"polaroid's height", 0.0, 190, 1, 8},
      {"scale 1.5", 20.0, 100, 1.5, 30},
  };
  for (const auto& c : cases) EXPECT_EQ(grip_offset(c.offset, c.size, c.scale), c.want) << c.name;
}

TEST(AnnivDragRelease, CancelsOnlyInsideTheDayWidgetEdgesIncluded) {
  // The right and bottom edges count as inside, unlike the usual Windows rectangle: (1900, 700)
  // cancels and y = 701 does not.
  platform::Rect day{1500, 100, 1900, 700};
  struct Case {
    Point c;
    bool want;
  } cases[] = {{{1500, 100}, true}, {{1900, 700}, true}, {{1700, 400}, true}, {{1499, 400}, false},
               {{1700, 701}, false}};
  for (const auto& c : cases) EXPECT_EQ(release_cancels(day, c.c), c.want) << c.c.x << "," << c.c.y;
  // Without a day widget there is nothing to drop back onto, so no release cancels.
  EXPECT_FALSE(release_cancels(std::nullopt, {1700, 400}));
}

struct AnnivDrag : test::PlannerFixture {
  platform::sim::Input input{app.desktop()};
  // Guards `dropped`, which the event listener fills and the test reads; drops() hands out a copy
  // so that the lock is not held during comparisons.
  std::mutex mutex;
  std::vector<Json> dropped;
  widgets::WidgetRuntime& rt = widgets::widget_runtime(app);

  AnnivDrag() {
    // A stand-in day widget where the test wants it.
    if (auto day = window("desktop-day")) day->close();
    v.flush_main();
    framework::WindowOptions o;
    o.label = "desktop-day";
    o.url = "test.html";
    o.x = 1500, o.y = 100, o.width = 400, o.height = 600;
    (void)app.build_window(o);
    app.listen("anniv-card-dropped", [this](const std::string&, const Json& p) {
      std::lock_guard lock(mutex);
      dropped.push_back(p);
    });
  }
  std::vector<Json> drops() {
    std::lock_guard lock(mutex);
    return dropped;
  }
  bool dragging() { return planner_state(app).anniv_drag_active(); }
  // Presses at `from`, starts the drag with a 20 x 10 grip, waits until it follows.
  void start(const std::string& id, Point from, const Json& extra = Json::object()) {
    // The button goes down before the command is called, as when a real drag begins.
    input.mouse_down(from);
    Json args{{"id", id}, {"data", R"({"template":"pass"})"}, {"offsetX", 20}, {"offsetY", 10}};
    // Keys in `extra` are added to the arguments and replace those of the same name.
    args.update(extra);
    EXPECT_EQ(call("start_anniv_drag_to_desktop", args), std::pair(true, Json(nullptr)));
    // The command returns while the drag goes on, so the helper waits for both the flag and the
    // card's window. A failed ASSERT here leaves only the helper, not the test that called it.
    ASSERT_TRUE(advance_until([&] { return dragging() && window("anniv-card-" + id); }, 10, 200));
  }
  void move_to(const std::string& id, Point p) {
    input.mouse_move(p);
    // The card's left edge is the pointer less the grip of 20. Waiting for it ensures that the
    // move has been handled before the test goes on.
    ASSERT_TRUE(advance_until([&] { return rect("anniv-card-" + id).left == p.x - 20; }, 10, 200));
  }
  void release(Point p) {
    input.mouse_up(p);
    // Waits for the end of the drag, so that the checks after it see the outcome and not a card
    // still in motion.
    ASSERT_TRUE(advance_until([&] { return !dragging(); }, 10, 200));
  }
};

TEST_F(AnnivDrag, DroppedOnTheDesktopTheCardStaysAndTheWidgetHears) {
  start("a", {700, 500});
  EXPECT_TRUE(rt.anniv_drag_active.load());
  EXPECT_TRUE(topmost("anniv-card-a"));
  move_to("a", {900, 600});
  release({900, 600});
  EXPECT_FALSE(rt.anniv_drag_active.load());
  // The event reports the card's corner and not the pointer: 900 - 20 = 880 and 600 - 10 = 590.
  EXPECT_EQ(drops(), (std::vector<Json>{{{"id", "a"}, {"x", 880}, {"y", 590}}}));
  EXPECT_EQ(rect("anniv-card-a").left, 880);
  EXPECT_FALSE(topmost("anniv-card-a"));
}

TEST_F(AnnivDrag, ReleasedOnTheDayWidgetsEdgeANewCardCloses) {
  start("b", {700, 500});
  // The widget spans 1500 to 1900 and 100 to 700, so this is its lower left corner, where both
  // edges count as inside.
  move_to("b", {1500, 700});
  release({1500, 700});
  v.flush_main();
  EXPECT_FALSE(window("anniv-card-b"));
  EXPECT_TRUE(drops().empty());
}

TEST_F(AnnivDrag, ACardThatWasOpenGoesBackToItsPlace) {
  open_card("c", 100, 120);
  // The press point inside the widget gives the start: day (1500, 100) + (30, 40).
  start("c", {1530, 140}, {{"cursorClientX", 30}, {"cursorClientY", 40}});
  move_to("c", {600, 600});
  release({1600, 300});
  // The release lies inside the widget and cancels the drag. As the card was open before, it
  // returns to where it stood instead of being closed.
  EXPECT_EQ(std::pair(rect("anniv-card-c").left, rect("anniv-card-c").top), std::pair(100, 120));
  EXPECT_TRUE(window("anniv-card-c"));
  EXPECT_TRUE(drops().empty());
}

TEST_F(AnnivDrag, ANegativeStartUsesTheRowThenFollowsThePointer) {
  start("n", {5, 5});
  // Built by the row layout first: p0 = (-15, -5) is no position.
  EXPECT_EQ(rect("anniv-card-n").top, 48);
  // From the first move on the pointer decides: the card leaves its place in the row for x = 300 -
  // 20 = 280.
  move_to("n", {300, 300});
  release({300, 300});
  EXPECT_EQ(drops().size(), 1u);
}

TEST_F(AnnivDrag, HeldForTenSecondsTheDragIsAbandoned) {
  start("h", {700, 500});
  // The button is still down all this time, so it is the time limit and not a release that ends
  // the drag.
  v.advance(10000);
  ASSERT_TRUE(advance_until([&] { return !dragging(); }, 10, 500));
  // A release after the drag was given up must not count as a drop; the card stays open and no
  // event is sent.
  input.mouse_up({700, 500});
  v.advance(100);
  EXPECT_TRUE(drops().empty());
  EXPECT_TRUE(window("anniv-card-h"));
}

// Drags are counted, and the flag in the widget runtime has to follow the count: it stays set
// after the first end and clears at the second.
TEST_F(AnnivDrag, TwoDragsKeepTheFlagUntilBothEnd) {
  auto& s = planner_state(app);
  s.drag_started(app);
  s.drag_started(app);
  s.drag_ended(app);
  EXPECT_TRUE(s.anniv_drag_active());
  EXPECT_TRUE(rt.anniv_drag_active.load());
  s.drag_ended(app);
  EXPECT_FALSE(s.anniv_drag_active());
  EXPECT_FALSE(rt.anniv_drag_active.load());
  s.drag_ended(app);  // an extra end does not go below zero
  EXPECT_EQ(s.running_drags(), 0);
}

}  // namespace
}  // namespace norlet
