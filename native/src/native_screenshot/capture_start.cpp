#include "native_screenshot/capture_start.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/debug_log.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "framework/off_screen.h"
#include "native_screenshot/compose.h"
#include "native_screenshot/screenshot_labels.h"
#include "native_screenshot/screenshot_settings.h"
#include "native_screenshot/session_callback.h"
#include "core/window_labels.h"

namespace norlet::native_screenshot {

using platform::Hwnd;
using platform::Monitor;
using platform::Point;
using platform::Rect;

namespace {

constexpr int kHideChecks = 20;
constexpr std::uint64_t kHideCheckMs = 10;
// How long the display may take to put the hidden day widget off the screen.
constexpr auto kOffScreenBound = std::chrono::milliseconds(200);

std::atomic<std::uint64_t> screenshot_session_counter{1};

std::atomic<bool>& suspended() { return widget_flags().screenshot_suspended; }

const char* flag(bool v) { return v ? "true" : "false"; }

bool day_visible(framework::App& app) {
  auto day = app.window(kDayLabel);
  return day && day->is_visible();
}

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.empty()) return std::nullopt;
  return r;
}

// The part of one of our own windows under the cursor, relative to the monitor.
std::optional<Rect> own_window_rect(framework::App& app, const CaptureDeps& deps, const Rect& monitor) {
  auto cursor = deps.capture->cursor_position();
  if (!cursor) return std::nullopt;
  auto& desktop = app.desktop();
  const Hwnd under = desktop.window_from_point(*cursor);
  auto root_of = [&](Hwnd h) {
    const Hwnd root = desktop.ancestor(h, platform::kGaRoot);
    return root ? root : h;
  };
  const Hwnd top = under ? root_of(under) : 0;
  for (const auto& w : app.windows()) {
    if (!w || !w->is_visible() || !w->hwnd()) continue;
    if (root_of(w->hwnd()) != top) continue;
    auto outer = w->outer_rect();
    if (!outer || !outer->contains(*cursor)) continue;
    auto part = intersect(*outer, monitor);
    if (!part) continue;
    return Rect{part->left - monitor.left, part->top - monitor.top, part->right - monitor.left,
                part->bottom - monitor.top};
  }
  return std::nullopt;
}

void send_window_rects(const std::shared_ptr<OverlayService>& overlay, platform::ScreenCapture& capture, std::uint64_t id,
                       const Rect& monitor, std::optional<Rect> own) {
  // A failed listing leaves only the own window's rectangle.
  auto windows = capture.top_level_windows();
  auto rects = collect_window_rects(windows ? *windows : std::vector<platform::ScreenWindow>{},
                                    overlay->desktop().own_process_id(), monitor, own);
  if (!overlay->started()) return;
  (void)overlay->queue(WindowRects{id, std::move(rects)});
  overlay->wake(kWakeWindowRects);
}

}  // namespace

CaptureReply::~CaptureReply() { send(std::nullopt); }

CaptureReply::Receiver CaptureReply::disarm() {
  std::lock_guard lock(mutex_);
  return std::exchange(receiver_, nullptr);
}

void CaptureReply::send(std::optional<CapturedImage> image) {
  Receiver receiver;
  {
    std::lock_guard lock(mutex_);
    receiver = std::exchange(receiver_, nullptr);
  }
  if (receiver) receiver(std::move(image));
}

std::shared_ptr<CaptureReply> ReplySlot::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(reply_, nullptr);
}

std::uint64_t next_session_id_for_test() { return screenshot_session_counter.load(); }

std::optional<Monitor> choose_monitor(const std::vector<Monitor>& monitors, std::optional<Point> cursor) {
  if (monitors.empty()) return std::nullopt;
  if (cursor) {
    for (const auto& m : monitors)
      if (m.rect.contains(*cursor)) return m;
  }
  for (const auto& m : monitors)
    if (m.primary) return m;
  return monitors.front();
}

