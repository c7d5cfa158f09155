// Compositor attributes, cloaking, frame bounds and window regions.
#include <cmath>

#include "platform/desktop.h"
#include "platform/desktop_internal.h"

namespace norlet::platform {

namespace {
// The attribute id that stands for the extend-frame call in the result table.
constexpr std::uint32_t kExtendFrameCall = 0;
}  // namespace

// Stores a forced outcome per attribute: from then on, calls that use this attribute return hr
// instead of doing their work. Storing kSOk brings the normal behaviour back, because the callers
// treat kSOk the same as no entry.
void Desktop::set_dwm_result(std::uint32_t attribute, HResult hr) {
  std::lock_guard lock(mutex_);
  dwm_results_[attribute] = hr;
}

HResult Desktop::dwm_set_attribute(Hwnd hwnd, std::uint32_t attribute, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return kEHandle;
  // The forced result is checked before the read-only test and before any write, so a forced
  // failure leaves the window as it was.
  auto it = dwm_results_.find(attribute);
  if (it != dwm_results_.end() && it->second != kSOk) return it->second;
  if (attribute == kDwmwaCloaked || attribute == kDwmwaExtendedFrameBounds) return kEInvalidArg;  // read-only
  // Both cloak fields change together because a later read of kDwmwaCloaked answers from
  // cloak_reason. Value 1 reads back as kDwmCloakedApp and value 0 as 0. Unlike set_cloaked, this
  // path does not call notify.
  if (attribute == kDwmwaCloak) {
    e->s.cloaked = value != 0;
    e->s.cloak_reason = value ? kDwmCloakedApp : 0;
  }
  e->dwm[attribute] = value;
  return kSOk;
}

std::expected<std::uint32_t, HResult> Desktop::dwm_get_attribute(Hwnd hwnd, std::uint32_t attribute) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::unexpected(kEHandle);
  auto it = dwm_results_.find(attribute);
  if (it != dwm_results_.end() && it->second != kSOk) return std::unexpected(it->second);
  // The cloak state comes from the window's own field, so it also reflects set_cloaked, which
  // never writes to the dwm map.
  if (attribute == kDwmwaCloaked) return e->s.cloak_reason;
  auto v = e->dwm.find(attribute);
  // An attribute that was never set reads as 0 with success, not as an error.
  return v == e->dwm.end() ? 0u : v->second;
}

std::expected<Rect, HResult> Desktop::dwm_extended_frame_bounds(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return std::unexpected(kEHandle);
  auto it = dwm_results_.find(kDwmwaExtendedFrameBounds);
  if (it != dwm_results_.end() && it->second != kSOk) return std::unexpected(it->second);
  const Rect& r = e->s.rect;
  // A minimized window reports its plain rectangle; the inset applies only otherwise.
  if (e->s.style & kWsMinimize) return r;
  // The inset holds one distance per edge and is not a rectangle itself. A window at
  // 100,100,500,400 with inset 7,0,7,7 gives 107,100,493,393.
  return Rect{r.left + e->inset.left, r.top + e->inset.top, r.right - e->inset.right, r.bottom - e->inset.bottom};
}

HResult Desktop::dwm_extend_frame(Hwnd hwnd, Margins margins) {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  if (!e) return kEHandle;
  auto it = dwm_results_.find(kExtendFrameCall);
  if (it != dwm_results_.end() && it->second != kSOk) return it->second;
  e->margins = margins;
  return kSOk;
}

// An empty answer can mean an unknown window or one with no margins stored; callers cannot tell
// the two apart.
std::optional<Margins> Desktop::dwm_frame_margins(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->margins : std::nullopt;
}

void Desktop::set_cloaked(Hwnd hwnd, std::uint32_t reason) {
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return;
    e->s.cloaked = reason != 0;
    e->s.cloak_reason = reason;
  }
  // Runs after the inner block has released mutex_, so notify does not run under the lock taken
  // here. An unknown window returns earlier and notifies nobody.
  notify(hwnd);
}

void Desktop::set_frame_inset(Hwnd hwnd, Rect inset) {
  std::lock_guard lock(mutex_);
  if (auto* e = find(hwnd)) e->inset = inset;
}

