/*
 * Checks the overlay's geometry as plain calculations on states built by hand: the toolbar's
 * place, conversions between pixels, and the bounds, handles, moves and resizes of marks. Three
 * kinds of coordinates meet here: the selection and mouse points are in window pixels, marks are
 * in pixels of the cropped image, and stored window rectangles are in frame pixels. Most states
 * have a window as large as the frame, so only the selection's corner separates the first two.
 */
#include "native_screenshot/overlay_geometry.h"

#include <gtest/gtest.h>

#include "overlay_fixture.h"

namespace norlet::native_screenshot {
namespace {

using test::overlay_over;
using test::rect_mark;
using test::select;
using test::text_mark;

// Buttons of the other row are left out by their id range, so those ids must stay next to each
// other. The starting bounds lie far outside any screen, so the first button replaces both.
int row1_width(const Toolbar& bar) {
  int left = 1 << 30, right = -(1 << 30);
  for (const auto& b : bar.buttons) {
    if (b.id >= kButtonRecognizeText && b.id <= kButtonAddNote) continue;
    left = std::min(left, b.rect.left), right = std::max(right, b.rect.right);
  }
  return right - left;
}

// Button 6 shows only with both flags set, while button 7 needs show_save_as alone. So the last
// case loses both: 598 falls by 60 without button 6 and by 78 more without button 7.
TEST(ToolbarLayout, RowOneWidthFollowsTheSaveButtons) {
  struct Case {
    bool show_save, show_save_as;
    int row1;
    std::vector<int> ids;
  } cases[] = {
      {true, true, 598, {1, 2, 3, 4, 5, 6, 7, 11, 12, 8, 9, 10}},
      {false, true, 538, {1, 2, 3, 4, 5, 7, 11, 12, 8, 9, 10}},
      {true, false, 460, {1, 2, 3, 4, 5, 11, 12, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    auto s = overlay_over(1920, 1080, c.show_save, c.show_save_as);
    select(s, {600, 100, 1400, 500});
    auto bar = toolbar_layout(s);
    ASSERT_TRUE(bar);
    std::vector<int> ids;
    for (const auto& b : bar->buttons) ids.push_back(b.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(row1_width(*bar), c.row1);
    EXPECT_GE(bar->panel.width(), 372 + 16);
    // The panel's right edge lines up with the selection's when there is room.
    EXPECT_EQ(bar->panel.right, 1400);
  }
}

// Below is tried first, then above, then row 8. In the second case 1000 + 136 passes 1072, the
// limit for a height of 1080, so the panel goes to 400 - 136 = 264; in the third 50 - 136 is
// negative.
TEST(ToolbarLayout, PlacesTheToolbarBelowAboveOrAgainstTheTop) {
  struct Case {
    Rect selection;
    int panel_top;
  } cases[] = {
      {{100, 100, 800, 500}, 510},      // room below: Q = B + 10
      {{100, 400, 800, 1000}, 264},     // near the bottom: Q = T - 136
      {{100, 50, 800, 1000}, 8},        // near both: against the top
      {{100, 100, 800, 936}, 946},      // B + 136 == H - 8 still fits below
  };
  for (const auto& c : cases) {
    auto s = overlay_over();
    select(s, c.selection);
    auto bar = toolbar_layout(s);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->panel.top, c.panel_top) << c.selection.top << "," << c.selection.bottom;
    // The rows keep their offsets of 7 and 119 within the panel wherever it is placed.
    EXPECT_EQ(bar->buttons.front().rect.top, c.panel_top + 7);
    EXPECT_EQ(bar->buttons.back().rect.bottom, c.panel_top + 119);
  }
}

TEST(ToolbarLayout, KeepsSixteenPixelsFromTheLeftAndRightEdges) {
  auto s = overlay_over(1920, 1080);
  // Lining up with the selection's right edge at 100 would push the toolbar off the left side, so
  // it is moved right until its first button starts at 16.
  select(s, {0, 0, 100, 100});
  auto bar = toolbar_layout(s);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->buttons.front().rect.left, 16);
  // The panel's top is 100 + 10 and the buttons start 7 lower, hence y = 117. A button's left edge
  // belongs to it.
  EXPECT_EQ(toolbar_hit_test(s, {16, 117}), kButtonRect);
  EXPECT_EQ(toolbar_hit_test(s, {15, 117}), kNoButton);
  // A screen narrower than the toolbar still keeps the left margin.
  auto narrow = overlay_over(500, 1080);
  select(narrow, {300, 100, 490, 200});
  EXPECT_EQ(toolbar_layout(narrow)->buttons.front().rect.left, 16);
  narrow.has_selection = false;
  EXPECT_FALSE(toolbar_layout(narrow));
}

TEST(Coordinates, ScaleWithHalvesAwayFromZeroAndClampToTheCrop) {
  auto s = overlay_over(3, 3);
  s.width = 2, s.height = 2;  // frame 3 x 3 shown on 2 x 2 window pixels: x1.5
  select(s, {1, 1, 2, 2});
  EXPECT_EQ(selection_in_image(s), (Rect{2, 2, 3, 3}));  // 1.5 rounds to 2, 3 is the frame's edge
  // At scale 1 the map only subtracts the selection's corner: 60, 35 becomes 50, 25. The clamp
  // allows 100, 50, the crop's size itself, so a mark can reach the far edge.
  auto big = overlay_over(200, 100);
  select(big, {10, 10, 110, 60});
  EXPECT_EQ(point_to_image(big, {60, 35}), (Point{50, 25}));
  EXPECT_EQ(point_to_image(big, {0, 0}), (Point{0, 0}));      // clamped
  EXPECT_EQ(point_to_image(big, {500, 500}), (Point{100, 50}));
  EXPECT_EQ(image_to_window(big, {50, 25}), (Point{60, 35}));
  big.selection = {10, 10, 10, 60};
  EXPECT_FALSE(point_to_image(big, {10, 20}));  // no width, no map
}

// A side under 8 is widened by 4 at both ends so that thin marks can still be hit: 10..12 becomes
// 6..16, also with the corners given in reverse. The text cases fit 0.55 of the size for a Latin
// letter, the full size for a Chinese one, a width of at least 0.8 of the size, and a height of
// size + 6.
TEST(AnnotationBounds, WidenThinShapesAndMeasureText) {
  struct Case {
    Annotation a;
    Rect bounds;
  } cases[] = {
      {rect_mark(10, 10, 40, 30), {10, 10, 40, 30}},
      {rect_mark(12, 30, 10, 10), {6, 10, 16, 30}},  // under 8 wide: 4 each side
      {rect_mark(10, 10, 40, 17), {10, 6, 40, 21}},  // 7 high: 4 above and below
      {rect_mark(10, 10, 40, 18, Annotation::Kind::Arrow), {10, 10, 40, 18}},
      {text_mark("ab", 5, 5, 20), {5, 5, 5 + 22, 5 + 26}},
      {text_mark("", 0, 0, 20), {0, 0, 16, 26}},
      {text_mark("你好", 0, 0, 5), {0, 0, 20, 16}},  // size under 10 counts as 10
      {text_mark("a", 0, 0, 40), {0, 0, 32, 46}},
  };
  for (const auto& c : cases) EXPECT_EQ(annotation_bounds(c.a), c.bounds) << c.a.text;
}

// An arrow counts by its length, which must be more than 3: 3, 1 gives about 3.16 and passes. The
// box shapes need 4 pixels both ways.
TEST(AnnotationBounds, VisibilityRules) {
  EXPECT_FALSE(annotation_is_visible(rect_mark(0, 0, 3, 0, Annotation::Kind::Arrow)));
  EXPECT_TRUE(annotation_is_visible(rect_mark(0, 0, 3, 1, Annotation::Kind::Arrow)));
  EXPECT_FALSE(annotation_is_visible(rect_mark(0, 0, 3, 40)));
  EXPECT_TRUE(annotation_is_visible(rect_mark(0, 0, 4, 4, Annotation::Kind::Mosaic)));
  EXPECT_FALSE(annotation_is_visible(text_mark("", 0, 0, 20)));
}

// Handles are numbered row by row from the top left, without the centre, and 8 means none. The
// reach of 9 counts for each axis apart: 309, 109 is 9 off both ways and still hits, though it is
// almost 13 away in a straight line.
TEST(Handles, NearestOfEightWithinNinePixels) {
  auto s = overlay_over();
  select(s, {0, 0, 1000, 1000});
  s.annotations = {rect_mark(100, 100, 300, 200)};
  s.selected_annotation = 0;
  struct Case {
    Point p;
    int handle;
  } cases[] = {{{100, 100}, 0}, {{200, 91}, 1}, {{309, 109}, 2}, {{100, 150}, 3}, {{300, 150}, 4},
               {{95, 205}, 5},  {{200, 200}, 6}, {{300, 200}, 7}, {{310, 100}, 8}, {{200, 150}, 8}};
  for (const auto& c : cases) EXPECT_EQ(annotation_handle_at(s, c.p), c.handle) << c.p.x << "," << c.p.y;
  // With a tool chosen the handles are off, so a press there can draw.
  s.tool = OverlayTool::Rect;
  EXPECT_EQ(annotation_handle_at(s, {100, 100}), kNoHandle);
}

TEST(MoveAndResize, MovesStopAtTheCropEdgeAndKeepTheSize) {
  auto s = overlay_over();
  select(s, {0, 0, 400, 300});
  s.annotations = {rect_mark(100, 100, 200, 150), text_mark("abc", 10, 10, 20)};
  // A move is worked out from the mark and press point stored here, not from the last position.
  // The pointer goes 249 right and 174 down, but the mark stops after 200 and 150, where it meets
  // the crop's edges.
  s.moving = MovingAnnotation{s.annotations[0], 0, {150, 125}};
  move_annotation(s, {399, 299});
  EXPECT_EQ(s.annotations[0], rect_mark(300, 250, 400, 300));
  move_annotation(s, {0, 0});
  EXPECT_EQ(s.annotations[0], rect_mark(0, 0, 100, 50));
  s.moving = MovingAnnotation{s.annotations[1], 1, {10, 10}};
  move_annotation(s, {399, 299});
  EXPECT_EQ(s.annotations[1].x1, 400 - 33);
  EXPECT_EQ(s.annotations[1].y1, 300 - 26);
}

TEST(MoveAndResize, ResizesFitThePointsAndScaleTextBySmallerFactor) {
  auto s = overlay_over();
  select(s, {0, 0, 1000, 1000});
  Annotation arrow = rect_mark(200, 100, 100, 200, Annotation::Kind::Arrow);
  s.annotations = {arrow, text_mark("abcd", 100, 100, 20)};
  s.resizing = ResizingAnnotation{arrow, 0, annotation_bounds(arrow), 7};
  // The arrow starts at the top right and ends at the bottom left. Each end keeps its side of the
  // box, so the start goes to 300, 100 and the end to 100, 400.
  resize_annotation(s, {300, 400});  // box 100..300 x 100..400
  EXPECT_EQ(s.annotations[0], rect_mark(300, 100, 100, 400, Annotation::Kind::Arrow));  // direction kept
  resize_annotation(s, {105, 400});  // under 8 wide: ignored
  EXPECT_EQ(s.annotations[0], rect_mark(300, 100, 100, 400, Annotation::Kind::Arrow));

  // The box is 44 x 26. Handle 7 to 188, 200 gives factors of 88 / 44 = 2 and 100 / 26, and the
  // smaller one makes 20 into 40. A handle in the middle of a side uses its own axis only, so
  // handle 6 would give a size near 690 without the cap.
  const Annotation text = s.annotations[1];  // bounds 100..144 x 100..126
  struct Case {
    int handle;
    Point p;
    int size;
  } cases[] = {
      {7, {188, 200}, 40},   // x2 wide, ~3.8 high: the smaller, 2
      {4, {122, 110}, 10},   // half as wide: 10
      {6, {120, 1000}, 96},  // the cap
      {1, {120, 113}, 10},   // half as high
  };
  for (const auto& c : cases) {
    // The text is put back before each case, so that no case starts from the size left by the one
    // before.
    s.annotations[1] = text;
    s.resizing = ResizingAnnotation{text, 1, annotation_bounds(text), c.handle};
    resize_annotation(s, c.p);
    EXPECT_EQ(s.annotations[1].size, c.size) << c.handle;
  }
}

TEST(ArrowHead, CornersAtThirtyDegreesWithClampedLength) {
  // The corners fit a head of 18 px on the long arrow: 18 x cos 30 is about 16 back from the tip
  // and 18 x sin 30 is 9 to the side.
  EXPECT_EQ(arrow_head({0, 0}, {100, 0}), (std::array<Point, 2>{Point{84, 9}, Point{84, -9}}));
  // A short arrow still gets a 10 px head.
  EXPECT_EQ(arrow_head({0, 0}, {0, 20}), (std::array<Point, 2>{Point{-5, 11}, Point{5, 11}}));
}

TEST(WindowRectAt, ScalesStoredRectanglesAndTakesTheFirstMatch) {
  auto s = overlay_over(200, 100);
  // The frame is twice the window's size, so stored rectangles are halved: 10..50 becomes 5..25.
  // The right edge is exclusive, so x = 25 falls through to the second rectangle.
  s.width = 100, s.height = 50;
  s.window_rects = {{10, 10, 50, 50}, {0, 0, 200, 100}};
  EXPECT_EQ(window_rect_at(s, {10, 10}), (Rect{5, 5, 25, 25}));
  EXPECT_EQ(window_rect_at(s, {25, 10}), (Rect{0, 0, 100, 50}));
  s.window_rects.clear();
  EXPECT_FALSE(window_rect_at(s, {10, 10}));
}

}  // namespace
}  // namespace norlet::native_screenshot
