/*
 * Wraps the text library's repair and blank tests and reads the clock, clamping a negative count
 * to 0 because the cast to unsigned would make it huge.
 */
#include "shell/text_forms.h"

#include <chrono>
#include <optional>

#include "text/utf8.h"
#include "text/white_space.h"

namespace norlet::shell {

std::string lossy_utf8(std::string_view bytes) { return text::repair_utf8(bytes, text::Utf8Policy::ReplacePerByte); }

bool is_blank(std::string_view text) { return text::is_blank(text); }

std::uint64_t unix_millis() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace norlet::shell
