/*
 * Creates, places, sizes and closes the pin card through a table of commands. Each command looks
 * the window up again by its label, so no pointer to it is kept between calls and a card closed
 * meanwhile is simply not found. Positions and sizes handed to the window are physical pixels,
 * worked out from logical constants or arguments and a scale factor. The stored theme reaches a
 * new card through its page address and an open one through a script.
 */
#include "widgets/pin_card_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "window_kit/window_helpers.h"
#include "widgets/companions.h"
#include "widgets/pin_card_menu.h"
#include "widgets/runtime_state.h"
#include "widgets/window_styles.h"

namespace norlet::widgets {
namespace {

constexpr const char* kNotOpen = "pin-card not open";

// NaN is caught first because clamp lets it through and converting it to int is undefined. Values
// out of range stop at the limits, so 1e12 becomes 2147483647; fractions are cut toward zero.
int saturate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// Without stored credentials the theme is empty, which the retheme script treats as nothing to
// apply.
std::string stored_theme(const framework::App& app) {
  auto creds = app.try_state<AppCredentials>();
  return creds ? creds->theme() : std::string();
}

CommandResult open_pin_card(framework::App& app, const framework::Call&) {
  std::string theme = stored_theme(app);
  // An open card is only rethemed and shown; its position and size are kept.
  if (auto card = app.window(kPinCardLabel)) {
    card->eval(pin_card_retheme_script(theme));
    if (!card->show()) return fail("window `pin-card` could not be shown");
    return ok();
  }
  auto built = app.build_window(pin_card_options(theme));
  if (!built) {
    stderr_line("[open_pin_card] 创建窗口失败: " + built.error());
    return fail(built.error());
  }
  auto& card = **built;
  // Background, position and styles are all set before show(), so the card does not first appear
  // opaque, in the wrong place or able to take the focus.
  window_kit::set_background(app, card, window_kit::kTransparent);
  if (auto home = pin_card_home(app)) card.set_position(home->x, home->y);
  if (auto h = handle_of(app, card)) {
    auto& d = app.desktop();
    // The new bit is added to the current extended style, so the bits set at creation survive.
    d.set_ex_style(*h, d.ex_style(*h) | platform::kWsExNoActivate);
    // Windows caches part of a window's style data until a SetWindowPos call, so the style change
    // is followed by one.
    d.set_window_pos(*h, 0, 0, 0, 0, 0, kFrameOnly);
    d.set_prop(*h, kDeskWidgetProp, 1);
  }
  if (!card.show()) return fail("window `pin-card` could not be shown");
  return ok();
}

// Closing a card that is not open counts as success.
CommandResult close_pin_card(framework::App& app, const framework::Call&) {
  auto card = app.window(kPinCardLabel);
  if (card && !card->close()) return fail("window `pin-card` could not be closed");
  return ok();
}

CommandResult get_pin_card_position(framework::App& app, const framework::Call&) {
  auto card = app.window(kPinCardLabel);
  if (!card) return fail(kNotOpen);
  auto r = card->outer_rect();
  if (!r) return fail("window `pin-card` has no position");
  // The order is left, then top, matching the x and y that set_pin_card_position takes.
  return Json::array({r->left, r->top});
}

CommandResult set_pin_card_position(framework::App& app, const framework::Call& call) {
  auto x = framework::arg<std::int32_t>(call, "x");
  if (!x) return fail(x.error());
  auto y = framework::arg<std::int32_t>(call, "y");
  if (!y) return fail(y.error());
  auto card = app.window(kPinCardLabel);
  if (!card) return fail(kNotOpen);
  if (!card->set_position(*x, *y)) return fail("window `pin-card` could not be moved");
  return ok();
}

// Any size is applied as given, except one the window system cannot take:
// not a number, or less than one physical pixel.
CommandResult set_pin_card_size(framework::App& app, const framework::Call& call) {
  auto width = framework::arg<double>(call, "width");
  if (!width) return fail(width.error());
  auto height = framework::arg<double>(call, "height");
  if (!height) return fail(height.error());
  auto card = app.window(kPinCardLabel);
  if (!card) return fail(kNotOpen);
  double s = scale_factor(app, *card).value_or(1.0);
  // The arguments are logical sizes: 380 x 42 at scale 1.5 becomes 570 x 63. An unknown scale
  // counts as 1.0.
  double w = std::round(*width * s), h = std::round(*height * s);
  // Tested after scaling and rounding: at scale 1.0 a width of 0.4 rounds to 0 and is refused,
  // while 0.5 rounds to 1 and passes. Infinity has to be refused here, since saturate() would turn
  // it into the largest int.
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1)
    return fail("invalid pin-card size " + Json(*width).dump() + " x " + Json(*height).dump());
  if (!card->set_size(saturate(w), saturate(h))) return fail("window `pin-card` could not be resized");
  return ok();
}

CommandResult show_desktop_day_from_pin(framework::App& app, const framework::Call&) {
  // Goes through the slot, so whichever object was installed there answers.
  if (auto opened = neighbours::desktop_widgets()->open_desktop_day(app); !opened) return fail(opened.error());
  return ok();
}

}  // namespace

