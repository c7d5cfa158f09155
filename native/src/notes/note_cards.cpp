// The card commands of the day widget: open or update a card, resize it,
// close it. The widget owns the list of pinned notes; the card page reports
// moves and resizes back to it.
#include "notes/note_cards.h"

#include <algorithm>
#include <cmath>

#include "core/neighbours.h"
#include "core/diagnostics.h"
#include "notes/card_proc.h"
#include "notes/notes_commands.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/page_data.h"
#include "window_kit/popup_geometry.h"
#include "window_kit/window_helpers.h"
#include "window_kit/app_threads.h"

namespace norlet::notes {
namespace {
using framework::App;
using framework::Call;
using window_kit::ArgReader;

inline constexpr int kMinIconPx = 20, kMaxIconPx = 160;
inline constexpr double kCardWidthPerIcon = 1.7, kMinCardWidth = 86, kTitleBand = 50;
inline constexpr std::uint64_t kFixupDelayMs = 220;
inline constexpr int kDefaultCellWidth = 75, kDefaultCellHeight = 102;

// On Windows the primary monitor holds the point (0, 0). Without a usable answer the scale is 1.0,
// so callers can multiply by it unchecked.
double primary_scale(App& app) {
  auto& d = app.desktop();
  auto m = d.monitor_info(d.monitor_from_point({0, 0}, platform::kMonitorDefaultToNull));
  return m && m->scale > 0 ? m->scale : 1.0;
}

framework::WindowOptions card_options(const std::string& label, const Json& card, int icon_px, CardSize size) {
  auto o = window_kit::frameless_window(label, "note-card.html", window_kit::to_pixels(size.width),
                                   window_kit::to_pixels(size.height), false);
  o.title = "笔记";
  o.minimizable = false;
  // Init scripts run before the page's own, so the card data and icon size are there when the page
  // first looks for them.
  o.init_scripts.push_back("window.__NOTE_CARD__ = " + window_kit::script_json(card) +
                           "; window.__NOTE_ICON_PX__ = " + std::to_string(icon_px) + ";");
  return o;
}

// The desk style again once the web view has settled on the new window.
void open_note_card_fixup_thread(App& app, const std::string& label) {
  // The wait ends off the main thread, so the work is posted back to it. The window is looked up
  // again by label because the card may have been closed during the 220 ms; holding the label by
  // value keeps it valid until then.
  window_kit::run_after(app, kFixupDelayMs, [&app, label] {
    app.post_main([&app, label] {
      if (auto w = app.window(label)) neighbours::desktop_widgets()->apply_desktop_icon_style(app, *w, label);
    });
  });
}

CommandResult open_card(App& app, const Call& call) {
  ArgReader a(call);
  auto id = a.required<std::string>("id");
  auto data = a.required<std::string>("data");
  auto x = a.required<std::int32_t>("x");
  auto y = a.required<std::int32_t>("y");
  auto size = a.required<std::int32_t>("size");
  if (a.failed()) return fail(a.error());

  const std::string label = kCardPrefix + id;
  const Json card = {{"id", id}, {"data", window_kit::parse_or_null(data)}};
  const int px = icon_size(size);
  const CardSize wh = card_window_size(px);
  const double scale = primary_scale(app);
  const GridMetrics grid = grid_metrics(app);

  // An open card is updated in place and never built twice. A negative coordinate leaves it where
  // it is. The script stores the data before calling the page's functions, and skips those the
  // page has not defined yet. These steps are best effort: their results are dropped and the
  // command still answers ok.
  if (auto window = app.window(label)) {
    if (x >= 0 && y >= 0) (void)window->set_position(x, y);
    (void)window_kit::set_logical_size(app, *window, wh.width, wh.height);
    (void)window->eval("(function(){window.__NOTE_CARD__=" + window_kit::script_json(card) +
                       ";if(window.__noteCardApply)window.__noteCardApply(window.__NOTE_CARD__.data);"
                       "if(window.__noteCardSetIconPx)window.__noteCardSetIconPx(" +
                       std::to_string(px) + ");})();");
    (void)window->show();
    return ok();
  }

  platform::Point at{x, y};
  // For a new card a negative coordinate asks for a free grid cell. Both coordinates are then
  // replaced, even if just one was negative.
  if (x < 0 || y < 0) {
    int placed = 0;
    // Counts the other open cards, so with 3 of them this card takes the fourth cell after the
    // icons.
    for (const auto& w : open_cards(app)) placed += w->label() != label;
    at = grid_slot(grid, placed, wh.width, scale);
  }
  auto built = app.build_window(card_options(label, card, px, wh));
  if (!built) {
    stderr_line("[open_note_card] 创建窗口失败: " + built.error());
    return fail(built.error());
  }
  auto& window = **built;
  (void)window.set_position(at.x, at.y);
  neighbours::desktop_widgets()->apply_desktop_icon_style(app, window, label);
  // Installed before the size is set and the window shown, so the procedure's 1 by 1 minimum and
  // caption stripping already apply to both.
  install_card_no_minimize_hook(app, window);
  (void)window_kit::set_logical_size(app, window, wh.width, wh.height);
  if (!window.show()) return fail("window `" + label + "` could not be shown");
  open_note_card_fixup_thread(app, label);
  return ok();
}

CommandResult resize_card(App& app, const Call& call) {
  ArgReader a(call);
  auto id = a.required<std::string>("id");
  auto size = a.required<std::int32_t>("size");
  if (a.failed()) return fail(a.error());
  // A card that is not open is no error: there is nothing to resize and the answer is still ok.
  if (auto window = app.window(kCardPrefix + id)) {
    const int px = icon_size(size);
    const CardSize wh = card_window_size(px);
    (void)window_kit::set_logical_size(app, *window, wh.width, wh.height);
    (void)window->eval("window.__noteCardSetIconPx&&window.__noteCardSetIconPx(" + std::to_string(px) + ");");
  }
  return ok();
}

CommandResult close_card(App& app, const Call& call) { return window_kit::close_window_of_id(app, call, kCardPrefix); }

}  // namespace

int icon_size(std::int32_t requested) {
  // Out of range means the default, not the nearest bound: 200 gives 48, not 160.
  return requested >= kMinIconPx && requested <= kMaxIconPx ? requested : kDefaultIconPx;
}

CardSize card_window_size(int icon_px) {
  // An icon of 48 gives 1.7 * 48 = 81.6, raised to 86, by 98 high; an icon of 100 gives 170 by
  // 150.
  return {std::max(kCardWidthPerIcon * icon_px, kMinCardWidth), icon_px + kTitleBand};
}

GridMetrics grid_metrics(App& app) {
  GridMetrics g;
  auto& d = app.desktop();
  if (auto list = neighbours::desktop_widgets()->find_desktop_list_view(app)) {
    // Without a list view the icon count stays 0 and the cell keeps its preset. A negative answer
    // also counts as 0.
    g.icon_count = std::max<platform::LResult>(d.send_message(list, platform::kLvmGetItemCount, 0, 0), 0);
    auto spacing = static_cast<std::uint32_t>(d.send_message(list, platform::kLvmGetItemSpacing, 0, 0));
    // The answer packs the width in the low 16 bits and the height in the high 16: 0x0066004B is
    // 75 by 102. A zero half takes its default, which also keeps grid_slot from dividing by zero.
    int cx = spacing & 0xFFFF, cy = (spacing >> 16) & 0xFFFF;
    g.cell_width = cx == 0 ? kDefaultCellWidth : cx;
    g.cell_height = cy == 0 ? kDefaultCellHeight : cy;
  }
  // An empty answer counts as a failed query: the preset stays.
  if (auto area = d.work_area(); !area.empty()) g.work_area = area;
  return g;
}

platform::Point grid_slot(const GridMetrics& g, int cards_placed, double card_width, double scale) {
  const auto& wa = g.work_area;
  // A work area lower than one cell still gives one row, so the division and remainder below stay
  // valid. cell_height itself must not be zero.
  int rows = std::max(std::max(wa.height(), g.cell_height) / g.cell_height, 1);
  long long i = static_cast<long long>(g.icon_count) + cards_placed;
  long long column = i / rows, row = i % rows;
  // The card width is logical and the cells are in screen pixels, hence the scale. With the preset
  // grid (1040 / 102 = 10 rows), 23 icons and 2 cards, i is 25: column 2, row 5. A card 86 wide at
  // scale 1 gets x = 150 + (75 - 86) / 2 = 144.5 and y = 510; a card wider than its cell overhangs
  // both sides equally.
  double x = wa.left + column * static_cast<double>(g.cell_width) + (g.cell_width - scale * card_width) * 0.5;
  double y = wa.top + row * static_cast<double>(g.cell_height);
  return {window_kit::to_pixels(x), window_kit::to_pixels(y)};
}

std::vector<std::shared_ptr<framework::Window>> open_cards(App& app) {
  std::vector<std::shared_ptr<framework::Window>> out;
  for (auto& w : app.windows()) {
    if (w->label().starts_with(kCardPrefix) && !w->closed()) out.push_back(w);
  }
  return out;
}

// Call it only with a label that starts with the prefix, as those from open_cards do; substr
// throws when the label is shorter than the prefix.
std::string card_id(const framework::Window& card) { return card.label().substr(std::string_view(kCardPrefix).size()); }

std::vector<CommandEntry> card_commands() {
  return {
      {"open_note_card", CommandMode::Task, sync_body(open_card)},
      {"resize_note_card", CommandMode::Task, sync_body(resize_card)},
      {"close_note_card", CommandMode::Task, sync_body(close_card)},
  };
}

}  // namespace norlet::notes
