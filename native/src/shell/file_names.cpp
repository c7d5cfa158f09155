/*
 * Turns a requested name into one without path separators, and makes default names from the
 * current time in milliseconds.
 */
#include "shell/file_names.h"

#include <chrono>

#include "text/white_space.h"

namespace norlet::shell {
namespace {
// Milliseconds since 1970 by the system clock; 0 before that instant.
std::uint64_t unix_millis() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}
}  // namespace

std::string clean_file_name(std::string_view name, std::string_view fallback) {
  if (text::is_blank(name)) return std::string(fallback);
  std::string out(name);
  // Going byte by byte is fine for UTF-8, since the bytes of a multi-byte character are all 0x80
  // or above and match none of these three.
  for (char& c : out) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  return out;
}

std::string default_photo_name() { return "quon-photo-" + std::to_string(unix_millis()) + ".jpg"; }

std::string default_attachment_name() { return "wym-attachment-" + std::to_string(unix_millis()) + ".bin"; }

}  // namespace norlet::shell