framework::WindowOptions pin_card_options(const std::string& theme) {
  // The theme is encoded so that characters such as & or # stay part of its value in the query.
  auto o = window_kit::frameless_window(kPinCardLabel, "pin-card.html?theme=" + window_kit::encode_query_value(theme),
                                   kPinCardWidth, kPinCardHeight, true);
  o.title = "置顶浮窗";
  o.minimizable = false;
  return o;
}

// Uses the card's default width, not its present one. On a monitor 1920 wide with left 0, top 0
// and scale 1.5, the card takes 570, leaving (1920 - 570) / 2 = 675 for x, and y is 16 * 1.5 = 24.
// With left at -1920 the same card gets x = -1245.
PinCardPoint pin_card_home_on(const platform::Monitor& m) {
  double s = m.scale;
  double card = std::trunc(kPinCardWidth * s);
  double room = std::trunc((static_cast<double>(m.rect.width()) - card) / 2);
  return {saturate(static_cast<double>(m.rect.left) + room),
          saturate(static_cast<double>(m.rect.top) + std::trunc(kPinCardTopOffset * s))};
}

std::optional<PinCardPoint> pin_card_home(framework::App& app) {
  auto& d = app.desktop();
  std::optional<platform::Monitor> monitor;
  if (auto day = app.window(kDayLabel)) {
    // With this flag Windows names no monitor for a window that lies off every screen, rather than
    // the nearest one.
    if (auto h = handle_of(app, *day)) monitor = d.monitor_info(d.monitor_from_window(*h, platform::kMonitorDefaultToNull));
  }
  if (!monitor) {
    for (const auto& m : d.monitors())
      if (m.primary) monitor = m;
  }
  if (!monitor) return std::nullopt;
  return pin_card_home_on(*monitor);
}

std::string pin_card_retheme_script(const std::string& theme) {
  std::string encoded;
  try {
    // JSON encoding keeps quotes and backslashes in the theme from ending the script's string.
    // Dumping throws on text that is not valid UTF-8; the empty literal used then makes both
    // conditions in the script false, so the page keeps its look.
    encoded = Json(theme).dump();
  } catch (const Json::exception&) {
    encoded = "\"\"";
  }
  // Only a theme id of letters, digits, '_' and '-' becomes a class.
  return "(function(){var th=" + encoded +
         ";try{if(th&&window.Theme&&window.Theme.apply)window.Theme.apply(th);"
         "if(th&&/^[A-Za-z0-9_-]+$/.test(th)){document.documentElement.classList.add('theme-'+th);"
         "document.body&&document.body.classList.add('theme-'+th);}}catch(e){}})();";
}

std::vector<CommandEntry> pin_card_commands() {
  return {
      {"open_pin_card", CommandMode::Task, sync_body(open_pin_card)},
      {"close_pin_card", CommandMode::Task, sync_body(close_pin_card)},
      {"get_pin_card_position", CommandMode::Task, sync_body(get_pin_card_position)},
      {"set_pin_card_position", CommandMode::Task, sync_body(set_pin_card_position)},
      {"set_pin_card_size", CommandMode::Task, sync_body(set_pin_card_size)},
      {"show_desktop_day_from_pin", CommandMode::Task, sync_body(show_desktop_day_from_pin)},
      {"show_pin_card_context_menu", CommandMode::Task, sync_body(show_pin_card_context_menu)},
  };
}

}  // namespace norlet::widgets
