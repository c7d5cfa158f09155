/*
 * Cleans recognised text and derives a title from it. normalize_recognized_text unifies line
 * breaks, strips line ends and then trims the whole. derive_workflow_title expects that result, as
 * it splits at LF only.
 */
#include "screenshot_text_actions/text_cleanup.h"

#include "text/utf8.h"
#include "text/white_space.h"

namespace norlet::screenshot_text_actions {
namespace {

// The text without trailing white space.
std::string_view trim_end(std::string_view line) {
  const std::string_view both = text::trim(line);
  if (both.empty()) return {};
  // The trimmed view points into line, so the pointer difference is the length of the leading
  // space, which is kept: "  ab " gives 2 + 2 characters, "  ab".
  return line.substr(0, static_cast<std::size_t>(both.data() - line.data()) + both.size());
}

}  // namespace

std::string normalize_recognized_text(std::string_view input) {
  std::string unified;
  unified.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r') {
      unified += '\n';
      // CR LF is taken as one break: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
    } else {
      unified += input[i];
    }
  }
  std::string joined;
  std::string_view rest = unified;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    joined.append(trim_end(line));
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
    // Blank lines in the middle survive as empty lines; a final LF adds nothing.
    if (!rest.empty()) joined += '\n';
  }
  return std::string(text::trim(joined));
}

std::size_t title_limit(ScreenshotTextAction action) { return action == ScreenshotTextAction::AddNote ? 200 : 255; }

std::string derive_workflow_title(std::string_view normalized, std::size_t limit) {
  std::string_view rest = normalized, line;
  while (true) {
    const std::size_t lf = rest.find('\n');
    line = text::trim(rest.substr(0, lf));
    if (!line.empty() || lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  auto scalars = text::decode_utf8(line, text::Utf8Policy::ReplaceMaximalSubpart);
  if (!scalars || scalars->size() <= limit) return std::string(line);
  // Cutting by scalar values cannot split a UTF-8 sequence. With limit 3, "ab cd" is cut to "ab "
  // and ends as "ab".
  const std::string cut = text::encode_utf8(std::u32string_view(*scalars).substr(0, limit));
  return std::string(trim_end(cut));
}

}  // namespace norlet::screenshot_text_actions
