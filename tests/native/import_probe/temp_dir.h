/*
 * Gives a test its own uniquely named folder and writes files into it, deleting the folder with
 * its contents on destruction.
 */
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace norlet::import_probe::test {

// A private folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norlet-probe-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real name afterwards.
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which matters in a destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& relative, const std::string& bytes) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace norlet::import_probe::test
