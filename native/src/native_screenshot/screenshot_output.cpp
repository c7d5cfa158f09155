/*
 * Delivers a captured RGBA image to the clipboard or to a PNG file, and remembers the folder of a
 * file chosen in the save dialog. The clipboard path converts the pixels once and then offers the
 * same block repeatedly while the clipboard is busy. The dialog path asks for a name, encodes and
 * writes the picture, and only then stores its folder in the settings file. Clipboard and dialog
 * calls run on the main loop while the calling thread blocks for their result. Failures come back
 * as message text.
 */
#include "native_screenshot/screenshot_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/file_io.h"
#include "core/try.h"
#include "framework/json.h"
#include "native_screenshot/screenshot_png.h"
#include "native_screenshot/screenshot_settings.h"
#include "platform/services.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace norlet::native_screenshot {
namespace {

// Copying bytes works at any alignment. They land in host order, which on a little-endian machine
// is the order the bitmap header uses.
void put_u32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void put_u16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

std::string errno_text(int e) { return std::strerror(e); }

// Writes all bytes to a descriptor the caller opened; the error is errno's text.
std::expected<void, std::string> write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  // A write may accept only part of the data, so the loop resumes after the bytes already taken;
  // an interrupted call is repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::string screenshot_file_name(std::int64_t unix_ms) {
  return "quon-screenshot-" + std::to_string(unix_ms < 0 ? 0 : unix_ms) + ".png";
}

std::expected<std::vector<std::uint8_t>, std::string> clipboard_dib(const CapturedImage& image) {
  const std::uint64_t n = std::uint64_t{image.width} * image.height;
  // Below this bound n * 4 can't wrap in 64 bits, so the size comparison and the allocation that
  // follow use the true byte count.
  if (n >= (std::uint64_t{1} << 62)) return std::unexpected(std::string("screenshot is too large for clipboard"));
  // The row loop indexes the pixels by width and height alone, so a buffer of any other size has
  // to be turned away here.
  if (image.rgba.size() != n * 4) return std::unexpected(std::string("could not copy screenshot to clipboard"));
  std::vector<std::uint8_t> block;
  try {
    // A 2 by 1 image takes 40 + 8 = 48 bytes. The zero fill also supplies the header fields not
    // set below, such as the compression field, where zero means uncompressed.
    block.assign(40 + n * 4, 0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("clipboard allocation failed"));
  } catch (const std::length_error&) {
    return std::unexpected(std::string("clipboard allocation failed"));
  }
  put_u32(block.data(), 40);
  put_u32(block.data() + 4, image.width);
  put_u32(block.data() + 8, image.height);  // positive: bottom-up rows
  // One plane, then 32 bits per pixel. With four bytes a pixel, rows need no padding to reach the
  // format's four-byte alignment.
  put_u16(block.data() + 12, 1);
  put_u16(block.data() + 14, 32);
  put_u32(block.data() + 20, static_cast<std::uint32_t>(n * 4));
  const std::size_t stride = std::size_t{image.width} * 4;
  for (std::uint32_t r = 0; r < image.height; ++r) {
    // Reads the source from its last row upwards: with height 3, output rows 0, 1 and 2 come from
    // source rows 2, 1 and 0.
    const std::uint8_t* src = image.rgba.data() + (image.height - 1 - r) * stride;
    std::uint8_t* dst = block.data() + 40 + r * stride;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Swaps red and blue and drops the source alpha: 10, 20, 30, 40 becomes 30, 20, 10, 255.
      dst[x * 4] = src[x * 4 + 2];
      dst[x * 4 + 1] = src[x * 4 + 1];
      dst[x * 4 + 2] = src[x * 4];
      dst[x * 4 + 3] = 255;
    }
  }
  return block;
}

std::expected<void, std::string> copy_image_to_clipboard(framework::App& app, const CapturedImage& image) {
  // Converted once, before the loop. The job on the main loop only borrows the block, which stays
  // alive because get() is waited on in each attempt.
  auto block = clipboard_dib(image);
  NORLET_TRY(block);
  auto clipboard = platform::services().clipboard;
  for (int attempt = 1;; ++attempt) {
    // Starts as Failed, so an exception from the main loop ends the attempts below instead of
    // being retried as a busy clipboard.
    std::expected<void, platform::ClipboardFault> put = std::unexpected(platform::ClipboardFault::Failed);
    try {
      put = app.run_on_main([&] { return clipboard->put_dib(*block); }).get();
    } catch (const std::exception&) {
      // The main loop is gone: nothing can reach the clipboard any more.
    }
    if (put) return {};
    if (put.error() == platform::ClipboardFault::Failed) {
      return std::unexpected(std::string("could not copy screenshot to clipboard"));
    }
    // Checked before the sleep, so the last attempt is not followed by a pause: 8 attempts have 7
    // pauses, 175 ms in all.
    if (attempt == kClipboardAttempts) return std::unexpected(std::string("clipboard is busy"));
    app.desktop().clock().sleep_for(kClipboardRetryMs);
  }
}

