/*
 * Checks how presses, moves and releases change the overlay's state, and what they ask of the
 * window. Events go straight to the on_mouse functions; the state carries the running gesture from
 * one call to the next, so a press has to come before its move and release. Requests such as
 * confirm or cancel end up in a RecordingHost. Mouse points are window pixels, while finished
 * marks are stored relative to the selection.
 */
#include "native_screenshot/overlay_input.h"

#include <gtest/gtest.h>

#include "native_screenshot/overlay_geometry.h"
#include "overlay_fixture.h"

namespace norlet::native_screenshot {
namespace {

using test::overlay_over;
using test::rect_mark;
using test::RecordingHost;
using test::select;
using test::text_mark;

// One move straight to the end point stands for the whole drag, and the release repeats that
// point.
void drag(OverlayState& s, OverlayHost& h, Point from, Point to) {
  on_mouse_down(s, h, from);
  on_mouse_move(s, h, to);
  on_mouse_up(s, h, to);
}

// A gesture is a click while it stays under 4 px on both axes. 204, 200 is 4 px off on one axis,
// so it counts as a drag and no longer takes the window, and its empty rectangle is then dropped.
TEST(Selecting, ClickOnAWindowSelectsItAndADragDrawsFreely) {
  struct Case {
    Point release;
    Rect selection;
  } cases[] = {
      {{203, 203}, {100, 100, 500, 400}},  // 3 px: a click
      {{204, 200}, {200, 200, 204, 200}},  // 4 px wide, 0 high: dropped below
      {{260, 280}, {200, 200, 260, 280}},
  };
  for (const auto& c : cases) {
    auto s = overlay_over();
    s.window_rects = {{100, 100, 500, 400}};
    s.tool = OverlayTool::Arrow;
    RecordingHost h(s);
    // The move before the press sets the hovered window, which is the one a click selects.
    on_mouse_move(s, h, {200, 200});
    ASSERT_EQ(s.hovered_window, (Rect{100, 100, 500, 400}));
    drag(s, h, {200, 200}, c.release);
    // A height of 0 marks the case in which no selection may be left.
    if (c.selection.height() == 0) {
      EXPECT_FALSE(s.has_selection);
      EXPECT_FALSE(toolbar_layout(s));
      continue;
    }
    EXPECT_TRUE(s.has_selection);
    EXPECT_EQ(s.selection, c.selection);
    EXPECT_FALSE(s.selecting);
    EXPECT_EQ(h.captures, 1);
    EXPECT_EQ(h.releases, 1);
  }
  // The click on a window also sets the tool to none.
  auto s = overlay_over();
  s.window_rects = {{100, 100, 500, 400}};
  s.tool = OverlayTool::Arrow;
  RecordingHost h(s);
  drag(s, h, {200, 200}, {200, 200});
  EXPECT_EQ(s.tool, OverlayTool::None);
}

// Both sides need 4 pixels: 3 x 290 is dropped in spite of its height, and 4 x 4 is kept.
TEST(Selecting, UnderFourPixelsLeavesNoSelection) {
  auto s = overlay_over();
  RecordingHost h(s);
  drag(s, h, {10, 10}, {13, 300});
  EXPECT_FALSE(s.has_selection);
  drag(s, h, {10, 10}, {14, 14});
  EXPECT_TRUE(s.has_selection);
}

// The marks go with the old selection, because their positions are relative to it. The chosen tool
// survives for the new one.
TEST(Selecting, PressOutsideStartsANewSelectionWhateverTheTool) {
  auto s = overlay_over();
  select(s, {100, 100, 400, 400});
  s.annotations = {rect_mark(10, 10, 50, 50)};
  s.tool = OverlayTool::Rect;
  RecordingHost h(s);
  on_mouse_down(s, h, {700, 700});
  EXPECT_TRUE(s.selecting);
  EXPECT_EQ(s.selection, (Rect{700, 700, 700, 700}));
  EXPECT_TRUE(s.annotations.empty());
  EXPECT_EQ(s.tool, OverlayTool::Rect);
}

TEST(Selecting, DragInsideWithoutAToolDrawsANewSelectionAndAClickOnlyDeselects) {
  auto s = overlay_over();
  select(s, {100, 100, 400, 400});
  s.annotations = {rect_mark(10, 10, 50, 50)};
  s.selected_annotation = 0;
  RecordingHost h(s);
  // The point misses the mark, which covers 110..150 in the window. Moving by 2 and 1 is still a
  // click, so the selection and its marks stay and only the highlight goes.
  drag(s, h, {300, 300}, {302, 301});
  EXPECT_EQ(s.selection, (Rect{100, 100, 400, 400}));
  EXPECT_FALSE(s.selected_annotation);
  EXPECT_EQ(s.annotations.size(), 1u);
  drag(s, h, {300, 300}, {350, 350});
  EXPECT_EQ(s.selection, (Rect{300, 300, 350, 350}));
  EXPECT_TRUE(s.annotations.empty());
}

// Row 12 is the last that counts as the top edge, and the last argument must be true as well. The
// selection is anchored at row 0 instead of the pointer's row, so the topmost pixels are not lost.
TEST(Selecting, TopEdgeStartRunsFromRowZero) {
  auto s = overlay_over();
  RecordingHost h(s);
  start_edge_selection(s, h, {500, 13}, true);
  EXPECT_FALSE(s.has_selection);
  start_edge_selection(s, h, {500, 12}, false);
  EXPECT_FALSE(s.has_selection);
  start_edge_selection(s, h, {500, 12}, true);
  EXPECT_TRUE(s.selecting);
  EXPECT_EQ(s.selection, (Rect{500, 0, 500, 12}));
  on_mouse_move(s, h, {700, 300});
  on_mouse_up(s, h, {700, 300});
  EXPECT_EQ(s.selection, (Rect{500, 0, 700, 300}));
}

// The same visibility limits as for stored marks decide on release. Too small a mark is discarded,
// and the drawing state ends either way.
TEST(Tools, DrawnMarksAreKeptOnlyWhenVisible) {
  struct Case {
    OverlayTool tool;
    Point to;
    bool kept;
  } cases[] = {
      {OverlayTool::Arrow, {203, 200}, false},  // length 3
      {OverlayTool::Arrow, {203, 201}, true},
      {OverlayTool::Rect, {203, 260}, false},  // 3 wide
      {OverlayTool::Rect, {204, 204}, true},
      {OverlayTool::Mosaic, {260, 203}, false},
  };
  for (const auto& c : cases) {
    auto s = overlay_over();
    select(s, {100, 100, 600, 600});
    s.tool = c.tool;
    RecordingHost h(s);
    drag(s, h, {200, 200}, c.to);
    ASSERT_EQ(s.annotations.size(), c.kept ? 1u : 0u) << static_cast<int>(c.tool) << " " << c.to.x;
    if (c.kept) {
      // The press at 200 lies 100 inside a selection that starts at 100.
      EXPECT_EQ(s.annotations[0].x1, 100);  // selection-image pixels
    }
    EXPECT_FALSE(s.drawing);
  }
}

TEST(Tools, PressOnAMarkMovesItEvenWithAToolAndUndoRemovesTheLastOne) {
  auto s = overlay_over();
  select(s, {0, 0, 600, 600});
  s.annotations = {rect_mark(10, 10, 60, 60), rect_mark(300, 300, 400, 400)};
  s.tool = OverlayTool::Rect;
  RecordingHost h(s);
  // The press lands on the first mark, so it is moved by 100, 50 and no new rectangle is drawn,
  // although the tool is on.
  drag(s, h, {20, 20}, {120, 70});
  ASSERT_EQ(s.annotations.size(), 2u);
  EXPECT_EQ(s.annotations[0], rect_mark(110, 60, 160, 110));
  EXPECT_EQ(s.selected_annotation, 0u);
  // Undo takes the last mark in the list, not the last change, and clears the highlight as well,
  // since an index could point past the end.
  undo(s);  // the move is not undone: the last one goes
  ASSERT_EQ(s.annotations.size(), 1u);
  EXPECT_EQ(s.annotations[0], rect_mark(110, 60, 160, 110));
  EXPECT_FALSE(s.selected_annotation);
}

TEST(Tools, ToolbarButtonsToggleToolsAndReachTheWindow) {
  auto s = overlay_over();
  select(s, {100, 100, 800, 500});
  RecordingHost h(s);
  auto press = [&](int id) {
    // The layout is worked out anew for each press and kept in a local, because the loop refers to
    // its buttons.
    const auto layout = toolbar_layout(s);
    for (const auto& b : layout->buttons)
      if (b.id == id) on_mouse_down(s, h, {b.rect.left + 1, b.rect.top + 1});
  };
  press(kButtonMosaic);
  EXPECT_EQ(s.tool, OverlayTool::Mosaic);
  press(kButtonMosaic);
  EXPECT_EQ(s.tool, OverlayTool::None);
  press(kButtonSave);
  press(kButtonConfirm);
  press(kButtonCreateTodo);
  press(kButtonSaveAs);
  press(kButtonCancel);
  EXPECT_EQ(h.confirms, (std::vector<ScreenshotAction>{ActionSave, ActionConfirm}));
  EXPECT_EQ(h.busy, std::vector<ScreenshotAction>{ActionCreateTodo});
  EXPECT_EQ(h.save_as_calls, 1);
  EXPECT_EQ(h.cancels, 1);
}

// The text is trimmed when it is kept, so "  hi  " becomes "hi" and only blanks count as nothing
// typed. The press at 150, 160 gives the mark's corner 50, 60 in the selection, and 20 is the size
// of a new text.
TEST(TextBox, EnterKeepsEscDropsAndBlankAddsNothing) {
  struct Case {
    std::string typed;
    bool keep;
    std::size_t count;
  } cases[] = {{"  hi  ", true, 1}, {"hi", false, 0}, {" \t", true, 0}};
  for (const auto& c : cases) {
    auto s = overlay_over();
    select(s, {100, 100, 600, 600});
    s.tool = OverlayTool::Text;
    RecordingHost h(s);
    on_mouse_down(s, h, {150, 160});
    ASSERT_TRUE(s.edit.open);
    h.typed = c.typed;
    h.close_text_edit(c.keep);
    ASSERT_EQ(s.annotations.size(), c.count);
    if (c.count) {
      EXPECT_EQ(s.annotations[0], text_mark("hi", 50, 60, 20));
    }
    EXPECT_FALSE(s.edit.open);
  }
}

TEST(TextBox, EditingKeepsTheOldTextOnBlankAndAToolbarClickAddsTypedTextFirst) {
  auto s = overlay_over();
  select(s, {100, 100, 600, 600});
  s.annotations = {text_mark("old", 50, 60, 30)};
  RecordingHost h(s);
  // The box opens at the mark's own corner, 50 + 100 and 60 + 100, not at the press point, and
  // takes the mark's size, so the text does not jump.
  ASSERT_TRUE(edit_text_annotation(s, h, {155, 165}));
  EXPECT_EQ(s.edit.at, (Point{150, 160}));
  EXPECT_EQ(s.edit.size, 30);
  h.typed = "  ";
  h.close_text_edit(true);
  EXPECT_EQ(s.annotations[0].text, "old");

  s.tool = OverlayTool::Text;
  on_mouse_down(s, h, {300, 300});
  h.typed = "new";
  const auto layout = toolbar_layout(s);
  for (const auto& b : layout->buttons)
    if (b.id == kButtonConfirm) on_mouse_down(s, h, {b.rect.left + 1, b.rect.top + 1});
  // The second close must come before confirm. Otherwise the text still in the box would be
  // missing from the marks when the image is made.
  EXPECT_EQ(h.log, (std::vector<std::string>{"open", "close-keep", "open", "close-keep", "confirm"}));
  ASSERT_EQ(s.annotations.size(), 2u);
  EXPECT_EQ(s.annotations[1].text, "new");
}

// Handles of the selected mark come first, then the mark's inside, then the bare selection. The
// selection starts at 0, 0, so mark and window coordinates are equal here. Opposite corners share
// a diagonal: 100, 100 is top left and 300, 100 top right.
TEST(Cursor, ShapesByPlace) {
  auto s = overlay_over();
  select(s, {0, 0, 1000, 600});
  s.annotations = {rect_mark(100, 100, 300, 200)};
  s.selected_annotation = 0;
  EXPECT_EQ(cursor_for_point(s, {100, 100}), OverlayCursor::SizeNwse);
  EXPECT_EQ(cursor_for_point(s, {300, 100}), OverlayCursor::SizeNesw);
  EXPECT_EQ(cursor_for_point(s, {200, 200}), OverlayCursor::SizeNs);
  EXPECT_EQ(cursor_for_point(s, {100, 150}), OverlayCursor::SizeWe);
  EXPECT_EQ(cursor_for_point(s, {150, 130}), OverlayCursor::Move);
  EXPECT_EQ(cursor_for_point(s, {500, 500}), OverlayCursor::Cross);
  auto bar = toolbar_layout(s);
  EXPECT_EQ(cursor_for_point(s, {bar->buttons[0].rect.left, bar->buttons[0].rect.top}), OverlayCursor::Hand);
  // A point counts for confirming inside the selection and not outside it.
  EXPECT_TRUE(confirm_hit(s, {500, 500}));
  EXPECT_FALSE(confirm_hit(s, {1500, 500}));
}

}  // namespace
}  // namespace norlet::native_screenshot
