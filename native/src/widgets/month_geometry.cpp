/*
 * Tests whether a screen point falls in the month's header band, scaling the band's height by the
 * window's DPI, then the device's, then 96.
 */
#include "widgets/month_geometry.h"

#include <cmath>

namespace norlet::widgets {

using namespace platform;

bool point_in_month_header(const Desktop& d, Hwnd window, int x, int y) {
  auto client = d.client_rect(window);
  auto origin = d.client_to_screen(window, {0, 0});
  if (!client || !origin) return false;
  int dpi = static_cast<int>(d.dpi_for_window(window));
  if (dpi <= 0) dpi = d.device_caps(kLogPixelsX);
  if (dpi <= 0) dpi = 96;
  // Rounded up so that a fractional pixel row still belongs to the header: at 120 DPI, 30 * 120 /
  // 96 = 37.5 becomes 38.
  int height = static_cast<int>(std::ceil(kMonthHeaderHeight * dpi / 96.0));
  int left = origin->x, top = origin->y, right = origin->x + client->width();
  return y >= top && y < top + height && x >= left && x < right;
}

}  // namespace norlet::widgets
