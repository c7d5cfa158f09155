/*
 * Opens, updates, resizes and closes the card windows. A card is found again by the label made
 * from its id, so this code keeps no list of its own. Opening an id whose window is alive updates
 * that window; otherwise build_card plans the place, creates the window hidden, styles and
 * subclasses it, and only then shows it. A card without a position joins a centred row, which also
 * moves the cards already there.
 */
#include "planners/anniv_cards.h"


#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "planners/anniv_card_layout.h"
#include "planners/anniv_card_proc.h"
#include "planners/dwm_line.h"
#include "planners/planners_commands.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/page_data.h"
#include "window_kit/popup_geometry.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"

namespace norlet::planners {
namespace {
using framework::App;
using framework::Call;
using window_kit::ArgReader;
using namespace platform;

inline constexpr double kFallbackMonitorWidth = 1920;
inline constexpr std::uint32_t kStayPut = kSwpNoActivate | kSwpNoMove | kSwpNoSize;

framework::WindowOptions card_options(const std::string& label, const Json& card, CardSize size) {
  auto o = window_kit::webview_window(label, "anniv-card.html");
  o.title = "倒数卡";
  o.width = window_kit::to_pixels(size.width);
  o.height = window_kit::to_pixels(size.height);
  o.min_width = static_cast<int>(kCardMinWidth);
  o.min_height = static_cast<int>(kCardMinHeight);
  o.resizable = true;
  o.minimizable = false;
  o.maximizable = false;
  // Stays hidden and unfocused until build_card has set the size, place and style, so the
  // unfinished window is not seen.
  o.visible = false;
  o.focused = false;
  o.skip_taskbar = true;
  o.decorations = false;
  o.shadow = false;
  o.always_on_top = false;
  o.always_on_bottom = false;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  // The second script sets the same global that update_card later replaces in an open card.
  o.init_scripts = {window_kit::child_app_state_script(window_kit::widget_raised(), window_kit::kGlobalStateAttribute),
                    "window.__ANNIV_CARD__ = " + window_kit::script_json(card) + ";"};
  return o;
}

struct RowMove {
  std::shared_ptr<framework::Window> window;
  int x = 0, y = 0;
};

// The place of a new card without one, and the new places of the others.
std::pair<Point, std::vector<RowMove>> plan_row(App& app, const std::string& label, double width) {
  // Used when there is no primary monitor or its scale is not positive, which also keeps the
  // divisions below from dividing by zero.
  double s = 1, wl = kFallbackMonitorWidth;
  if (auto m = window_kit::primary_monitor(app); m && m->scale > 0) {
    s = m->scale;
    // The monitor's rectangle is physical: 2880 pixels at a scale of 1.5 are 1920 logical ones.
    wl = m->rect.width() / s;
  }
  std::vector<RowCard> row;
  std::vector<std::shared_ptr<framework::Window>> windows;
  for (auto& w : app.windows()) {
    // Only other live cards take part. The new card is left out because row_layout adds its width
    // separately.
    if (!w->label().starts_with(kAnnivCardPrefix) || w->label() == label || w->closed()) continue;
    auto r = w->outer_rect();
    if (!r || r->width() <= 0) continue;
    // The width is made logical but the left edge stays physical, as RowCard expects; the edge
    // serves only for the order.
    row.push_back({r->width() / s, r->left});
    windows.push_back(w);
  }
  // Sorting `row` must carry the windows along: sort an index instead.
  std::vector<std::size_t> order(row.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // This must be the same stable order by x that row_layout uses. Its own sort then changes
  // nothing, and others_x[k] belongs to windows[order[k]]; with a different order, cards would get
  // each other's places.
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return row[a].x < row[b].x; });
  std::vector<RowCard> sorted;
  for (auto i : order) sorted.push_back(row[i]);
  auto placed = row_layout(sorted, width, wl, s);
  std::vector<RowMove> moves;
  for (std::size_t k = 0; k < order.size(); ++k) moves.push_back({windows[order[k]], placed.others_x[k], placed.y});
  return {{placed.new_x, placed.y}, moves};
}

// Refreshes an open card in place. The results of the window calls are dropped, so the answer is
// ok whatever they return.
CommandResult update_card(App& app, framework::Window& window, const CardRequest& r, const Json& card) {
  // A negative coordinate leaves the card where it is; unlike a new card, it does not join the
  // row.
  if (r.x >= 0 && r.y >= 0) (void)window.set_position(r.x, r.y);
  if (r.w || r.h) {
    // A missing side comes from the template, not from the window's present size: a "ring" card
    // given only a width of 200 becomes 200 by 198.
    auto size = card_size(card["data"], r.w, r.h);
    (void)window_kit::set_logical_size(app, window, size.width, size.height);
  }
  (void)window.eval("(function(){window.__ANNIV_CARD__=" + window_kit::script_json(card) +
                    ";if(window.__annivCardApply)window.__annivCardApply(window.__ANNIV_CARD__.data);})();");
  (void)window.show();
  return ok();
}

CommandResult build_card(App& app, const std::string& label, const CardRequest& r, const Json& card) {
  const CardSize size = card_size(card["data"], r.w, r.h);
  Point at{r.x, r.y};
  std::vector<RowMove> moves;
  // One negative coordinate is enough to discard both and plan the row. The other cards' moves are
  // only collected here.
  if (r.x < 0 || r.y < 0) std::tie(at, moves) = plan_row(app, label, size.width);

  // A failure returns before any other card has moved, so the existing row stays as it was.
  auto built = app.build_window(card_options(label, card, size));
  if (!built) {
    stderr_line("[open_anniv_card] 创建窗口失败: " + built.error());
    return fail(built.error());
  }
  auto& window = **built;
  (void)window_kit::set_logical_size(app, window, size.width, size.height);
  (void)window.set_position(at.x, at.y);
  auto widgets = neighbours::desktop_widgets();
  widgets->force_transparent_compose(app, window, label);
  auto& d = app.desktop();
  auto hwnd = window_kit::native_handle(app, window);
  // Without a native handle the steps that need one are skipped, and the card is still placed and
  // shown.
  if (hwnd) {
    write_dwm_line(label, "force_square_corners", d.dwm_set_attribute(*hwnd, kDwmwaWindowCornerPreference,
                                                                       kDwmwcpDoNotRound));
    write_dwm_line(label, "force_no_border", d.dwm_set_attribute(*hwnd, kDwmwaBorderColor, kDwmwaColorNone));
  }
  widgets->apply_desktop_widget_style(app, window, label);
  if (hwnd) install_anniv_card_proc(app, *hwnd);
  // Makes room in the row before the new card appears in it.
  for (auto& m : moves) (void)m.window->set_position(m.x, m.y);
  if (!window.show()) return fail("window `" + label + "` could not be shown");
  if (hwnd) {
    // Ends at the bottom and not topmost, without moving or activating the card. After that,
    // layer_tick decides with each timer message whether it rises.
    for (Hwnd z : {kHwndTopmost, kHwndNoTopmost, kHwndBottom}) d.set_window_pos(*hwnd, z, 0, 0, 0, 0, kStayPut);
  }
  return ok();
}

std::optional<double> optional_number(ArgReader& a, std::string_view key) { return a.optional<double>(key); }

CommandResult open_card(App& app, const Call& call) {
  ArgReader a(call);
  CardRequest r;
  r.id = a.required<std::string>("id");
  r.data = a.required<std::string>("data");
  r.x = a.required<std::int32_t>("x");
  r.y = a.required<std::int32_t>("y");
  r.w = optional_number(a, "w");
  r.h = optional_number(a, "h");
  // Checked before the request is used, so a call with bad arguments touches no window.
  if (a.failed()) return fail(a.error());
  return open_anniv_card_window(app, r);
}

CommandResult resize_card(App& app, const Call& call) {
  ArgReader a(call);
  auto id = a.required<std::string>("id");
  auto w = a.required<double>("w");
  auto h = a.required<double>("h");
  auto x = a.optional<std::int32_t>("x");
  auto y = a.optional<std::int32_t>("y");
  if (a.failed()) return fail(a.error());
  // An id without a window is not an error: the command does nothing and answers ok.
  if (auto window = app.window(card_label(id))) {
    // The card moves only when both coordinates are given. Negative ones are applied here, while
    // opening takes them as no position.
    if (x && y) (void)window->set_position(*x, *y);
    (void)window_kit::set_logical_size(app, *window, w, h);
  }
  return ok();
}

CommandResult close_card(App& app, const Call& call) {
  // The prefix must be the one card_label puts before the id, or the window would not be found.
  return window_kit::close_window_of_id(app, call, kAnnivCardPrefix);
}

}  // namespace

