#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace norlet::shell {

// Creates or replaces the file with the whole content in one go; the error
// is the file system's text.
std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view content);

// Writes a new file in `dir` (never replacing one, never following a link,
// mode 0600) named `name`, or "<stem> (n)<ext>" when that name is taken.
std::expected<std::filesystem::path, std::string> write_new_file(const std::filesystem::path& dir,
                                                                 const std::string& name, std::string_view content);

}  // namespace norlet::shell
