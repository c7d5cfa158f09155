#pragma once
// Text helpers shared by the readers: decoding, lines, trimming, lower-casing
// and source names.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command_error.h"
#include "text/ascii_utf8.h"
#include "text/lower_case.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace norlet::import_probe {

using text::is_valid_utf8;

// Decoded import text: a view into the input when it was UTF-8 already (the
// file is not copied), else the UTF-8 it was converted to.
class DecodedText {
 public:
  explicit DecodedText(std::string_view borrowed) : borrowed_(borrowed) {}
  explicit DecodedText(std::string converted) : converted_(std::move(converted)), owned_(true) {}
  std::string_view view() const { return owned_ ? std::string_view(converted_) : borrowed_; }
  // The converted text, moved out (nothing when the input was borrowed).
  std::optional<std::string> take_converted() {
    if (!owned_) return std::nullopt;
    owned_ = false;
    borrowed_ = {};
    return std::move(converted_);
  }
  operator std::string_view() const { return view(); }
  friend bool operator==(const DecodedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::string_view borrowed_;
  std::string converted_;
  bool owned_ = false;
};

// UTF-16 with its byte-order mark, else UTF-8 (a leading BOM skipped). A
// UTF-8 answer points into `bytes`, which must outlive it.
std::expected<DecodedText, CommandError> decode_import_text(std::string_view bytes);

// Split at LF; one CR before each LF is dropped; a last line without LF counts.
std::vector<std::string_view> split_lines(std::string_view text);

using text::is_unicode_space;
using text::trim;

// Full Unicode lower-casing of UTF-8 text.
inline std::string lower(std::string_view text) { return text::unicode_lower(text); }
using text::ascii_lower;
using text::ascii_iequals;

using text::next_scalar;
using text::append_utf8;
bool is_control(char32_t c);

// Last component of a path ('/' and '\' both separate), trailing separators
// and '.' components ignored; nothing for an empty path or one ending in "..".
std::optional<std::string_view> last_path_component(std::string_view path);
// Display name of a source file or archive entry.
std::string sanitize_source_name(std::string_view path);
// Lower-cased text after the last '.', if the name has an extension.
std::optional<std::string> name_extension(std::string_view name);

}  // namespace norlet::import_probe