std::vector<Rect> collect_window_rects(const std::vector<platform::ScreenWindow>& windows, std::uint32_t own_process,
                                       const Rect& monitor, std::optional<Rect> own) {
  constexpr int kMinWidth = 80, kMinHeight = 50, kMinShownWidth = 40, kMinShownHeight = 30;
  std::vector<Rect> entries;  // x, y, width, height until the end
  // The display lists only what is mapped: the overlay and the hidden day
  // widget are ours, and left out with the rest of this process's windows.
  for (const auto& w : windows) {
    if (w.class_name.empty() || w.process_id == own_process) continue;
    // The desktop's background window is the desktop, not a window on it.
    if (w.desktop || w.class_name == "Button" || w.class_name == "Progman") continue;
    const bool taskbar = w.taskbar || w.class_name == "Shell_TrayWnd";
    if (w.tool_window && w.title.empty() && !taskbar) continue;
    const Rect& bounds = w.frame;
    if (bounds.empty()) continue;
    const int x = bounds.left, y = bounds.top, width = bounds.width(), height = bounds.height();
    if (width < kMinWidth || height < kMinHeight) continue;
    const int left = std::max(x, monitor.left), top = std::max(y, monitor.top);
    const int cw = std::min(x + width, monitor.right) - left;
    const int ch = std::min(y + height, monitor.bottom) - top;
    if (cw < kMinShownWidth || ch < kMinShownHeight) continue;
    const Rect entry{left - monitor.left, top - monitor.top, cw, ch};
    if (!entries.empty() && entries.back() == entry) continue;
    entries.push_back(entry);
  }
  std::vector<Rect> out;
  if (own) out.push_back(*own);
  for (const auto& e : entries) {
    const Rect r{e.left, e.top, e.left + e.right, e.top + e.bottom};
    if (own && r == *own) continue;
    out.push_back(r);
  }
  return out;
}

void restore_desktop_day_after_screenshot(framework::App& app, ScreenshotWidgetSuspension suspension) {
  auto restore = [&app, suspension] {
    if (suspension.visible && !widget_flags().day_user_hidden.load()) {
      if (auto day = app.window(kDayLabel)) {
        day->show();
        neighbours::desktop_widgets()->force_transparent_compose(app, *day, "desktop-day-screenshot-restore");
        if (const Hwnd hwnd = day->hwnd()) {
          auto& desktop = app.desktop();
          const auto hr = desktop.dwm_set_attribute(hwnd, platform::kDwmwaWindowCornerPreference, 1);
          stderr_line(std::string("[") + kDayLabel + "] force_square_corners hr=" + hr_hex(hr));
          if (suspension.elevated) {
            // Into the top-most band and straight out again: above the other
            // applications without staying top-most.
            constexpr auto flags = platform::kSwpNoSize | platform::kSwpNoMove | platform::kSwpNoActivate;
            desktop.set_window_pos(hwnd, platform::kHwndTopmost, 0, 0, 0, 0, flags);
            desktop.set_window_pos(hwnd, platform::kHwndNoTopmost, 0, 0, 0, 0, flags);
          }
        }
        if (!suspension.elevated) {
          neighbours::desktop_widgets()->apply_desktop_widget_style(app, *day, "desktop-day-screenshot-restore");
        }
      }
    }
    suspended() = false;
    debug_log(std::string("[screenshot] desktop-day restored; visible=") + flag(suspension.visible) +
              " elevated=" + flag(suspension.elevated) + " watchdogs resumed");
  };
  if (platform::current_thread_id() == app.main_thread_id()) {
    restore();
    return;
  }
  if (!app.post_main(restore)) {
    suspended() = false;
    stderr_line("[screenshot] restore desktop-day dispatch failed: the main loop has ended");
  }
}

