#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace norlet {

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

// Leftovers of saves and exports that a crash cut off: a day is far longer
// than any save takes, so anything older belongs to no running save.
inline constexpr auto kStaleLeftoverAge = std::chrono::hours(24);

// Removes our part files (partial_path_beside's names) in `dir` older than
// `age`; answers how many went.
std::size_t remove_stale_partials(const std::filesystem::path& dir,
                                  std::chrono::seconds age = kStaleLeftoverAge);
// Removes the folders in `dir` named `prefix` followed by a UUID, older than
// `age`, with what they hold; answers how many went.
std::size_t remove_stale_work_folders(const std::filesystem::path& dir, std::string_view prefix,
                                      std::chrono::seconds age = kStaleLeftoverAge);

}  // namespace norlet
