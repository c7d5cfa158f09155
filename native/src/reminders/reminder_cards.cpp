// To-dos pinned to the desktop: one small card window per to-do, at desk
// level among the icons. Cards take no gate, so one can open while a popup
// command holds it.
#include <cmath>
#include <limits>

#include "window_kit/arg_reader.h"
#include "window_kit/desk_calls.h"
#include "window_kit/gated_command.h"
#include "window_kit/page_data.h"
#include "window_kit/popup_geometry.h"
#include "reminders/reminder_commands.h"
#include "window_kit/window_chrome.h"
#include "window_kit/window_helpers.h"

namespace norlet::reminders {
using window_kit::ArgReader;
using window_kit::close_window_of_id;
using window_kit::data_script;
using window_kit::parse_or_null;
using window_kit::script_json;
using window_kit::to_pixels;
namespace {
using framework::App;
using framework::Call;

inline constexpr const char* kCardPrefix = "reminder-card-";
inline constexpr int kCardWidth = 286, kCardHeight = 96;
inline constexpr double kCardGap = 16, kCardTop = 80;
inline constexpr int kFallbackMonitorWidth = 1920;

// The defaults stand in when the monitor cannot be read: origin 0, 0, width 1920, scale 1.
struct PrimaryArea {
  int x = 0, y = 0, width = kFallbackMonitorWidth;
  double scale = 1;
};

// The primary monitor contains the point 0, 0, so that point finds it. A scale of zero or less is
// taken as 1, since it would collapse the gaps and margins.
PrimaryArea primary_area(App& app) {
  auto& d = app.desktop();
  auto m = d.monitor_info(d.monitor_from_point({0, 0}, platform::kMonitorDefaultToNull));
  if (!m) return {};
  return {m->rect.left, m->rect.top, m->rect.width(), m->scale > 0 ? m->scale : 1};
}

// Below the lowest card already open, else centred near the top of the primary monitor.
platform::Point choose_position(App& app, const std::string& label) {
  auto area = primary_area(app);
  std::optional<platform::Rect> lowest;
  for (const auto& w : app.windows()) {
    // The card being placed must not be stacked under itself, and other kinds of windows do not
    // count.
    if (w->label() == label || !w->label().starts_with(kCardPrefix)) continue;
    auto r = w->outer_rect();
    if (!r) continue;
    if (!lowest || r->bottom > lowest->bottom) lowest = r;
  }
  // Only the gap is scaled, as the rectangle is already in pixels. At scale 1.5 a card ending at
  // 176 puts the next one at 200, with the same left edge.
  if (lowest) return {lowest->left, lowest->bottom + to_pixels(kCardGap * area.scale)};
  // On a monitor 1920 wide at 0, 0 with scale 1 this gives 817, 80.
  return {area.x + (area.width - to_pixels(kCardWidth * area.scale)) / 2, area.y + to_pixels(kCardTop * area.scale)};
}

framework::WindowOptions card_options(const std::string& label, const Json& card) {
  auto o = window_kit::frameless_window(label, "reminder-card.html", kCardWidth, kCardHeight, false);
  o.title = "提醒";
  o.minimizable = false;
  o.init_scripts.push_back(data_script("__REMINDER_CARD__", card));
  return o;
}

// A negative x or y asks for automatic placement of a new card and leaves an open one where it is,
// so a card cannot be placed by the caller at negative coordinates.
CommandResult open_card(App& app, const Call& call) {
  ArgReader a(call);
  auto id = a.required<std::string>("id");
  auto data = a.required<std::string>("data");
  auto x = a.required<std::int32_t>("x");
  auto y = a.required<std::int32_t>("y");
  if (a.failed()) return fail(a.error());
  const std::string label = kCardPrefix + id;
  // Data that is not JSON becomes null, and the card still opens with its id.
  Json card = {{"id", id}, {"data", parse_or_null(data)}};

  // An open card is updated in place, without a reload. The page's apply function is called if it
  // exists; otherwise the new data just waits in the global.
  if (auto window = app.window(label)) {
    if (x >= 0 && y >= 0) (void)window->set_position(x, y);
    (void)window->eval("window.__REMINDER_CARD__=" + script_json(card) +
                       ";window.__reminderCardApply&&window.__reminderCardApply(window.__REMINDER_CARD__.data);");
    window_kit::enforce_popup_chrome(app, *window, label);
    (void)window->show();
    return ok();
  }

  platform::Point at = (x < 0 || y < 0) ? choose_position(app, label) : platform::Point{x, y};
  auto built = app.build_window(card_options(label, card));
  if (!built) return fail(built.error());
  auto& window = **built;
  (void)window.set_position(at.x, at.y);
  // Chrome, desktop style and hook come before show, so that show finds the card placed and
  // styled.
  window_kit::enforce_popup_chrome(app, window, label);
  window_kit::apply_desktop_icon_style(app, window, label);
  window_kit::install_card_no_minimize_hook(app, window, label);
  if (!window.show()) return fail("window `" + label + "` could not be shown");
  return ok();
}

CommandResult close_card(App& app, const Call& call) { return close_window_of_id(app, call, kCardPrefix); }

}  // namespace

std::vector<CommandEntry> card_commands() {
  return {
      {"open_reminder_card", CommandMode::Task, sync_body(open_card)},
      {"close_reminder_card", CommandMode::Task, sync_body(close_card)},
  };
}

}  // namespace norlet::reminders
