/*
 * Helpers that read fixture files and list a folder under the keys the asset table uses.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace norlet::assets::test {

// A file that cannot be opened reads as an empty string, with no error raised.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `root`, keyed as the table keys it.
inline std::map<std::string, std::filesystem::path> files_under(const std::filesystem::path& root) {
  std::map<std::string, std::filesystem::path> files;
  // A missing folder gives an empty map; the directory iterator would throw.
  if (!std::filesystem::is_directory(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_directory()) continue;
    // With root "fix", the file fix/js/app.js gets the key "/js/app.js", using forward slashes on
    // every platform.
    files["/" + entry.path().lexically_relative(root).generic_string()] = entry.path();
  }
  return files;
}

}  // namespace norlet::assets::test
