// The dispatch window: built once, then re-targeted to the next team with a
// fresh context and a navigation to the new address.
#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "window_kit/page_data.h"
#include "window_kit/popup_chrome.h"
#include "window_kit/caption_colors.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "team/team_windows.h"

namespace norlet::team {
namespace {

using framework::App;
using framework::Window;

// Keeps at most one dispatch window, found by its label: the first request builds it and later
// ones point it at another team. Both paths start from the theme, context JSON and address worked
// out in open_dispatch_window. The page receives the context in the address, in a global set by a
// script and in sessionStorage. Build, script, show and focus failures come back as error text,
// while failures in sizing or decoration do not stop the opening.
inline constexpr const char* kDispatchTitle = "派任务";
inline constexpr int kDispatchWidth = 560, kDispatchHeight = 660;
// After the child-window state script.
inline constexpr std::size_t kContextScriptSlot = 1;

std::string failed(const char* what) { return std::string("window `dispatch` could not be ") + what; }

// Cosmetic only: without a native handle nothing happens, and a system that does not know the
// corner attribute just leaves a failing result in the log.
void prefer_round_corners(App& app, Window& window) {
  auto h = window_kit::native_handle(app, window);
  if (!h) return;
  auto hr = app.desktop().dwm_set_attribute(*h, platform::kDwmwaWindowCornerPreference, platform::kDwmwcpRound);
  stderr_line(std::string("[") + kDispatchLabel + "] prefer_round_corners hr=" + hr_hex(hr));
}

// Sized in logical pixels at the window's scale, centred on its monitor.
void resize_and_centre(App& app, Window& window) {
  auto h = window_kit::native_handle(app, window);
  if (!h) return;
  auto& d = app.desktop();
  auto m = d.monitor_info(d.monitor_from_window(*h, platform::kMonitorDefaultToNearest));
  // Adding 0.5 rounds to the nearest pixel. At scale 1.5 the 560 by 660 window becomes 840 by 990.
  double scale = m ? m->scale : 1.0;
  int w = static_cast<int>(kDispatchWidth * scale + 0.5), ht = static_cast<int>(kDispatchHeight * scale + 0.5);
  (void)window.set_size(w, ht);
  // Without monitor data the window is sized at scale 1.0 and stays where it is. Otherwise half
  // the spare space is added to the monitor's own origin, which keeps the window on that monitor:
  // with a 2560 by 1440 rectangle at 0,0 and scale 1.5 it lands at 860,225.
  if (!m) return;
  (void)window.set_position(m->rect.left + (m->rect.width() - w) / 2, m->rect.top + (m->rect.height() - ht) / 2);
}

// Size, colours and the script slot are settled before the page navigates, and showing comes last.
// An early error return therefore leaves the new size and colours in place.
std::expected<void, std::string> retarget(App& app, Window& window, const std::string& theme, const Json& context,
                                          const std::string& url) {
  const bool dark = window_kit::is_dark_theme(theme);
  const auto colour = theme_background(theme);
  resize_and_centre(app, window);
  window_kit::apply_caption_theme(app, window, kDispatchLabel, theme);
  window_kit::set_background(app, window, colour);
  if (!dark) prefer_round_corners(app, window);
  // The web view runs its initialization scripts again at the load the
  // navigation starts: the slot must already hold this team's context.
  window.set_init_script(kContextScriptSlot, dispatch_ctx_script(context));
  // This both hands over the context and starts the navigation, so a failure ends the re-target
  // before the window is shown or focused.
  if (!window.eval(dispatch_retarget_script(context, url))) return std::unexpected(failed("handed the context"));
  window.set_url(url);
  if (!window.show()) return std::unexpected(failed("shown"));
  if (!window.set_focus()) return std::unexpected(failed("focused"));
  window_kit::set_background(app, window, colour);
  return {};
}

}  // namespace

Json dispatch_context(const std::string& team_id, const std::string& team_name, const std::string& theme) {
  // Inserted in sorted order: the JSON type keeps insertion order.
  return Json{{"teamId", team_id}, {"teamName", team_name}, {"theme", theme}};
}

// The whole context is encoded as one query value, so a quote or ampersand in a team name cannot
// split the address. dispatch_retarget_script relies on this when it puts the address in quotes.
std::string dispatch_url(const std::string& theme, const Json& context) {
  return "dispatch-standalone.html?theme=" + window_kit::encode_query_value(theme) +
         "&ctx=" + window_kit::encode_query_value(context.dump());
}

// The global is set outside the try block: if sessionStorage throws, the page still has its
// context.
std::string dispatch_ctx_script(const Json& context) {
  const std::string json = window_kit::script_json(context);
  return "window.__DISPATCH_CTX__ = " + json + ";try{sessionStorage.setItem('__DISPATCH_CTX__', JSON.stringify(" +
         json + "));}catch(_){}";
}

// Storage is written before the address changes, since navigation discards the page's globals
// while sessionStorage survives within the same origin. The new page gets its global from the init
// script in the context slot.
std::string dispatch_retarget_script(const Json& context, const std::string& url) {
  const std::string json = window_kit::script_json(context);
  // The address holds only encoded query values: nothing in it can end the quotes.
  return "(function(){window.__DISPATCH_CTX__=" + json + ";try{sessionStorage.setItem('__DISPATCH_CTX__', JSON.stringify(" +
         json + "));}catch(_){}window.location.href='" + url + "';})();";
}

std::expected<void, std::string> open_dispatch_window(App& app, const std::string& team_id,
                                                      const std::string& team_name, const std::string& requested) {
  // Resolved once, so the context, the address and the background colour agree on one theme.
  const std::string theme = window_kit::resolve_theme(app, requested);
  const Json context = dispatch_context(team_id, team_name, theme);
  const std::string url = dispatch_url(theme, context);
  const bool dark = window_kit::is_dark_theme(theme);
  const auto colour = theme_background(theme);

  // Everything below runs only when no dispatch window exists.
  if (auto window = app.window(kDispatchLabel)) return retarget(app, *window, theme, context, url);

  auto o = window_kit::webview_window(kDispatchLabel, url);
  o.title = kDispatchTitle;
  o.width = kDispatchWidth;
  o.height = kDispatchHeight;
  o.resizable = false;
  o.maximizable = false;
  o.minimizable = true;
  o.decorations = false;
  o.shadow = true;
  o.transparent = true;
  o.background = colour;
  o.center = true;
  o.visible = true;
  o.focused = true;
  o.skip_taskbar = false;
  const auto& f = widget_flags();
  // The order matters: the context script must sit at index kContextScriptSlot, or a re-target
  // would replace the state script and leave the old team's context behind.
  o.init_scripts = {
      window_kit::child_app_state_script(f.day_elevated.load() || f.month_elevated.load(), window_kit::kGlobalStateAttribute),
      dispatch_ctx_script(context)};
  auto built = app.build_window(std::move(o));
  if (!built) {
    stderr_line("[open_dispatch_window] 创建窗口失败: " + built.error());
    return std::unexpected(built.error());
  }
  Window& window = **built;
  auto creds = app.try_state<AppCredentials>();
  window_kit::apply_caption_theme(app, window, kDispatchLabel, creds ? creds->theme() : std::string());
  // Dark themes get square popup chrome, light ones rounded corners.
  if (dark) window_kit::apply_popup_chrome(app, window, kDispatchLabel, window_kit::PopupCorners::Square);
  else prefer_round_corners(app, window);
  window_kit::set_background(app, window, colour);
  window_kit::bring_window_to_front(app, window);
  return {};
}

}  // namespace norlet::team
