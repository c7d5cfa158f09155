#pragma once
// The window that shows recognised text for picking what to copy.
#include <expected>
#include <string>

#include "framework/app.h"

namespace norlet::screenshot_text_actions {

inline constexpr const char* kOcrResultLabel = "screenshot-ocr-result";
inline constexpr const char* kOcrResultTitle = "Quon OCR";
inline constexpr int kOcrResultWidth = 680, kOcrResultHeight = 560;
inline constexpr int kOcrResultMinWidth = 520, kOcrResultMinHeight = 420;

// A JavaScript literal of the text that no page can read as markup or as a
// line break inside a script (non-ASCII and "<" escaped).
std::string json_literal(const std::string& text);
// The stored theme when not blank, else "dark".
std::string ocr_result_theme(framework::App& app);

// Refreshes the open window with the text, or builds it; then shows and
// raises it. Runs on the main thread.
std::expected<void, std::string> open_ocr_result_window(framework::App& app, const std::string& text);

}  // namespace norlet::screenshot_text_actions
