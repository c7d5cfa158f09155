/*
 * Applies styles, z-order moves and compositor settings to widget windows, and finds windows
 * around them. Several operations come in two forms: one works on a raw handle, the other takes an
 * application window, resolves it through handle_of and calls the first. The handle forms return
 * quietly when the window is gone. The two desktop style functions also set the desk widget
 * property, which capture_external_target reads to tell the widgets from real applications.
 */
#include "widgets/window_styles.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/window_classes.h"
#include "text/utf8.h"

namespace norlet::widgets {

using namespace platform;

std::optional<std::string> read_class(const Desktop& d, Hwnd hwnd) {
  auto cls = d.class_name(hwnd);
  if (!cls) return std::nullopt;
  // Cuts the name to what a class name buffer holds, one UTF-16 unit being kept for the
  // terminator. An unreadable class gives nullopt, which differs from an empty name.
  return text::utf16_prefix(*cls, kClassNameBuffer - 1);
}

std::string hex(std::uint64_t value) {
  // A 64-bit value needs at most 16 hex digits and the terminator, so 24 bytes are enough.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
  return buf;
}

void set_widget_noactivate(WidgetRuntime& rt, Hwnd hwnd, bool on) {
  auto& d = rt.desktop;
  if (!d.is_window(hwnd)) return;
  std::uint32_t ex = d.ex_style(hwnd);
  d.set_ex_style(hwnd, on ? (ex | kWsExNoActivate) : (ex & ~kWsExNoActivate));
  // Windows caches some style data, so a SetWindowPos call has to follow for the new extended
  // style to take effect.
  d.set_window_pos(hwnd, 0, 0, 0, 0, 0, kFrameOnly);
}

void raise_widget_to_top(WidgetRuntime& rt, Hwnd hwnd) {
  auto& d = rt.desktop;
  if (!d.is_window(hwnd)) return;
  // Through the topmost band and out again: the top of the normal windows.
  d.set_window_pos(hwnd, kHwndTopmost, 0, 0, 0, 0, kKeepPlace);
  d.set_window_pos(hwnd, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
}

void sink_widget_to_bottom(WidgetRuntime& rt, Hwnd hwnd) {
  if (!rt.desktop.is_window(hwnd)) return;
  rt.desktop.set_window_pos(hwnd, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
}

void apply_desktop_widget_style(WidgetRuntime& rt, Hwnd hwnd, std::string_view tag) {
  auto& d = rt.desktop;
  // Just the last styled handle is remembered. Repeated calls for one window do nothing, so it is
  // not pushed to the bottom again, but styling another window in between makes the next call
  // apply in full.
  if (!d.is_window(hwnd) || rt.last_styled_widget_hwnd.load() == hwnd) return;
  d.set_ex_style(hwnd, d.ex_style(hwnd) | kWsExNoActivate | kWsExToolWindow);
  d.set_window_pos(hwnd, kHwndBottom, 0, 0, 0, 0, kKeepPlace | kSwpFrameChanged);
  rt.last_styled_widget_hwnd.store(hwnd);
  rt.err("[" + std::string(tag) +
         "] desktop-widget style applied (NOACTIVATE + TOOLWINDOW + HWND_BOTTOM + FRAMECHANGED)");
  d.set_prop(hwnd, kDeskWidgetProp, 1);
}

void enforce_borderless_widget_chrome(WidgetRuntime& rt, Hwnd hwnd, std::string_view tag) {
  auto& d = rt.desktop;
  if (!d.is_window(hwnd)) return;
  std::uint32_t old_style = d.style(hwnd);
  // Clears the chrome bits and leaves the other style bits as they were, so a second call gives
  // the same style.
  std::uint32_t new_style = old_style & ~kWidgetChromeStrip;
  d.set_style(hwnd, new_style);
  HResult hr = d.dwm_set_attribute(hwnd, kDwmwaNcRenderingPolicy, kDwmncrpDisabled);
  d.set_window_pos(hwnd, 0, 0, 0, 0, 0, kFrameOnly);
  rt.err("[" + std::string(tag) + "] borderless widget chrome enforced (style 0x" + hex(old_style) + " -> 0x" +
         hex(new_style) + ", dwm_nc_hr=0x" + hex(hr) + ")");
  char padded[16];
  std::snprintf(padded, sizeof padded, "%08x", new_style);
  rt.debug("[month-chrome-v4] " + std::string(tag) + " DWM non-client disabled hr=0x" + hex(hr) + " style=0x" + padded);
}

void force_transparent_compose(WidgetRuntime& rt, Hwnd hwnd, std::string_view tag) {
  auto& d = rt.desktop;
  if (!d.is_window(hwnd)) return;
  // Margins of -1 extend the frame over the whole client area. The redraw follows at once, so the
  // new composition shows without waiting for the next paint.
  HResult hr = d.dwm_extend_frame(hwnd, Margins{-1, -1, -1, -1});
  bool redrawn = d.redraw_window(hwnd, kRdwFrame | kRdwInvalidate | kRdwUpdateNow);
  rt.err("[" + std::string(tag) + "] DwmExtendFrameIntoClientArea hr=0x" + hex(hr) +
         " + RedrawWindow=" + (redrawn ? "1" : "0") + " (transparent compose forced)");
}

void force_square_corners(WidgetRuntime& rt, Hwnd hwnd, std::string_view tag) {
  if (!rt.desktop.is_window(hwnd)) return;
  HResult hr = rt.desktop.dwm_set_attribute(hwnd, kDwmwaWindowCornerPreference, kDwmwcpDoNotRound);
  rt.err("[" + std::string(tag) + "] force_square_corners hr=0x" + hex(hr));
}

void apply_desktop_icon_style(WidgetRuntime& rt, Hwnd hwnd, std::string_view tag) {
  auto& d = rt.desktop;
  if (!d.is_window(hwnd)) return;
  // The extended style stays: desk cards keep taking the keyboard.
  d.set_window_pos(hwnd, kHwndBottom, 0, 0, 0, 0, kKeepPlace | kSwpFrameChanged);
  rt.err("[" + std::string(tag) + "] desktop-icon style (HWND_BOTTOM, focusable)");
  d.set_prop(hwnd, kDeskWidgetProp, 1);
}

void rescue_cloaked_widget(WidgetRuntime& rt, Hwnd hwnd) {
  auto& d = rt.desktop;
  if (!d.is_window(hwnd)) return;
  // A trip through the topmost band makes the compositor draw it again.
  d.set_window_pos(hwnd, kHwndTopmost, 0, 0, 0, 0, kKeepPlace);
  // Shown while in the topmost band and without activation, so the keyboard focus stays where it
  // was.
  if (!d.is_visible(hwnd)) d.show_window(hwnd, kSwShowNa);
  d.set_window_pos(hwnd, kHwndNoTopmost, 0, 0, 0, 0, kKeepPlace);
  // The window ends at the bottom; a caller that wants it higher must raise it afterwards.
  d.set_window_pos(hwnd, kHwndBottom, 0, 0, 0, 0, kKeepPlace);
}

// A window object can outlive its native window, so both the closed mark and the handle are
// checked. Callers must handle nullopt.
std::optional<Hwnd> handle_of(framework::App& app, const framework::Window& window) {
  if (window.closed() || !app.desktop().is_window(window.hwnd())) return std::nullopt;
  return window.hwnd();
}

// Expects parameters named app and window, and gives the call the names h and rt. The runtime is
// looked up only when the handle is valid; otherwise the call is skipped.
#define NORLET_ON_HANDLE(call)                               \
  if (auto h = handle_of(app, window)) {                     \
    auto& rt = widget_runtime(app);                          \
    call;                                                    \
  }

void apply_desktop_widget_style(framework::App& app, framework::Window& window, std::string_view tag) {
  NORLET_ON_HANDLE(apply_desktop_widget_style(rt, *h, tag));
}
void enforce_borderless_widget_chrome(framework::App& app, framework::Window& window, std::string_view tag) {
  NORLET_ON_HANDLE(enforce_borderless_widget_chrome(rt, *h, tag));
}
void force_transparent_compose(framework::App& app, framework::Window& window, std::string_view tag) {
  NORLET_ON_HANDLE(force_transparent_compose(rt, *h, tag));
}
void apply_desktop_icon_style(framework::App& app, framework::Window& window, std::string_view tag) {
  NORLET_ON_HANDLE(apply_desktop_icon_style(rt, *h, tag));
}
void set_widget_noactivate(framework::App& app, framework::Window& window, bool on) {
  NORLET_ON_HANDLE(set_widget_noactivate(rt, *h, on));
}
void raise_widget_to_top(framework::App& app, framework::Window& window) {
  NORLET_ON_HANDLE(raise_widget_to_top(rt, *h));
}
void sink_widget_to_bottom(framework::App& app, framework::Window& window) {
  NORLET_ON_HANDLE(sink_widget_to_bottom(rt, *h));
}
#undef NORLET_ON_HANDLE

namespace {
// Window classes of the shell and of plain dialogs, which do not count as an application to return
// to.
constexpr std::array<const char*, 8> kNotTargets = {
    kClassDialog, kClassProgman, kClassWorkerW, kClassListView,
    kClassTray,   kClassSecondaryTray, kClassTrayOverflow, kClassTrayOverflowXaml,
};
}  // namespace

ExternalTarget capture_external_target(const Desktop& d, Hwnd w) {
  // A null handle means the foreground window.
  if (!w) w = d.foreground();
  if (!w) return {};
  // The root owner leads from an owned dialog to the main window behind it. The plain root and
  // then the window itself are the fallbacks.
  Hwnd root = d.ancestor(w, kGaRootOwner);
  if (!root) root = d.ancestor(w, kGaRoot);
  if (!root) root = w;
  if (!d.is_window(root)) return {};
  ExternalTarget out{true, root};
  auto cls = read_class(d, root).value_or("");
  bool not_target = std::find(kNotTargets.begin(), kNotTargets.end(), cls) != kNotTargets.end();
  // A refused window is marked invalid, but its root handle stays in the result. That differs from
  // the empty result given when no window was found.
  if (!d.is_visible(root) || d.is_iconic(root) || d.get_prop(root, kDeskWidgetProp) ||
      d.get_prop(root, kWidgetPopupProp) || not_target) {
    out.valid = false;
  }
  // A tool window on its own (no owner above it) is no application.
  if (w == root && d.ancestor(w, kGaRootOwner) == w && (d.ex_style(w) & kWsExToolWindow)) out.valid = false;
  return out;
}

Hwnd find_desktop_list_view(const Desktop& d) {
  // The icon list normally sits under Progman, but Explorer can move its parent view under a
  // WorkerW window, so those are searched next.
  if (Hwnd progman = d.find_window(kClassProgman)) {
    if (Hwnd def = d.find_window_ex(progman, 0, kClassDefView)) {
      if (Hwnd list = d.find_window_ex(def, 0, kClassListView)) return list;
    }
  }
  for (Hwnd h : d.enum_top_level()) {
    if (d.class_name(h).value_or("") != kClassWorkerW) continue;
    Hwnd def = d.find_window_ex(h, 0, kClassDefView);
    // Several WorkerW windows can exist, and one without the view is passed over. The final answer
    // is 0 when no list is found, which day_widget_covered takes as having no desktop host.
    if (!def) continue;
    if (Hwnd list = d.find_window_ex(def, 0, kClassListView)) return list;
  }
  return 0;
}

}  // namespace norlet::widgets
