/*
 * Puts trimmed text on the clipboard through a registered command. copy_command takes "value" from
 * the call and hands it to copy_screenshot_ocr_text, whose error text becomes the command's
 * failure.
 */
#include "screenshot_text_actions/text_commands.h"

#include "framework/args.h"
#include "platform/services.h"
#include "text/white_space.h"

namespace norlet::screenshot_text_actions {

std::expected<void, std::string> copy_screenshot_ocr_text(platform::Clipboard& clipboard, const std::string& value) {
  const auto text = text::trim(value);
  // Blank text is refused before the clipboard is touched, so its present content stays.
  if (text.empty()) return std::unexpected(std::string("EMPTY_SELECTION"));
  auto put = clipboard.put_text(std::string(text));
  if (put) return {};
  // Only Busy is told apart; other faults share the second text.
  return std::unexpected(std::string(put.error() == platform::ClipboardFault::Busy ? "open clipboard"
                                                                                      : "set clipboard text"));
}

namespace {
CommandResult copy_command(framework::App&, const framework::Call& call) {
  auto value = framework::arg<std::string>(call, "value");
  if (!value) return fail(value.error());
  auto copied = copy_screenshot_ocr_text(*platform::services().clipboard, *value);
  if (!copied) return fail(copied.error());
  return ok();
}
}  // namespace

std::vector<CommandEntry> screenshot_text_commands() {
  return {{"copy_screenshot_ocr_text", CommandMode::InPlace, sync_body(copy_command)}};
}

}  // namespace norlet::screenshot_text_actions
