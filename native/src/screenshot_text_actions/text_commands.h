#pragma once
// `copy_screenshot_ocr_text` (in place): the picked text of the result page
// to the clipboard.
#include <expected>
#include <string>
#include <vector>

#include "core/command.h"
#include "platform/clipboard.h"

namespace norlet::screenshot_text_actions {

// Trimmed text to the clipboard; the errors are the page's rejection texts.
std::expected<void, std::string> copy_screenshot_ocr_text(platform::Clipboard& clipboard, const std::string& value);

std::vector<CommandEntry> screenshot_text_commands();

}  // namespace norlet::screenshot_text_actions
