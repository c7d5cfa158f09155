#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace norlet::shell {

// Creates or replaces the file with the whole content. The bytes go to a part
// file beside it that is renamed over the target once whole, so a crash or a
// full disk leaves the old file as it was; the error is the file system's text.
std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view content);

// The part-file name a save into `destination` writes first:
// ".<name>.<uuid>.part" in the same folder, so the rename cannot cross file systems.
std::filesystem::path partial_path_beside(const std::filesystem::path& destination);

// Writes a new file in `dir` (never replacing one, never following a link,
// mode 0600) named `name`, or "<stem> (n)<ext>" when that name is taken.
std::expected<std::filesystem::path, std::string> write_new_file(const std::filesystem::path& dir,
                                                                 const std::string& name, std::string_view content);

}  // namespace norlet::shell
