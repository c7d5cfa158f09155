/*
 * Reads the monitors from GDK, converts them to edge-based rectangles and hands the whole list to
 * the desktop model in one call, so an early return leaves the model untouched.
 */
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

// GDK reports monitors in application pixels; the model, like the window
// manager it stands for, works in physical ones.
bool load_monitors(Desktop& desktop) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  std::vector<Monitor> out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g, w;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &w);
    int s = std::max(1, gdk_monitor_get_scale_factor(m));
    // With scale 2, a monitor at (0, 0) sized 1280x720 becomes the edges 0, 0, 2560, 1440.
    out.push_back({{g.x * s, g.y * s, (g.x + g.width) * s, (g.y + g.height) * s},
                   {w.x * s, w.y * s, (w.x + w.width) * s, (w.y + w.height) * s},
                   static_cast<double>(s),
                   gdk_monitor_is_primary(m) != FALSE});
  }
  if (out.empty()) return false;
  bool any_primary = false;
  for (auto& m : out) any_primary = any_primary || m.primary;
  // The model gets at least one primary monitor, the first when GDK marks none.
  if (!any_primary) out.front().primary = true;
  desktop.set_monitors(std::move(out));
  return true;
}

}  // namespace norlet::platform::linux_desktop
