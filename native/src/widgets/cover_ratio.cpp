// How much of a widget other windows cover, sampled on a grid.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/window_classes.h"
#include "widgets/window_styles.h"
#include "widgets/z_probes.h"

namespace norlet::widgets {

using namespace platform;

namespace {

// The shell's own layers and the input-method windows float over everything
// without hiding anything the user looks at.
constexpr std::array<std::string_view, 14> kNeverCovering = {
    kClassIme,        kClassSogouUi,       kClassProgman,      kClassWorkerW,      kClassMsctfIme,
    kClassSogouStatus, kClassSogouTsf,     kClassTray,         kClassCandidate,    kClassCicero,
    kClassHandwriting, kClassSecondaryTray, kClassCoreWindow,  kClassImeCandidateHost,
};

// A window that passed the filters, with its visible rectangle read once so that the grid loop
// makes no further window calls.
struct Candidate {
  Hwnd hwnd;
  Rect rect;
};

// Decides by style, class and owner whether a window may count as covering. With popups_only, a
// window that is neither a marked popup nor a dialog needs a tool, no-activate or topmost style.
// With foreign_only as well, just the topmost style can qualify it, since foreign_ok rejects the
// other two.
bool counts(const WindowState& s, const WidgetRuntime& rt, CoverOptions o, std::uint32_t own_pid) {
  bool own = s.process_id == own_pid;
  bool maximized = s.style & kWsMaximize;
  if (o.skip_own_unmaximized && own && !maximized) return false;
  bool p = s.props.count(kWidgetPopupProp) != 0;
  bool dlg = s.class_name == kClassDialog;
  bool t = s.ex_style & (kWsExToolWindow | kWsExNoActivate);
  bool t2 = t || (s.ex_style & kWsExTopmost);
  bool r = s.hwnd == rt.active_reminder_popup_hwnd.load();
  bool foreign_ok = !p && !t && !r;
  if (o.popups_only) {
    // Stricter than the test above: here the process's own windows drop out even when maximized.
    if (o.skip_own_unmaximized && own) return false;
    if (!p && !dlg) return t2 && (!o.foreign_only || foreign_ok);
    if (p && dlg) return !o.foreign_only;
  }
  return !o.foreign_only || foreign_ok;
}

}  // namespace

bool off_screen(const Rect& r) { return r.left < kOffscreenBound || r.top < kOffscreenBound; }

// The DWM frame leaves out the invisible resize borders that the plain window rectangle includes,
// so these do not count as cover. An empty rectangle gives nullopt.
std::optional<Rect> window_visual_rect(const Desktop& d, Hwnd hwnd) {
  std::optional<Rect> r;
  if (auto frame = d.dwm_extended_frame_bounds(hwnd)) r = *frame;
  else r = d.window_rect(hwnd);
  if (!r || r->empty()) return std::nullopt;
  return r;
}

// True when the covered share of sample points reaches the threshold. A missing, parked or empty
// widget is never covered. The output handle is written only on a hit, and is 0 if a threshold of
// zero is met with no cover.
bool widget_cover_ratio(const WidgetRuntime& rt, Hwnd widget, double threshold, CoverOptions o, Hwnd* first) {
  if (!widget) return false;
  auto& d = rt.desktop;
  auto wr = d.window_rect(widget);
  if (!wr || off_screen(*wr) || wr->width() <= 0 || wr->height() <= 0) return false;

  std::vector<Candidate> candidates;
  const std::uint32_t own_pid = d.own_process_id();
  for (const auto& s : d.top_level_snapshot()) {
    if (s.hwnd == widget || !(s.style & kWsVisible) || (s.style & kWsMinimize) || s.cloaked) continue;
    if (s.props.count(kDeskWidgetProp)) continue;
    // Every listed name is far shorter than the 64-unit buffer, so the whole
    // name compares the same as the part the buffer would hold.
    if (std::find(kNeverCovering.begin(), kNeverCovering.end(), s.class_name) != kNeverCovering.end()) continue;
    if (!counts(s, rt, o, own_pid)) continue;
    if (auto r = window_visual_rect(d, s.hwnd)) candidates.push_back({s.hwnd, *r});
  }

  int covered = 0;
  Hwnd first_cover = 0;
  const int w = wr->width(), h = wr->height();
  for (int i = 0; i < kCoverGrid; ++i) {
    for (int j = 0; j < kCoverGrid; ++j) {
      // Samples the centre of each grid cell, so points lie half a cell inside the edges.
      Point p{wr->left + (2 * i + 1) * w / (2 * kCoverGrid), wr->top + (2 * j + 1) * h / (2 * kCoverGrid)};
      for (const auto& c : candidates) {
        if (!c.rect.contains(p)) continue;
        ++covered;
        if (!first_cover) first_cover = c.hwnd;
        // One covering window is enough; overlapping windows must not count a point twice.
        break;
      }
    }
  }
  double share = covered / static_cast<double>(kCoverGrid * kCoverGrid);
  bool hit = share >= threshold;
  if (hit && first) *first = first_cover;
  return hit;
}

}  // namespace norlet::widgets
