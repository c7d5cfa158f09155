// The chime card: a small borderless always-on-top window at the bottom-right
// of the primary screen, sized by its layout, that never takes the focus.
#include "reminders/chime_popup.h"

#include <array>
#include <sstream>
#include <utility>

#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/popup_chrome.h"
#include "window_kit/popup_geometry.h"
#include "reminders/reminder_commands.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"

namespace norlet::reminders {
using window_kit::ArgReader;
using window_kit::kPopupBottomMargin;
using window_kit::kPopupRightMargin;
using window_kit::primary_monitor;
using window_kit::to_pixels;
namespace {
using framework::App;
using framework::Call;
using framework::Window;

inline constexpr const char* kChimeLabel = "chime-popup";
inline constexpr const char* kDefaultStyle = "glass";
inline constexpr const char* kWatchface = "watchface-compact";
inline constexpr ChimeSize kDefaultSize{248, 100};

// Ids matched exactly, before the suffix rules in chime_size. The count must equal the number of
// rows: with a larger count the spare entries would hold an empty id and a 0 by 0 size, and an
// empty style would match them.
inline constexpr std::array<std::pair<std::string_view, ChimeSize>, 9> kSizes = {{
    {"top-label", {248, 110}},
    {"date-split", {260, 98}},
    {"pc-info-bar", {248, 94}},
    {"watchface-compact", {188, 188}},
    {"glow-vertical", {248, 100}},
    {"calendar-side", {248, 100}},
    {"calendar-left", {252, 108}},
    {"capsule-lines", {248, 84}},
    {"minimal-vertical", {220, 112}},
}};

std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Clips the window to the ellipse that fills its current rectangle. The region is in window
// coordinates, hence the 0, 0 origin, and it does not follow later size changes, so it has to be
// applied again after one. Failures are logged or skipped and do not reach the caller.
void apply_ellipse_region(App& app, Window& window) {
  auto hwnd = window_kit::native_handle(app, window);
  if (!hwnd) return;
  auto& d = app.desktop();
  auto r = d.window_rect(*hwnd);
  if (!r) return;
  int w = r->width() == 0 ? 1 : r->width();
  int h = r->height() == 0 ? 1 : r->height();
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  auto region = d.create_elliptic_region(0, 0, w, h);
  if (region == 0) {
    stderr_line(std::string("[") + kChimeLabel + "] CreateEllipticRgn failed size=" + size);
    return;
  }
  int done = d.set_window_region(*hwnd, region, true);
  // After a successful SetWindowRgn the system owns the region and it must not be deleted here;
  // after a failure it is still ours and would leak.
  if (done == 0) d.delete_region(region);
  stderr_line(std::string("[") + kChimeLabel + "] SetWindowRgn ellipse ok=" + std::to_string(done) + " size=" + size);
}

// The corner and border results are logged but not acted on, so a system that refuses these
// attributes still gets the background and the ellipse.
void watchface_chrome(App& app, Window& window) {
  window_kit::set_background(app, window, window_kit::kTransparent);
  if (auto hwnd = window_kit::native_handle(app, window)) {
    auto& d = app.desktop();
    auto hr = d.dwm_set_attribute(*hwnd, platform::kDwmwaWindowCornerPreference, platform::kDwmwcpDoNotRound);
    stderr_line(std::string("[") + kChimeLabel + "] force_square_corners hr=" + hr_hex(hr));
    hr = d.dwm_set_attribute(*hwnd, platform::kDwmwaBorderColor, platform::kDwmwaColorNone);
    stderr_line(std::string("[") + kChimeLabel + "] force_no_border hr=" + hr_hex(hr));
  }
  apply_ellipse_region(app, window);
}

framework::WindowOptions chime_options(const std::string& url, ChimeSize size) {
  auto o = window_kit::frameless_window(kChimeLabel, url, size.width, size.height, true);
  o.title = "整点报时";
  o.minimizable = false;
  return o;
}

// Arguments are checked before the old card is closed, so a bad call leaves it in place. If
// building fails, the old card has already been told to close and the error is returned; trouble
// with chrome, position or show does not fail the command.
CommandResult show_chime(App& app, const Call& call) {
  ArgReader a(call);
  auto time = a.required<std::string>("time");
  auto sub = a.required<std::string>("sub");
  auto style = a.optional_or<std::string>("style", kDefaultStyle);
  if (a.failed()) return fail(a.error());

  // The old card leaves the label at once, so the new build never meets it.
  if (auto old = app.window(kChimeLabel)) (void)old->close();
  stderr_line("[chime-rs] show_chime_popup request time=" + time + " style=" + style + " sub=" + sub);
  // The values are encoded so that a & or = in the text cannot split the query.
  const std::string url = "chime-popup.html?time=" + window_kit::encode_query_value(time) +
                          "&sub=" + window_kit::encode_query_value(sub) + "&style=" + window_kit::encode_query_value(style);
  auto size = chime_size(style);
  stderr_line("[chime-rs] show_chime_popup size style=" + style + " width=" + std::to_string(size.width) +
              " height=" + std::to_string(size.height));
  auto built = app.build_window(chime_options(url, size));
  if (!built) return fail(built.error());
  auto& window = **built;
  if (auto hwnd = window_kit::native_handle(app, window)) app.desktop().set_prop(*hwnd, "QuonWidgetPopup", 1);

  bool watchface = style == kWatchface;
  if (watchface) watchface_chrome(app, window);
  else window_kit::apply_popup_chrome(app, window, kChimeLabel, window_kit::PopupCorners::Square);

  if (auto m = primary_monitor(app)) {
    // Size and margin are logical units, scaled before they are taken from the monitor's pixel
    // size. With a monitor 1920 pixels wide at scale 1.5 and a card 248 wide, x is 1548 less 1.5
    // times the right margin. The rectangle's left and top can be left out since the primary
    // monitor starts at 0, 0.
    double s = m->scale;
    double x = m->rect.width() - (size.width + kPopupRightMargin) * s;
    double y = m->rect.height() - (size.height + kPopupBottomMargin) * s;
    (void)window.set_position(to_pixels(x), to_pixels(y));
    stderr_line("[chime-rs] show_chime_popup position x=" + number(x) + " y=" + number(y) + " scale=" + number(s));
  }
  (void)window.show();
  // The region comes from the window rectangle at the time of the call, so it is cut again in case
  // placing or showing the window changed its size.
  if (watchface) apply_ellipse_region(app, window);
  stderr_line("[chime-rs] show_chime_popup shown");
  return ok();
}

CommandResult close_chime(App& app, const Call&) {
  if (auto w = app.window(kChimeLabel)) (void)w->close();
  return ok();
}

// One line per message, whatever the page sent.
std::string one_line(std::string text) {
  // A message of a, line feed, b comes out as a, backslash, n, b, so it cannot look like a second
  // log entry.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

CommandResult chime_debug(App&, const Call& call) {
  ArgReader a(call);
  auto msg = a.required<std::string>("msg");
  if (a.failed()) return fail(a.error());
  stderr_line("[chime-js] " + one_line(std::move(msg)));
  return ok();
}

}  // namespace

// Exact ids win over suffixes, and suffixes over the default: date-split gives 260 by 98, an
// unlisted id ending in -work gives 248 by 94, and an unknown or empty id gives 248 by 100.
ChimeSize chime_size(std::string_view style) {
  for (const auto& [id, size] : kSizes)
    if (id == style) return size;
  if (style.ends_with("-home")) return {248, 100};
  if (style.ends_with("-senior") || style.ends_with("-work")) return {248, 94};
  return kDefaultSize;
}

std::vector<CommandEntry> chime_commands() {
  return {
      {"show_chime_popup", CommandMode::Task, sync_body(show_chime)},
      {"close_chime_popup", CommandMode::Task, sync_body(close_chime)},
      {"chime_debug", CommandMode::Task, sync_body(chime_debug)},
  };
}

}  // namespace norlet::reminders
