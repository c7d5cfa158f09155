/*
 * Lets a test write and read files by relative path inside a uniquely named directory that lives
 * as long as the object.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>

namespace norlet::test {

// A fresh folder under the temp dir, removed at scope end.
struct TempTree {
  std::filesystem::path path;
  TempTree() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("norlet-session-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempTree() {
    // The error_code overload reports a failed removal instead of throwing, as an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path write(const std::string& rel, const std::string& text, bool executable = false) const {
    auto p = path / rel;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is written out before
    // chmod runs.
    std::ofstream(p, std::ios::binary) << text;
    if (executable) ::chmod(p.c_str(), 0755);
    return p;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace norlet::test
