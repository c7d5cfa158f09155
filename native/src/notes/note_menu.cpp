// The card's context menu and the multi-select overlay over the primary
// monitor. Both are popups of their own: a menu drawn inside a card's tiny
// window would be clipped.
#include <algorithm>
#include <limits>

#include "notes/note_card_state.h"
#include "notes/note_cards.h"
#include "notes/note_menu.h"
#include "notes/notes_commands.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/page_data.h"
#include "window_kit/popup_geometry.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"

namespace norlet::notes {
namespace {
using framework::App;
using framework::Call;
using window_kit::ArgReader;

// One fixed label, so at most one menu exists at a time; open_menu closes the old one before it
// builds the next.
inline constexpr const char* kMenuLabel = "note-menu";
inline constexpr const char* kOverlayLabel = "note-select-overlay";
inline constexpr const char* kPopupProp = "QuonWidgetPopup";
// 150 wide cut the English item ("Remove from desktop") short.
inline constexpr double kMenuWidth = 190, kMenuHeight = 52;
inline constexpr int kFallbackWidth = 1920, kFallbackHeight = 1080;
// A page scale at or below this is replaced by 1 before open_overlay divides by it.
inline constexpr double kMinScale = 0.1;

// The defaults stand in when no monitor is found; known then stays false, which tells open_overlay
// to take the fallback size as it is instead of dividing it by the scale.
struct Screen {
  int width = kFallbackWidth, height = kFallbackHeight;
  double scale = 1;
  bool known = false;
};

// The primary monitor is the one holding the point (0, 0) of the virtual desktop. Asking for null
// instead of the nearest monitor lets a miss fall through to the defaults. A scale of zero or less
// becomes 1, so later products keep a usable size.
Screen primary_screen(App& app) {
  auto& d = app.desktop();
  auto m = d.monitor_info(d.monitor_from_point({0, 0}, platform::kMonitorDefaultToNull));
  if (!m) return {};
  return {m->rect.width(), m->rect.height(), m->scale > 0 ? m->scale : 1.0, true};
}

// What the menu and the overlay share. Width and height are left to the caller, and the page's
// data travels as the second init script, after the shared app state.
framework::WindowOptions popup_options(const std::string& label, const std::string& page, const char* title,
                                       std::string data_script) {
  auto o = window_kit::webview_window(label, page);
  o.title = title;
  o.resizable = false;
  o.minimizable = false;
  o.maximizable = false;
  o.visible = true;
  o.focused = true;
  o.always_on_top = true;
  o.decorations = false;
  o.shadow = false;
  o.skip_taskbar = true;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.init_scripts = {window_kit::child_app_state_script(false, window_kit::kGlobalStateAttribute), std::move(data_script)};
  return o;
}

void mark_popup(App& app, framework::Window& window) {
  if (auto hwnd = window_kit::native_handle(app, window)) app.desktop().set_prop(*hwnd, kPopupProp, 1);
}

// The note id reaches the page through the init script of a new window, so each opening builds
// one. Failing to place it is ignored; failing to build it is the command's error.
CommandResult open_menu(App& app, const Call& call) {
  ArgReader a(call);
  auto id = a.required<std::string>("id");
  auto x = a.required<std::int32_t>("x");
  auto y = a.required<std::int32_t>("y");
  if (a.failed()) return fail(a.error());
  if (auto old = app.window(kMenuLabel)) (void)old->close();

  auto screen = primary_screen(app);
  auto at = note_menu_position(screen.width, screen.height, screen.scale, x, y);
  auto o = popup_options(kMenuLabel, "note-menu.html", "菜单", window_kit::data_script("__NOTE_MENU__", Json{{"id", id}}));
  o.width = static_cast<int>(kMenuWidth);
  o.height = static_cast<int>(kMenuHeight);
  auto built = app.build_window(std::move(o));
  if (!built) return fail(built.error());
  mark_popup(app, **built);
  (void)(*built)->set_position(at.x, at.y);
  return ok();
}

// Joins a live card with the page's record of the same id. The rectangle comes from the window,
// size and title from the record; a missing or mistyped field keeps its default.
Json overlay_icon(const framework::Window& card, const platform::Rect& r, const Json& icons) {
  const std::string id = card_id(card);
  Json size = kDefaultIconPx, title = kUntitledNote;
  for (const auto& icon : icons) {
    if (!icon.is_object()) continue;
    auto it = icon.find("id");
    if (it == icon.end() || !it->is_string() || it->get<std::string>() != id) continue;
    auto s = icon.find("size");
    // An unsigned number beyond the signed 64-bit range would change value in the conversion, so
    // 9223372036854775808 leaves the default size.
    if (s != icon.end() && s->is_number_integer() &&
        !(s->is_number_unsigned() && s->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
      size = s->get<std::int64_t>();
    }
    auto t = icon.find("title");
    if (t != icon.end() && t->is_string()) title = *t;
    break;
  }
  return Json{{"id", id}, {"x", r.left}, {"y", r.top}, {"w", r.width()}, {"h", r.height()}, {"size", size},
              {"title", title}};
}

// Card rectangles are read first, then the window is focused or built. Icons that do not parse to
// an array count as an empty list, so the cards still appear with default size and title; a card
// without a rectangle is left out.
CommandResult open_overlay(App& app, const Call& call) {
  ArgReader a(call);
  auto icons_text = a.required<std::string>("icons");
  auto scale = a.required<double>("scale");
  if (a.failed()) return fail(a.error());
  auto& state = note_card_state();
  // Raised before any window exists and lowered again if the build fails, so that a failed opening
  // does not leave it set.
  state.note_select_overlay_open = true;

  Json icons = window_kit::parse_or_null(icons_text);
  if (!icons.is_array()) icons = Json::array();
  Json list = Json::array();
  auto cards = open_cards(app);
  for (const auto& card : cards) {
    if (auto r = card->outer_rect()) list.push_back(overlay_icon(*card, *r, icons));
  }
  // Cards refuse to hide (their procedure turns a hide into a no-op), so they
  // stay on screen under the overlay's backdrop.
  for (const auto& card : cards) (void)card->hide();

  if (auto open = app.window(kOverlayLabel)) {
    mark_popup(app, *open);
    (void)open->set_focus();
    return ok();
  }
  // The page's scale turns the monitor's pixels into the window's units: 1920 by 1080 at 1.5 gives
  // 1280 by 720. A scale of exactly 0.1 already counts as unusable and becomes 1.
  double s = scale > kMinScale ? scale : 1.0;
  auto screen = primary_screen(app);
  double width = screen.known ? screen.width / s : kFallbackWidth;
  double height = screen.known ? screen.height / s : kFallbackHeight;
  auto o = popup_options(kOverlayLabel, "note-select.html", "多选",
                         "window.__SELECT__ = { icons: " + window_kit::script_json(list) +
                             ", scale: " + Json(s).dump() + " };");
  o.width = window_kit::to_pixels(width);
  o.height = window_kit::to_pixels(height);
  auto built = app.build_window(std::move(o));
  if (!built) {
    state.note_select_overlay_open = false;
    return fail(built.error());
  }
  mark_popup(app, **built);
  (void)(*built)->set_position(0, 0);
  return ok();
}

// The flag is cleared even when no overlay window is found, so closing twice does no harm.
CommandResult close_overlay(App& app, const Call&) {
  if (auto open = app.window(kOverlayLabel)) (void)open->close();
  note_card_state().note_select_overlay_open = false;
  return ok();
}

}  // namespace

// Works in physical pixels, so the menu's own size is scaled first. On 1920 by 1080 at 1.5 the
// menu takes 285 by 78: a pointer at x 1800 would end at 2085 and moves to 1635, while y 1000 ends
// at 1078 and stays. On a screen smaller than the menu the result is 0 instead of a negative
// position.
platform::Point note_menu_position(int screen_width, int screen_height, double scale, std::int32_t x, std::int32_t y) {
  double w = kMenuWidth * scale, h = kMenuHeight * scale;
  double px = x, py = y;
  if (x + w > screen_width) px = std::max(screen_width - w, 0.0);
  if (y + h > screen_height) py = std::max(screen_height - h, 0.0);
  return {window_kit::to_pixels(px), window_kit::to_pixels(py)};
}

std::vector<CommandEntry> menu_commands() {
  return {
      {"open_note_menu", CommandMode::Task, sync_body(open_menu)},
      {"open_note_select_overlay", CommandMode::Task, sync_body(open_overlay)},
      {"close_note_select_overlay", CommandMode::Task, sync_body(close_overlay)},
  };
}

}  // namespace norlet::notes
