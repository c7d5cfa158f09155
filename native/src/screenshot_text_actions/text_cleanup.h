#pragma once
// Recognised text as the workflow hands it on: line breaks as LF, no white
// space at line ends or around the whole; and the title of a to-do or note.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/screenshot_text.h"

namespace norlet::screenshot_text_actions {

// Empty when nothing but white space was recognised.
std::string normalize_recognized_text(std::string_view text);

// 255 characters for a to-do, 200 for a note (Unicode scalar values).
std::size_t title_limit(ScreenshotTextAction action);
// The first line with visible characters, trimmed and cut to `limit`
// characters; white space at the end of a cut is removed.
std::string derive_workflow_title(std::string_view normalized, std::size_t limit);

}  // namespace norlet::screenshot_text_actions
