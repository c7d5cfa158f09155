/*
 * Runs the drag of an anniversary card onto the desktop. The command gathers what the drag needs
 * into one DragRecord and hands it to a background thread, so it returns before the drag is over.
 * That thread asks the runtime to open the card, follows the cursor while the left button is held,
 * and then calls release(), which either undoes the drag or settles the card and announces its
 * place. Once the drag flag in PlannerState is raised, each way out of the thread has to lower it
 * again.
 */
#include "planners/anniv_drag.h"

#include <algorithm>
#include <cmath>

#include "planners/anniv_card_layout.h"
#include "planners/anniv_cards.h"
#include "planners/planner_state.h"
#include "planners/planners_commands.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/page_data.h"
#include "window_kit/window_helpers.h"
#include "window_kit/app_threads.h"
#include "core/window_labels.h"

namespace norlet::planners {
namespace {
using framework::App;
using framework::Call;
using window_kit::ArgReader;
using namespace platform;

// With these flags a call changes the z-order alone, so the zeros z_move passes for place and size
// are ignored.
inline constexpr std::uint32_t kStayPut = kSwpNoActivate | kSwpNoMove | kSwpNoSize;

// Applies the steps in order. A missing or closed window is skipped, which matters while the card
// is still being opened.
void z_move(App& app, const std::string& label, std::initializer_list<Hwnd> steps) {
  auto w = app.window(label);
  if (!w || w->closed()) return;
  auto h = window_kit::native_handle(app, *w);
  if (!h) return;
  for (Hwnd z : steps) app.desktop().set_window_pos(*h, z, 0, 0, 0, 0, kStayPut);
}

// Keeps a freshly dropped card visible while the desktop settles.
void anniv_card_show_thread(App& app, const std::string& label) {
  auto& threads = window_kit::app_threads(app);
  // The label is captured by value because the thread outlives this call.
  threads.start([&app, &threads, label] {
    auto& d = app.desktop();
    const std::uint64_t start = d.clock().now_ms();
    while (d.clock().now_ms() - start < kReshowMs) {
      if (!threads.sleep(kReshowStepMs)) return;
      auto w = app.window(label);
      if (!w || w->closed()) return;
      auto h = window_kit::native_handle(app, *w);
      // A card without a handle yet is tried again at the next step; one that is visible and not
      // minimized needs nothing.
      if (!h || (d.is_visible(*h) && !d.is_iconic(*h))) continue;
      // Going through topmost lifts the card as it is shown without activation, and the last two
      // calls sink it again.
      d.set_window_pos(*h, kHwndTopmost, 0, 0, 0, 0, kStayPut);
      d.show_window(*h, kSwShowNa);
      d.set_window_pos(*h, kHwndNoTopmost, 0, 0, 0, 0, kStayPut);
      d.set_window_pos(*h, kHwndBottom, 0, 0, 0, 0, kStayPut);
    }
  });
}

// The grip offset turns the cursor into the card's corner: a release at (900, 500) with offsets
// (60, 40) puts the card at (840, 460).
void release(App& app, const DragRecord& r, Point c) {
  Point p{c.x - r.off_x, c.y - r.off_y};
  if (release_cancels(r.day, c)) {
    // A card that was on the desktop before the drag goes back there; one that the drag itself
    // opened is closed.
    if (r.previous) {
      if (auto w = app.window(r.label); w && !w->closed()) {
        (void)w->set_position(r.previous->x, r.previous->y);
        z_move(app, r.label, {kHwndNoTopmost, kHwndBottom});
      }
    } else if (auto w = app.window(r.label)) {
      (void)w->close();
    }
    return;
  }
  if (auto w = app.window(r.label); w && !w->closed()) {
    (void)w->set_position(p.x, p.y);
    z_move(app, r.label, {kHwndNoTopmost, kHwndBottom});
  }
  app.emit("anniv-card-dropped", Json{{"id", r.id}, {"x", p.x}, {"y", p.y}});
  anniv_card_show_thread(app, r.label);
}

void anniv_drag_thread(App& app, DragRecord r) {
  auto& threads = window_kit::app_threads(app);
  threads.start([&app, &threads, r = std::move(r)] {
    auto& d = app.desktop();
    auto& state = planner_state(app);
    Point start = r.start.value_or(d.cursor_pos());
    Point p0{start.x - r.off_x, start.y - r.off_y};
    app.runtime().spawn([&app, req = CardRequest{r.id, r.data, p0.x, p0.y, {}, {}}] {
      (void)open_anniv_card_window(app, req);
    });
    // The flag is not raised yet, so this exit has nothing to lower.
    if (!threads.sleep(kDragFlagDelayMs)) return;
    state.drag_started(app);
    z_move(app, r.label, {kHwndTopmost});
    const std::uint64_t t0 = d.clock().now_ms();
    Point c = start;
    for (;;) {
      if (d.clock().now_ms() - t0 > kDragGiveUpMs) {
        state.drag_ended(app);
        return;
      }
      if (!threads.sleep(kDragFrameMs)) {
        state.drag_ended(app);
        return;
      }
      // The high bit means the button is down now; the low bit is masked out.
      bool down = d.async_key_state(kVkLButton) & 0x8000;
      // Read before the break, so release() gets the cursor place from the frame that saw the
      // button up.
      c = d.cursor_pos();
      if (!down) break;
      if (auto w = app.window(r.label); w && !w->closed()) {
        (void)w->set_position(c.x - r.off_x, c.y - r.off_y);
        z_move(app, r.label, {kHwndTopmost});
      }
    }
    release(app, r, c);
    state.drag_ended(app);
  });
}

CommandResult start_drag(App& app, const Call& call) {
  ArgReader a(call);
  auto id = a.required<std::string>("id");
  auto data = a.required<std::string>("data");
  auto offset_x = a.optional<double>("offsetX");
  auto offset_y = a.optional<double>("offsetY");
  auto client_x = a.optional<double>("cursorClientX");
  auto client_y = a.optional<double>("cursorClientY");
  if (a.failed()) return fail(a.error());

  DragRecord r;
  r.label = card_label(id);
  r.id = id;
  r.data = data;
  std::optional<Rect> day_rect;
  if (auto day = app.window(kDayLabel); day && !day->closed()) day_rect = day->outer_rect();
  r.day = day_rect;
  const CardSize size = template_size(card_template(window_kit::parse_or_null(data)));
  const double s = primary_scale(app);
  r.off_x = grip_offset(offset_x, size.width, s);
  r.off_y = grip_offset(offset_y, size.height, s);
  // Recorded before the thread moves the card; whether it is set later decides between restoring
  // and closing.
  if (auto card = app.window(r.label); card && !card->closed()) {
    if (auto rect = card->outer_rect()) r.previous = Point{rect->left, rect->top};
  }
  // Client coordinates are logical: with the widget's left edge at 100, a client x of 40 and a
  // scale of 1.5, the start is 160.
  if (day_rect && client_x && client_y) {
    r.start = Point{day_rect->left + static_cast<int>(std::lround(*client_x * s)),
                    day_rect->top + static_cast<int>(std::lround(*client_y * s))};
  }
  anniv_drag_thread(app, std::move(r));
  return ok();
}

}  // namespace

int grip_offset(std::optional<double> offset, double size, double scale) {
  double o = offset.value_or(size / 2);
  // The inner max keeps the clamp bounds in order for small cards: a size of 10 gives 8 to 8, not
  // 8 to 2.
  o = std::clamp(o, kGripMargin, std::max(kGripMargin, size - kGripMargin));
  return static_cast<int>(std::lround(o * scale));
}

// Without a day rectangle no release cancels.
bool release_cancels(const std::optional<Rect>& day, Point c) {
  return day && c.x >= day->left && c.x <= day->right && c.y >= day->top && c.y <= day->bottom;
}

std::vector<CommandEntry> anniv_drag_commands() {
  return {{"start_anniv_drag_to_desktop", CommandMode::Task, sync_body(start_drag)}};
}

}  // namespace norlet::planners
