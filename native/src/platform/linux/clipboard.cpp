/*
 * Moves text and RGBA images between the program and the desktop's CLIPBOARD selection through
 * GTK. Each call looks the clipboard up anew, so a missing display makes writes return an error
 * and reads return nothing. Images cross between tightly packed four-byte pixels and GdkPixbuf,
 * whose rows may be padded and may lack alpha.
 */
#include <gtk/gtk.h>

#include "platform/linux/linux_services.h"

namespace norlet::platform::linux_desktop {

namespace {
::GtkClipboard* system_clipboard() {
  if (!gdk_display_get_default()) return nullptr;
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}
}  // namespace

std::expected<void, std::string> GtkClipboard::set_text(const std::string& text) {
  auto* cb = system_clipboard();
  if (!cb) return std::unexpected(std::string("clipboard unavailable: no display"));
  gtk_clipboard_set_text(cb, text.data(), static_cast<gint>(text.size()));
  // Asks for the content to be stored outside this process, so it can still be pasted after the
  // program exits.
  gtk_clipboard_store(cb);
  return {};
}

std::optional<std::string> GtkClipboard::text() {
  auto* cb = system_clipboard();
  if (!cb) return std::nullopt;
  // Runs the main loop until the owner answers, so other handlers can run during this call.
  gchar* t = gtk_clipboard_wait_for_text(cb);
  if (!t) return std::nullopt;
  std::string out(t);
  g_free(t);
  return out;
}

std::expected<void, std::string> GtkClipboard::set_image(const RgbaImage& image) {
  auto* cb = system_clipboard();
  if (!cb) return std::unexpected(std::string("clipboard unavailable: no display"));
  // The pixbuf reads height rows of width * 4 bytes, so the buffer must match exactly: 2 by 3
  // pixels need 24 bytes.
  if (!image.width || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return std::unexpected(std::string("image size does not match its pixels"));
  }
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                            static_cast<int>(image.height), static_cast<int>(image.width * 4));
  // The pixbuf holds its own reference to the bytes.
  g_bytes_unref(bytes);
  gtk_clipboard_set_image(cb, pb);
  gtk_clipboard_store(cb);
  g_object_unref(pb);
  return {};
}

std::optional<RgbaImage> GtkClipboard::image() {
  auto* cb = system_clipboard();
  if (!cb) return std::nullopt;
  GdkPixbuf* pb = gtk_clipboard_wait_for_image(cb);
  if (!pb) return std::nullopt;
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pb));
  out.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pb));
  int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x) {
      // Source rows advance by stride, not by width. With three channels, width 3 and stride 12,
      // pixel 2 of row 1 is read at 12 + 6 = 18 and written at (3 + 2) * 4 = 20.
      const guchar* p = src + static_cast<std::size_t>(y) * stride + x * channels;
      auto* q = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4];
      // A source without alpha becomes fully opaque.
      q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = channels == 4 ? p[3] : 0xFF;
    }
  g_object_unref(pb);
  return out;
}

}  // namespace norlet::platform::linux_desktop