bool Region::contains(Point p) const {
  if (!bounds.contains(p)) return false;
  auto in_ellipse = [](double px, double py, double cx, double cy, double rx, double ry) {
    if (rx <= 0 || ry <= 0) return false;
    double dx = (px - cx) / rx, dy = (py - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  };
  // The test uses the pixel's centre, not its top-left corner. In an ellipse bounded by 0,0,10,10,
  // pixel 0,0 becomes 0.5,0.5 and scores 0.81 + 0.81, which is outside; pixel 1,1 scores 0.49 +
  // 0.49, which is inside.
  double px = p.x + 0.5, py = p.y + 0.5;
  switch (kind) {
    case Kind::Rect: return true;
    case Kind::Ellipse:
      return in_ellipse(px, py, (bounds.left + bounds.right) / 2.0, (bounds.top + bounds.bottom) / 2.0,
                        bounds.width() / 2.0, bounds.height() / 2.0);
    case Kind::RoundRect: {
      // ellipse_w and ellipse_h are full diameters, hence the halving. The cap keeps opposite
      // corners from overlapping: bounds of 100 by 40 with a 20 by 60 ellipse give rx 10 and ry
      // 20.
      double rx = std::min(ellipse_w, bounds.width()) / 2.0, ry = std::min(ellipse_h, bounds.height()) / 2.0;
      if (rx <= 0 || ry <= 0) return true;
      // Clamps the point to the nearest corner centre. With edges 0 and 100 and rx 10, px 3.5
      // gives cx 10, while px 50.5 stays unchanged, so the exact comparison below is reliable.
      double cx = px < bounds.left + rx ? bounds.left + rx : (px > bounds.right - rx ? bounds.right - rx : px);
      double cy = py < bounds.top + ry ? bounds.top + ry : (py > bounds.bottom - ry ? bounds.bottom - ry : py);
      if (cx == px || cy == py) return true;  // not in a corner square
      return in_ellipse(px, py, cx, cy, rx, ry);
    }
  }
  return false;
}

Hrgn Desktop::create_rect_region(int l, int t, int r, int b) {
  std::lock_guard lock(mutex_);
  Hrgn h = next_region_++;
  regions_[h] = Region{Region::Kind::Rect, {l, t, r, b}, 0, 0};
  return h;
}

Hrgn Desktop::create_round_rect_region(int l, int t, int r, int b, int w, int h) {
  std::lock_guard lock(mutex_);
  Hrgn id = next_region_++;
  regions_[id] = Region{Region::Kind::RoundRect, {l, t, r, b}, w, h};
  return id;
}

Hrgn Desktop::create_elliptic_region(int l, int t, int r, int b) {
  std::lock_guard lock(mutex_);
  Hrgn id = next_region_++;
  regions_[id] = Region{Region::Kind::Ellipse, {l, t, r, b}, 0, 0};
  return id;
}

// Returns false for a handle that set_window_region has already taken, since that call removes it
// from the table.
bool Desktop::delete_region(Hrgn rgn) {
  std::lock_guard lock(mutex_);
  return regions_.erase(rgn) > 0;
}

int Desktop::set_window_region(Hwnd hwnd, Hrgn rgn, bool redraw) {
  {
    std::lock_guard lock(mutex_);
    auto* e = find(hwnd);
    if (!e) return 0;
    if (!rgn) {
      e->region.reset();
    } else {
      auto it = regions_.find(rgn);
      // An unknown handle fails before anything changes, so the window keeps its earlier region
      // and no redraw is counted.
      if (it == regions_.end()) return 0;
      e->region = it->second;  // the window owns it from now on
      regions_.erase(it);
    }
    if (redraw) ++e->redraws;
  }
  notify(hwnd);
  return 1;
}

std::optional<Region> Desktop::window_region(Hwnd hwnd) const {
  std::lock_guard lock(mutex_);
  auto* e = find(hwnd);
  return e ? e->region : std::nullopt;
}

// Counts the regions still held by handle; those handed to a window have left the table.
std::size_t Desktop::live_regions() const {
  std::lock_guard lock(mutex_);
  return regions_.size();
}

}  // namespace norlet::platform
