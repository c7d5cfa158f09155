// From the start request to the overlay mapped with its first paint on the
// X screen (Xvfb 1920 x 1080), cold and after the capture path's prewarm,
// next to a bare XGetImage of the monitor; and the resident memory before,
// during and after a session. Each start is measured in a fresh process
// (this program runs itself again), so "cold" is really the first capture.
// Run under xvfb-run; without a display it says so and ends.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "native_screenshot/overlay_paint.h"
#include "native_screenshot/overlay_types.h"
#include "platform/linux/linux_services.h"

// Last: X11 defines None, which the project's headers use as a name.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

namespace {

using Clock = std::chrono::steady_clock;
using norlet::platform::Rect;
constexpr double kGoalMs = 120;
constexpr int kRuns = 7;
// A white patch under the overlay: the first paint dims it.
constexpr int kPatchX = 100, kPatchY = 100, kPatchSide = 200;
constexpr int kSampleX = kPatchX + kPatchSide / 2, kSampleY = kPatchY + kPatchSide / 2;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double rss_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

unsigned long sample(Display* dpy) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), kSampleX, kSampleY, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  const unsigned long px = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return px;
}

// Turns the main loop until the sample point shows `done`, at most 5 s.
bool turn_until(Display* dpy, bool (*done)(unsigned long)) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done(sample(dpy))) return true;
    g_usleep(500);
  }
  return false;
}
bool is_white(unsigned long px) { return px == 0xFFFFFF; }
bool is_dimmed(unsigned long px) { return px != 0xFFFFFF && (px & 0xFF) > 100; }

Window white_patch(Display* dpy) {
  XSetWindowAttributes a{};
  a.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
  a.override_redirect = True;
  Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), kPatchX, kPatchY, kPatchSide, kPatchSide, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
  XMapRaised(dpy, w);
  XSync(dpy, False);
  return w;
}

// One start as the overlay thread runs it: capture the monitor, every fourth
// byte 255, paint the choosing state, show the surface and present the paint.
struct Started {
  double ms = 0;
  double rss_during = 0;
};
Started start_once(Display* dpy, norlet::platform::linux_desktop::X11ScreenCapture& capture,
                   norlet::platform::linux_desktop::GtkOverlaySurface& surface, const Rect& monitor) {
  const auto t0 = Clock::now();
  auto frame = capture.capture(monitor);
  if (!frame) {
    std::fprintf(stderr, "[bench] capture failed: %s\n", frame.error().c_str());
    std::exit(1);
  }
  for (std::size_t i = 3; i < frame->bgrx.size(); i += 4) frame->bgrx[i] = 255;
  norlet::native_screenshot::OverlayState s;
  s.session = std::make_unique<norlet::native_screenshot::ScreenshotSession>();
  s.session->frame = std::move(frame->bgrx);
  s.session->width = frame->width, s.session->height = frame->height;
  s.width = static_cast<int>(frame->width), s.height = static_cast<int>(frame->height);
  surface.show(monitor);
  surface.present(norlet::native_screenshot::paint_overlay(s));
  if (!turn_until(dpy, is_dimmed)) {
    std::fprintf(stderr, "[bench] the overlay never reached the screen\n");
    std::exit(1);
  }
  Started out{ms_since(t0), rss_mib()};
  surface.hide();
  s.session.reset();
  if (!turn_until(dpy, is_white)) std::fprintf(stderr, "[bench] the overlay did not go away\n");
  return out;
}

// Child: one measured start; prints "<ms> <rss before> <rss during> <rss after>".
int child(bool prewarm) {
  gtk_init(nullptr, nullptr);
  Display* dpy = XOpenDisplay(nullptr);
  white_patch(dpy);
  const Rect monitor{0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
  norlet::platform::linux_desktop::X11ScreenCapture capture;
  norlet::platform::linux_desktop::GtkOverlaySurface surface;
  if (!turn_until(dpy, is_white)) return 1;
  if (prewarm) capture.prewarm();
  const double before = rss_mib();
  const Started s = start_once(dpy, capture, surface, monitor);
  malloc_trim(0);
  std::printf("%.2f %.1f %.1f %.1f\n", s.ms, before, s.rss_during, rss_mib());
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct ChildFigures {
  std::vector<double> ms, before, during, after;
};
ChildFigures run_children(const char* self, const char* mode) {
  ChildFigures f;
  for (int i = 0; i < kRuns; ++i) {
    const std::string cmd = std::string("'") + self + "' --once " + mode;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) break;
    double ms = 0, b = 0, d = 0, a = 0;
    if (std::fscanf(p, "%lf %lf %lf %lf", &ms, &b, &d, &a) == 4) {
      f.ms.push_back(ms), f.before.push_back(b), f.during.push_back(d), f.after.push_back(a);
    }
    pclose(p);
  }
  return f;
}

double bare_xgetimage_ms() {
  Display* dpy = XOpenDisplay(nullptr);
  const int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
  std::vector<double> v;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, w, h, AllPlanes, ZPixmap);
    v.push_back(ms_since(t0));
    if (img) XDestroyImage(img);
  }
  XCloseDisplay(dpy);
  return median(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::printf("[bench] screenshot start: no display; run under xvfb-run -s \"-screen 0 1920x1080x24\"\n");
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--once") return child(std::string(argv[2]) == "prewarm");
  const auto cold = run_children(argv[0], "cold");
  const auto warm = run_children(argv[0], "prewarm");
  if (cold.ms.empty() || warm.ms.empty()) {
    std::fprintf(stderr, "[bench] screenshot start: the measuring runs failed\n");
    return 1;
  }
  const double bare = bare_xgetimage_ms();
  const double c = median(cold.ms), w = median(warm.ms);
  std::printf("screenshot start to first paint on screen (median of %d fresh processes)\n", kRuns);
  std::printf("  cold          %8.2f ms  (%.2f x the %.0f ms goal)\n", c, c / kGoalMs, kGoalMs);
  std::printf("  after prewarm %8.2f ms  (%.2f x the goal)\n", w, w / kGoalMs);
  std::printf("  bare XGetImage of the monitor %8.2f ms  (cold start / bare: %.1f)\n", bare, c / bare);
  std::printf("resident memory (median): before %.1f MiB, during %.1f MiB, after %.1f MiB\n", median(cold.before),
              median(cold.during), median(cold.after));
  return 0;
}
