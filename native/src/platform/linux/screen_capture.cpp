/*
 * Reads screen pixels and the pointer position from the X server through Xlib. Each call opens its
 * own display connection and closes it on the way out, so calls share no state and may come in any
 * order. A capture checks the rectangle against the root window, fetches it as an image and packs
 * it into rows without padding, by plain copy where the server's layout already matches and pixel
 * by pixel otherwise.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

namespace {
// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. A zero mask gives 0
// instead of looping forever.
int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}
}  // namespace

std::expected<Frame, std::string> X11ScreenCapture::capture(const Rect& m) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return std::unexpected(std::string("screen capture unavailable: no X display"));
  Window root = DefaultRootWindow(dpy);
  XWindowAttributes attrs{};
  XGetWindowAttributes(dpy, root, &attrs);
  // XGetImage raises a protocol error for a rectangle reaching off the root, and Xlib's default
  // handler ends the process, so bounds are tested first. Had the attributes query failed, the
  // zeroed attrs would reject the rectangle here too.
  if (m.empty() || m.left < 0 || m.top < 0 || m.right > attrs.width || m.bottom > attrs.height) {
    XCloseDisplay(dpy);
    return std::unexpected(std::string("capture rectangle outside the screen"));
  }
  XImage* img = XGetImage(dpy, root, m.left, m.top, static_cast<unsigned>(m.width()), static_cast<unsigned>(m.height()),
                          AllPlanes, ZPixmap);
  if (!img) {
    XCloseDisplay(dpy);
    return std::unexpected(std::string("XGetImage failed"));
  }
  Frame f{m.left, m.top, static_cast<std::uint32_t>(m.width()), static_cast<std::uint32_t>(m.height()), {}};
  f.bgrx.resize(static_cast<std::size_t>(f.width) * f.height * 4);
  // With blue in the lowest byte and the lowest byte stored first, memory already reads blue,
  // green, red, x.
  bool direct = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                img->blue_mask == 0xFF && img->byte_order == LSBFirst;
  int rs = shift_of(img->red_mask), gs = shift_of(img->green_mask), bs = shift_of(img->blue_mask);
  for (std::uint32_t y = 0; y < f.height; ++y) {
    auto* dst = &f.bgrx[static_cast<std::size_t>(y) * f.width * 4];
    if (direct) {
      // Source rows step by bytes_per_line, which may include padding; destination rows do not.
      std::memcpy(dst, img->data + static_cast<std::size_t>(y) * img->bytes_per_line, f.width * 4);
      continue;
    }
    for (std::uint32_t x = 0; x < f.width; ++x) {
      unsigned long px = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
      dst[x * 4 + 0] = static_cast<std::uint8_t>((px & img->blue_mask) >> bs);
      dst[x * 4 + 1] = static_cast<std::uint8_t>((px & img->green_mask) >> gs);
      dst[x * 4 + 2] = static_cast<std::uint8_t>((px & img->red_mask) >> rs);
      dst[x * 4 + 3] = 0xFF;
    }
  }
  XDestroyImage(img);
  XCloseDisplay(dpy);
  return f;
}

std::optional<Point> X11ScreenCapture::cursor_position() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return std::nullopt;
  Window root_back = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // False means the pointer is on another X screen than this root's.
  const bool on_screen = XQueryPointer(dpy, DefaultRootWindow(dpy), &root_back, &child, &x, &y, &wx, &wy, &mask);
  XCloseDisplay(dpy);
  if (!on_screen) return std::nullopt;
  return Point{x, y};
}

void X11ScreenCapture::prewarm() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  if (XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, AllPlanes, ZPixmap)) XDestroyImage(img);
  XCloseDisplay(dpy);
}

}  // namespace norlet::platform::linux_desktop
