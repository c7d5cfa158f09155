/*
 * Builds text for logs, queries and pages, and raises, closes and frames windows. The functions
 * keep no state between calls; only the framing one uses another, stderr_line, to log its result
 * codes.
 */
#include "session/window_helpers.h"

#include <cstdio>
#include <unistd.h>

#include "platform/win_constants.h"

namespace norlet::session {

void stderr_line(const std::string& text) {
  // Text and newline go out in one write call rather than two; a failed write is ignored.
  std::string out = text + "\n";
  (void)!::write(STDERR_FILENO, out.data(), out.size());
}

std::string encode_query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep c >> 4 within 0 to 15 for non-ASCII text. A space (0x20) becomes "%20",
  // and the UTF-8 bytes C3 A9 become "%C3%A9".
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string child_app_state_script(bool enabled) {
  std::string on = enabled ? "true" : "false";
  // Switching off removes only the global attribute, so an element that still has the underlay
  // attribute stays promoted. The body may not exist yet when the script runs, hence the wait for
  // DOMContentLoaded.
  return "(function(){var enabled=" + on + ",src='data-pc-child-global-app-state';"
         "function mark(el){if(!el)return;if(enabled)el.setAttribute(src,'1');else el.removeAttribute(src);"
         "if(el.hasAttribute('data-pc-child-global-app-state')||el.hasAttribute('data-pc-child-underlay-app-state')){"
         "el.setAttribute('data-pc-child-app-state','1');el.setAttribute('data-widget-app-state','');"
         "el.classList.add('promoted','promoted-solid');}else{el.removeAttribute('data-pc-child-app-state');"
         "el.removeAttribute('data-widget-app-state');el.classList.remove('promoted','promoted-solid');}}"
         "mark(document.documentElement);if(document.body)mark(document.body);"
         "else document.addEventListener('DOMContentLoaded',function(){mark(document.body);});})();";
}

void bring_window_to_front(framework::Window& window) {
  if (window.is_minimized()) window.unminimize();
  window.show();
  window.set_focus();
  // Topmost lasts only for a moment, so the window is not left pinned; one that was topmost before
  // loses that setting.
  window.set_always_on_top(true);
  window.set_always_on_top(false);
}

bool post_close(framework::App& app, const std::string& label) {
  auto w = app.window(label);
  if (!w) return false;
  return app.post_main([w] { w->close(); });
}

void force_square_no_border(framework::App& app, framework::Window& window, std::string_view tag) {
  auto hwnd = window.hwnd();
  // Without a native handle nothing is set and nothing is logged.
  if (hwnd == 0) return;
  char line[96];
  auto hr = app.desktop().dwm_set_attribute(hwnd, platform::kDwmwaWindowCornerPreference, platform::kDwmwcpDoNotRound);
  std::snprintf(line, sizeof line, "[%.*s] force_square_corners hr=0x%x", int(tag.size()), tag.data(), hr);
  stderr_line(line);
  hr = app.desktop().dwm_set_attribute(hwnd, platform::kDwmwaBorderColor, platform::kDwmwaColorNone);
  std::snprintf(line, sizeof line, "[%.*s] force_no_border hr=0x%x", int(tag.size()), tag.data(), hr);
  stderr_line(line);
}

}  // namespace norlet::session
