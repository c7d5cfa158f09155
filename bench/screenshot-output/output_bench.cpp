// Ratios of the screenshot output paths, measured in one run (medians).
#include <cairo.h>
#include <pango/pangocairo.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "native_screenshot/screenshot_png.h"
#include "platform/linux/tesseract_ocr.h"
#include "screenshot_text_actions/note_image.h"
#include "screenshot_text_actions/recognition_run.h"

using namespace norlet;
using native_screenshot::CapturedImage;

namespace {

// runs must be at least 1, because the pick indexes the sorted list: 7 runs take index 3 and 3
// runs index 1, the middle time, while an even count takes the upper of the two middle ones.
double median_ms(int runs, const std::function<void()>& fn) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The status text is read key by key: a key other than VmRSS has the rest of its line dropped, so
// the next word is a key again. Without that line the result is 0.
long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      long v = 0;
      in >> v;
      return v;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// A screen of dark text lines on a light background.
CapturedImage screen(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.96);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans, WenQuanYi Zen Hei 18px");
  pango_layout_set_font_description(layout, font);
  const char* lines[] = {"Weekly planning: review the open tasks", "会议纪要：下午三点讨论发布计划",
                         "Invoice 2026-014 total 1,280.00", "Remember to back up the project folder"};
  // At height 1080 row 25 passes with 1060 and row 26 fails with 1100, so 26 rows are drawn. Four
  // texts over three columns, at 40, 640 and 1240, repeat only after 12 rows.
  for (int row = 0; row * 40 + 60 < h; ++row) {
    pango_layout_set_text(layout, lines[row % 4], -1);
    cairo_move_to(cr, 40 + (row % 3) * 600, 30 + row * 40);
    pango_cairo_show_layout(cr, layout);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Pending drawing must reach the surface's memory before the code reads it directly.
  cairo_surface_flush(s);
  CapturedImage out{std::vector<std::uint8_t>(std::size_t(w) * h * 4), std::uint32_t(w), std::uint32_t(h)};
  const auto* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Source rows are stride bytes apart, which may exceed w * 4, while the output rows are
      // packed.
      const auto* p = d + y * stride + x * 4;
      auto* q = &out.rgba[(std::size_t(y) * w + x) * 4];
      // RGB24 keeps a pixel in a native 32-bit word, so on a little-endian machine the bytes are
      // blue, green, red and an unused one: red and blue change places and alpha becomes opaque.
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
    }
  cairo_surface_destroy(s);
  return out;
}

// The fixed seed gives the same pixels on every run, so sizes stay comparable. Each colour byte is
// the low eight bits of its own draw.
CapturedImage noise(int w, int h) {
  std::mt19937 rng(7);
  CapturedImage out{std::vector<std::uint8_t>(std::size_t(w) * h * 4), std::uint32_t(w), std::uint32_t(h)};
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    out.rgba[i] = std::uint8_t(rng()), out.rgba[i + 1] = std::uint8_t(rng()), out.rgba[i + 2] = std::uint8_t(rng());
    out.rgba[i + 3] = 255;
  }
  return out;
}

}  // namespace

// Sizes and texts leave the timed functions through captured references, so what is printed beside
// a median time comes from the last run.
int main() {
  const auto shot = screen(1920, 1080);

  // PNG with libpng (fast compression, adaptive filters) against zlib level 1 on the raw bytes.
  std::size_t png_bytes = 0, zlib_bytes = 0;
  const double png_ms = median_ms(7, [&] { png_bytes = native_screenshot::encode_png(shot)->size(); });
  const double zlib_ms = median_ms(7, [&] {
    // n goes in as the buffer's capacity, for which compressBound covers the worst case, and comes
    // back as the compressed length. Allocating the buffer is part of the time.
    uLongf n = compressBound(shot.rgba.size());
    std::vector<Bytef> out(n);
    compress2(out.data(), &n, shot.rgba.data(), shot.rgba.size(), 1);
    zlib_bytes = n;
  });
  std::printf("encode_png 1920x1080: %.1f ms, %zu bytes | zlib level 1: %.1f ms, %zu bytes | time ratio %.2f\n",
              png_ms, png_bytes, zlib_ms, zlib_bytes, png_ms / zlib_ms);

  // The note image of a noisy 3000 x 2000 selection (the worst case for JPEG size).
  const auto noisy = noise(3000, 2000);
  std::size_t url_bytes = 0;
  const double note_ms = median_ms(3, [&] {
    auto url = screenshot_text_actions::prepare_note_image(noisy);
    // A missing URL is reported as 0 bytes.
    url_bytes = url ? url->size() : 0;
  });
  std::printf("note image 3000x2000 noise: %.1f ms, data URL %zu bytes\n", note_ms, url_bytes);

  // Recognition of the 1080p screen: the embedded engine (loaded once) against Tesseract.
  const long rss_start = rss_kib();
  screenshot_text_actions::EngineCache cache(screenshot_text_actions::embedded_engine_factory());
  std::string engine_text;
  (void)cache.read(shot);  // loads the engine on this thread
  const long rss_one = rss_kib();
  const double engine_ms = median_ms(3, [&] { engine_text = cache.read(shot).value_or(""); });
  platform::linux_desktop::TesseractOcr tesseract;
  platform::RgbaImage in{shot.width, shot.height, shot.rgba};
  // One untimed recognition precedes the median here too, keeping first-use costs out of the
  // comparison.
  std::string tess_text;
  (void)tesseract.recognize(in, "chi_sim+eng");
  const double tess_ms = median_ms(3, [&] { tess_text = tesseract.recognize(in, "chi_sim+eng").value_or(""); });
  std::printf("recognition 1920x1080: engine %.0f ms (%zu chars) | Tesseract %.0f ms (%zu chars) | ratio %.2f\n",
              engine_ms, engine_text.size(), tess_ms, tess_text.size(), engine_ms / tess_ms);

  // Engines cached on four threads at once (each thread keeps its own).
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { (void)cache.read(shot); });
  for (auto& t : threads) t.join();  // their caches end with them: measure while held instead
  const long rss_after_joined = rss_kib();
  // ready counts the threads whose read has finished and release keeps them alive, so rss_four is
  // taken while three workers and this thread hold their engines together.
  std::atomic<int> ready{0};
  std::atomic<bool> release{false};
  long rss_four = 0;
  threads.clear();
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      (void)cache.read(shot);
      ++ready;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }
  while (ready < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  rss_four = rss_kib();
  // Must be set before the joins, since the workers sleep in a loop until they see it.
  release = true;
  for (auto& t : threads) t.join();
  std::printf("RSS: start %ld KiB | engine on 1 thread %ld KiB (+%ld) | on 4 threads %ld KiB (+%ld) | "
              "after 3 threads ended %ld KiB\n",
              rss_start, rss_one, rss_one - rss_start, rss_four, rss_four - rss_start, rss_after_joined);
  return 0;
}