std::expected<void, std::string> save_png(const CapturedImage& image, const std::filesystem::path& path,
                                          bool no_follow) {
  // Encoding comes first, so an image that can't be encoded leaves whatever is at the path
  // untouched.
  auto png = encode_png(image);
  NORLET_TRY(png);
  struct stat link {};
  // Uses lstat because stat would report the link's target. When lstat itself fails, as it does
  // for a name not yet in use, the save goes on.
  if (no_follow && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return std::unexpected("save screenshot png: " + errno_text(ELOOP));
  // Through a part file renamed over the target, so a kill mid-write leaves
  // the picture that was there whole.
  std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  if (auto written = write_whole_file(path.string(), bytes); !written)
    return std::unexpected("save screenshot png: " + written.error());
  return {};
}

std::expected<void, std::string> write_default_screenshot_dir(const std::filesystem::path& settings,
                                                              const std::string& folder) {
  std::string text;
  try {
    // Dumping throws on text that is not valid UTF-8; the caller in this file repairs the folder
    // name beforehand.
    text = Json{{"default_dir", folder}}.dump();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("encode screenshot settings: ") + e.what());
  }
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Beside the target, so the rename stays within one file system and replaces the old file in one
  // step. mkstemp fills in the X characters, after which temp holds the real name.
  std::string temp = settings.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected("write screenshot settings: " + errno_text(errno));
  (void)::fchmod(fd, 0600);
  // The first error is the one reported: later steps set an error only if none is held yet.
  auto written = write_all(fd, bytes);
  // Flushed before the rename, so that after a power cut the settings name does not lead to
  // contents that never reached the disk.
  if (written && ::fsync(fd) != 0) written = std::unexpected(errno_text(errno));
  // The close stands first in the condition so that the descriptor is released even when an
  // earlier step failed.
  if (::close(fd) != 0 && written) written = std::unexpected(errno_text(errno));
  if (written && ::rename(temp.c_str(), settings.c_str()) != 0) written = std::unexpected(errno_text(errno));
  if (!written) {
    ::unlink(temp.c_str());
    return std::unexpected("write screenshot settings: " + written.error());
  }
  return {};
}

// The picture is written before the settings, so an error from the settings step can be returned
// with the PNG already on disk.
std::expected<std::optional<std::filesystem::path>, std::string> save_screenshot_as(framework::App& app,
                                                                                    const CapturedImage& image,
                                                                                    const std::string& title) {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogRequest::Kind::Save;
  request.title = text::is_blank(title) ? std::string(kDefaultSaveAsTitle) : title;
  request.default_name = screenshot_file_name(app.desktop().clock().unix_ms());
  platform::DialogAnswer answer;
  try {
    answer = app.run_on_main([request] { return platform::services().file_dialogs->show(request); }).get();
  } catch (const std::exception&) {
    return std::unexpected(std::string("save dialog unavailable"));
  }
  // A cancelled dialog, an empty answer and an answer that is not a file path all count as no
  // choice, not as an error.
  if (!answer || answer->empty() || !answer->front().is_path) return std::optional<std::filesystem::path>();
  const std::filesystem::path chosen(answer->front().value);
  NORLET_TRY(save_png(image, chosen));
  const auto parent = chosen.parent_path();
  // A bare file name has no folder to remember, so the settings stay as they were.
  if (parent.empty()) return std::optional(chosen);
  // A Linux path may hold any bytes but JSON text must be UTF-8. A name altered by the repair may
  // match no directory, and loading then treats it as no folder.
  const std::string folder = text::repair_utf8(parent.string(), text::Utf8Policy::ReplaceMaximalSubpart);
  auto settings = screenshot_settings_path(app);
  NORLET_TRY(settings);
  NORLET_TRY(write_default_screenshot_dir(*settings, folder));
  return std::optional(chosen);
}

}  // namespace norlet::native_screenshot
