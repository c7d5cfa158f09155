#pragma once
// Where a selection goes: the clipboard as a device-independent bitmap, a PNG
// file in the remembered folder, or a PNG file chosen in a save dialog.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "native_screenshot/overlay_types.h"

namespace norlet::native_screenshot {

inline constexpr const char* kDefaultSaveAsTitle = "Save screenshot as";
inline constexpr int kClipboardAttempts = 8;
inline constexpr std::uint64_t kClipboardRetryMs = 25;

// "quon-screenshot-<ms since 1970>.png"; a clock before 1970 gives 0.
std::string screenshot_file_name(std::int64_t unix_ms);

// The 40-byte header and the bottom-up blue, green, red, 255 rows.
std::expected<std::vector<std::uint8_t>, std::string> clipboard_dib(const CapturedImage& image);
// Tries 8 times, 25 ms apart on the desktop clock, while another program holds
// the clipboard; each attempt runs on the main thread.
std::expected<void, std::string> copy_image_to_clipboard(framework::App& app, const CapturedImage& image);

// `no_follow`: a link at the path is refused rather than written through.
std::expected<void, std::string> save_png(const CapturedImage& image, const std::filesystem::path& path,
                                          bool no_follow = false);
// Replaces the settings file through a temporary file beside it (mode 0600),
// so a crash mid-write never loses the folder already stored.
std::expected<void, std::string> write_default_screenshot_dir(const std::filesystem::path& settings,
                                                              const std::string& folder);

// The chosen path; none when the dialog was cancelled.
std::expected<std::optional<std::filesystem::path>, std::string> save_screenshot_as(framework::App& app,
                                                                                    const CapturedImage& image,
                                                                                    const std::string& title);

}  // namespace norlet::native_screenshot
