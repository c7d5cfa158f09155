/*
 * Collects the steps that opening and handling a window have in common. Page addresses are built
 * from encoded query values, and window options start from one base that the frameless kind
 * narrows further. Background colours are packed into an integer and stored as window properties,
 * from which the getters unpack them. Functions that change a native window go through one handle
 * check first, so they fail or skip quietly once the window is closed.
 */
#include "window_kit/window_helpers.h"

#include <cstdio>

#include "core/app_credentials.h"
#include "window_kit/child_app_state.h"
#include "text/utf8.h"

namespace norlet::window_kit {
namespace {
using framework::App;
using framework::Rgba;
using framework::Window;

// The framework has no run-time background setter yet; the colours are kept
// on the model window, where the backend and the tests read them.
constexpr const char* kWindowBackgroundProp = "NorletWindowBackground";
constexpr const char* kWebviewBackgroundProp = "NorletWebviewBackground";

// Red goes in the top byte and alpha in the lowest: 255, 250, 244, 255 becomes 0xFFFAF4FF. unpack
// relies on this order, so the two must change together.
std::intptr_t pack(Rgba c) {
  return static_cast<std::intptr_t>((std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) |
                                    (std::uint32_t{c.b} << 8) | c.a);
}

Rgba unpack(std::intptr_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u)};
}

bool is_unreserved(unsigned char c) {
  // Explicit ASCII ranges keep the result independent of the C locale, unlike isalnum.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}
}  // namespace

std::string resolve_theme(const App& app, const std::string& theme) {
  if (!theme.empty()) return theme;
  auto creds = app.try_state<AppCredentials>();
  return creds ? creds->theme() : std::string();
}

std::string encode_query_value(std::string_view text) {
  std::string out;
  // Iterating as unsigned char matters: a negative char would be widened and print as more than
  // two hex digits. A two-byte letter such as é becomes %C3%A9, and a space %20.
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the terminating zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string page_url(const std::string& page, const std::vector<std::pair<std::string, std::string>>& query) {
  std::string parts;
  for (const auto& [key, value] : query) {
    if (value.empty()) continue;
    if (!parts.empty()) parts += '&';
    // Keys are written as they are, so they must need no encoding. For page "p" with id "a b" and
    // an empty theme the result is "p?id=a%20b".
    parts += key + "=" + encode_query_value(value);
  }
  return parts.empty() ? page : page + "?" + parts;
}

std::optional<platform::Hwnd> native_handle(App& app, const Window& window) {
  if (window.closed() || !app.desktop().is_window(window.hwnd())) return std::nullopt;
  return window.hwnd();
}

void bring_window_to_front(App& app, Window& window) {
  // A minimised window is restored first, so that the show and focus calls below act on a window
  // that is on screen.
  if (auto hwnd = native_handle(app, window); hwnd && app.desktop().is_iconic(*hwnd)) {
    app.desktop().show_window(*hwnd, platform::kSwRestore);
  }
  window.show();
  window.set_focus();
  // Turning topmost on and off again raises the window without pinning it there. The flag ends up
  // off whatever it was before.
  window.set_always_on_top(true);
  window.set_always_on_top(false);
}

std::u16string to_wide(std::string_view text) {
  auto out = text::to_utf16(text);
  // The zero becomes part of the string, so size() counts it: "ab" gives 3.
  out += u'\0';
  return out;
}

bool is_desk_card_label(std::string_view label) {
  return label == "pin-card" || label.starts_with("note-card-") || label.starts_with("anniv-card-") ||
         label.starts_with("reminder-card-");
}

bool is_dark_theme(std::string_view theme) {
  // Keeps the index below in range and rejects longer names such as "dark-blue".
  if (theme.size() != 4) return false;
  constexpr std::string_view kDark = "dark";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = theme[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kDark[i]) return false;
  }
  return true;
}

bool set_window_background(App& app, Window& window, Rgba colour) {
  auto hwnd = native_handle(app, window);
  return hwnd && app.desktop().set_prop(*hwnd, kWindowBackgroundProp, pack(colour));
}

std::expected<void, std::string> set_webview_background(App& app, Window& window, Rgba colour) {
  auto hwnd = native_handle(app, window);
  if (!hwnd || !app.desktop().set_prop(*hwnd, kWebviewBackgroundProp, pack(colour))) {
    return std::unexpected("window `" + window.label() + "` has no web view");
  }
  return {};
}

void set_background(App& app, Window& window, Rgba colour) {
  // The web view's failure is dropped on purpose by the cast; callers that need to know must call
  // the two steps themselves.
  if (set_window_background(app, window, colour)) (void)set_webview_background(app, window, colour);
}

std::optional<Rgba> window_background(App& app, const Window& window) {
  auto v = app.desktop().get_prop(window.hwnd(), kWindowBackgroundProp);
  return v ? std::optional(unpack(*v)) : std::nullopt;
}

std::optional<Rgba> webview_background(App& app, const Window& window) {
  auto v = app.desktop().get_prop(window.hwnd(), kWebviewBackgroundProp);
  return v ? std::optional(unpack(*v)) : std::nullopt;
}

framework::WindowOptions webview_window(std::string label, std::string url) {
  framework::WindowOptions o;
  o.label = std::move(label);
  o.url = std::move(url);
  o.browser_args = kBrowserArgs;
  return o;
}

framework::WindowOptions frameless_window(std::string label, std::string url, int width, int height,
                                          bool always_on_top) {
  // Starting from the shared base keeps the browser arguments the same for this kind of window.
  auto o = webview_window(std::move(label), std::move(url));
  o.width = width;
  o.height = height;
  o.resizable = false;
  o.maximizable = false;
  o.visible = false;
  o.focused = false;
  o.decorations = false;
  o.shadow = false;
  o.transparent = true;
  o.background = kTransparent;
  o.always_on_top = always_on_top;
  o.skip_taskbar = true;
  // Assigning replaces the list, so a caller's own scripts have to be appended to the returned
  // options.
  o.init_scripts = {child_app_state_script(false, kGlobalStateAttribute)};
  return o;
}

}  // namespace norlet::window_kit
