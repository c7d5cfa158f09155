/*
 * Posts window closes by label and sets two DWM frame attributes on a window, logging the result
 * code of each.
 */
#include "session/session_windows.h"

#include <cstdio>
#include <unistd.h>

#include "core/diagnostics.h"
#include "platform/win_constants.h"

namespace norlet::session {

bool post_close(framework::App& app, const std::string& label) {
  auto w = app.window(label);
  if (!w) return false;
  // The lambda keeps its own copy of the handle, so it can run after this function has returned.
  return app.post_main([w] { w->close(); });
}

void force_square_no_border(framework::App& app, framework::Window& window, std::string_view tag) {
  auto hwnd = window.hwnd();
  if (hwnd == 0) return;
  char line[96];
  auto hr = app.desktop().dwm_set_attribute(hwnd, platform::kDwmwaWindowCornerPreference, platform::kDwmwcpDoNotRound);
  std::snprintf(line, sizeof line, "[%.*s] force_square_corners hr=0x%x", int(tag.size()), tag.data(), hr);
  stderr_line(line);
  // A failed corner setting does not stop this one, since hr is only logged.
  hr = app.desktop().dwm_set_attribute(hwnd, platform::kDwmwaBorderColor, platform::kDwmwaColorNone);
  std::snprintf(line, sizeof line, "[%.*s] force_no_border hr=0x%x", int(tag.size()), tag.data(), hr);
  stderr_line(line);
}

}  // namespace norlet::session
