#pragma once
// The texts and colours the native screenshot overlay draws with. The pages
// send them in the user's language and theme; each capture takes a copy.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "framework/json.h"
#include "core/command.h"

namespace norlet::native_screenshot {

using Rgb = std::array<std::uint8_t, 3>;

struct NativeScreenshotLabels {
  std::string rect, arrow, text, mosaic, undo, save, saveAs, saveAsTitle, recognizeText, recognizing, createTodo, addNote,
      ocrEmpty, ocrResultOpened, todoCreated, noteCreated, actionFailed, cancel, confirm, modeActive, hint;
  // Empty texts are not drawn, so a capture before any page has sent its
  // labels shows icons only, in these colours.
  Rgb accentRgb{139, 92, 246};
  Rgb dangerRgb{220, 38, 38};

  bool operator==(const NativeScreenshotLabels&) const = default;
};

// Reads the record from an object of all 23 keys (others ignored) or from an
// array of the 23 values in field order; the error is the reader's message.
std::expected<NativeScreenshotLabels, std::string> read_screenshot_labels(const Json& value);

// A copy of the process-wide record, taken under its lock.
NativeScreenshotLabels current_screenshot_labels();
void reset_screenshot_labels_for_test();

// `set_native_screenshot_labels` (in place).
std::vector<CommandEntry> native_screenshot_commands();

}  // namespace norlet::native_screenshot