// plan_row also recognises cards by this prefix, so a label made in another way would keep its
// window out of the row.
std::string card_label(const std::string& id) { return kAnnivCardPrefix + id; }

Json card_data(const std::string& id, const std::string& data_text) {
  return {{"id", id}, {"data", window_kit::parse_or_null(data_text)}};
}

double primary_scale(App& app) {
  auto m = window_kit::primary_monitor(app);
  // A scale of zero or below counts as unreadable too, so the result can be used as a divisor.
  return m && m->scale > 0 ? m->scale : 1.0;
}

CommandResult open_anniv_card_window(App& app, const CardRequest& r) {
  const std::string label = card_label(r.id);
  const Json card = card_data(r.id, r.data);
  // A window that is already closed can still be found under its label; it is not updated, and a
  // new card is built.
  if (auto window = app.window(label); window && !window->closed()) return update_card(app, *window, r, card);
  return build_card(app, label, r, card);
}

std::vector<CommandEntry> anniv_card_commands() {
  return {
      {"open_anniv_card", CommandMode::Task, sync_body(open_card)},
      {"resize_anniv_card", CommandMode::Task, sync_body(resize_card)},
      {"close_anniv_card", CommandMode::Task, sync_body(close_card)},
  };
}

}  // namespace norlet::planners