std::expected<bool, std::string> start_native_screenshot(framework::App& app, const CaptureDeps& deps,
                                                         std::shared_ptr<CaptureReply> reply) {
  // An overlay already on screen comes to the front.
  if (deps.overlay->started() && deps.overlay->window_visible()) {
    deps.overlay->bring_to_front();
    return false;
  }
  // Only one capture holds the day widget.
  bool expected = false;
  if (!suspended().compare_exchange_strong(expected, true)) {
    return std::unexpected(std::string("a screenshot widget suspension is already active"));
  }
  // The day widget out of the way, and what to restore afterwards.
  ScreenshotWidgetSuspension suspension;
  suspension.visible = !widget_flags().day_user_hidden.load() && day_visible(app);
  suspension.elevated = widget_flags().day_elevated.load();
  auto fail = [&](std::string error) -> std::expected<bool, std::string> {
    restore_desktop_day_after_screenshot(app, suspension);
    return std::unexpected(std::move(error));
  };
  if (suspension.visible) {
    auto day = app.window(kDayLabel);
    if (day) day->hide();
    // Wait for the hide, 20 checks 10 ms apart.
    bool hidden = false;
    for (int i = 0; i < kHideChecks && !hidden; ++i) {
      hidden = !day_visible(app);
      if (!hidden) app.desktop().clock().sleep_for(kHideCheckMs);
    }
    if (!hidden) return fail("desktop-day did not hide before screenshot capture");
    // The display takes the window off the screen later than the model says
    // it is hidden, and the frame must not hold it.
    if (day && !framework::wait_off_screen(app, {day}, kOffScreenBound)) {
      stderr_line("[screenshot] desktop-day still on the screen after 200 ms; capturing anyway");
    }
  }
  // The suspension in the debug log.
  debug_log(std::string("[screenshot] desktop-day suspended visible=") + flag(suspension.visible));
  // The monitor under the cursor.
  auto monitor = choose_monitor(app.desktop().monitors(), deps.capture->cursor_position());
  if (!monitor) return fail("monitor unavailable");
  const Rect m = monitor->rect;
  // The monitor's frame, every fourth byte 255 (opaque).
  auto frame = deps.capture->capture(m);
  if (!frame) return fail("capture monitor: " + frame.error());
  auto bytes = image_bytes(frame->width, frame->height);
  if (!bytes || frame->bgrx.size() != *bytes) return fail("capture monitor: Get RGBA data failed");
  for (std::size_t i = 3; i < frame->bgrx.size(); i += 4) frame->bgrx[i] = 255;
  // This capture's session id.
  const std::uint64_t id = screenshot_session_counter.fetch_add(1);
  // Our own window under the cursor, and whether a save folder is set.
  auto own = own_window_rect(app, deps, m);
  const bool show_save = load_default_screenshot_dir(app).has_value();
  // The page's answer, given once, by whoever finishes the session.
  auto slot = std::make_shared<ReplySlot>(std::move(reply));
  // The overlay's thread and window are up (the first call starts them).
  if (auto ok = deps.overlay->started(); !ok) return fail(ok.error());
  // The session the overlay shows.
  auto session = std::make_unique<ScreenshotSession>();
  session->frame = std::move(frame->bgrx);
  session->session_id = id;
  session->x = m.left, session->y = m.top;
  session->width = static_cast<std::uint32_t>(m.width()), session->height = static_cast<std::uint32_t>(m.height());
  session->labels = current_screenshot_labels();
  session->save_as_handler = make_save_as_handler(app);
  session->callback = make_session_callback(app, slot, suspension);
  session->show_save = show_save;
  session->show_save_as = true;
  // Handed to the overlay's thread and woken.
  if (auto queued = deps.overlay->queue(StartSession{std::move(session)}); !queued) {
    return fail("queue native screenshot: " + queued.error());
  }
  if (!deps.overlay->wake(kWakeStartSession)) return fail("wake native screenshot window failed");
  // The other windows' rectangles follow; without the list the overlay works
  // without highlights.
  try {
    std::thread([overlay = deps.overlay, capture = deps.capture, id, m, own] {
      send_window_rects(overlay, *capture, id, m, own);
    }).detach();
  } catch (const std::system_error& e) {
    stderr_line(std::string("[screenshot] window list thread failed: ") + e.what());
  }
  return true;
}

}  // namespace norlet::native_screenshot
