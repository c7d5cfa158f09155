// Monitors, work areas, scale factors and the DPI query.
#include <algorithm>
#include <cmath>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

// A monitor handle is a position in this list plus one, so replacing the list can change which
// monitor an earlier handle names.
void Desktop::set_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

std::vector<Monitor> Desktop::monitors() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}

namespace {
// Works on the list passed in and takes no lock; callers already hold mutex_. Returns 0 for no
// monitor, otherwise index plus one.
Hmonitor fallback_monitor(const std::vector<Monitor>& ms, std::uint32_t fallback, Point p) {
  if (ms.empty() || fallback == kMonitorDefaultToNull) return 0;
  if (fallback == kMonitorDefaultToPrimary) {
    for (std::size_t i = 0; i < ms.size(); ++i)
      if (ms[i].primary) return i + 1;
    // No monitor is marked primary, so the first one stands in.
    return 1;
  }
  std::size_t best = 0;
  long long best_d = -1;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    auto& r = ms[i].rect;
    // Distance to the rectangle along each axis, 0 when the point lies within its span. The right
    // edge is exclusive: for a span of 0 to 1920, x = 1920 is 1 away and x = -5 is 5 away.
    long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    long long d = dx * dx + dy * dy;
    // The strict comparison keeps the earlier monitor on a tie; best_d of -1 means none has been
    // measured yet.
    if (best_d < 0 || d < best_d) best = i, best_d = d;
  }
  return best + 1;
}
}  // namespace

Hmonitor Desktop::monitor_from_point(Point p, std::uint32_t fallback) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < monitors_.size(); ++i)
    if (monitors_[i].rect.contains(p)) return i + 1;
  return fallback_monitor(monitors_, fallback, p);
}

Hmonitor Desktop::monitor_from_window(Hwnd hwnd, std::uint32_t fallback) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  // An unknown window has no rectangle to measure from, so a request for the nearest monitor
  // becomes one for the primary.
  if (!e) return fallback_monitor(monitors_, fallback == kMonitorDefaultToNull ? 0 : kMonitorDefaultToPrimary, {});
  const Rect& r = e->s.rect;
  long long best_area = 0;
  Hmonitor best = 0;
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    auto& m = monitors_[i].rect;
    long long w = std::min(r.right, m.right) - std::max(r.left, m.left);
    long long h = std::min(r.bottom, m.bottom) - std::max(r.top, m.top);
    // The largest overlap wins. A window from x = 1800 to 2200 over monitors 0 to 1920 and 1920 to
    // 3840 shares 120 and 280 columns, so at equal heights the second is chosen.
    if (w > 0 && h > 0 && w * h > best_area) best_area = w * h, best = i + 1;
  }
  if (best) return best;
  return fallback_monitor(monitors_, fallback, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

std::optional<Monitor> Desktop::monitor_info(Hmonitor monitor) const {
  std::lock_guard lock(mutex_);
  // Valid handles run from 1 to the list's size.
  if (!monitor || monitor > monitors_.size()) return std::nullopt;
  return monitors_[monitor - 1];
}

Rect Desktop::work_area() const {
  std::lock_guard lock(mutex_);
  for (auto& m : monitors_)
    if (m.primary) return m.work;
  return monitors_.empty() ? Rect{} : monitors_.front().work;
}

std::uint32_t Desktop::dpi_for_window(Hwnd hwnd) const {
  {
    // This scope ends before the calls below because each of them locks mutex_ itself.
    std::lock_guard lock(mutex_);
    if (!dpi_query_ || !find(hwnd)) return 0;
  }
  auto m = monitor_info(monitor_from_window(hwnd, kMonitorDefaultToNearest));
  // A scale of 1.25 gives 120; with no monitor at all the result is 96.
  return static_cast<std::uint32_t>(std::lround(96.0 * (m ? m->scale : 1.0)));
}

void Desktop::set_dpi_query_supported(bool supported) {
  std::lock_guard lock(mutex_);
  dpi_query_ = supported;
}

}  // namespace norlet::platform
