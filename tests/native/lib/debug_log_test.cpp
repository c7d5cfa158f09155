/*
 * Checks the debug log by writing entries and reading the file back: the time stamps, the folder's
 * access mode, re-creation after deletion and the refusal to write through a symbolic link. Both
 * tests switch to a private runtime folder and remove any existing log first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/debug_log.h"
#include "test_app.h"

namespace norlet {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DebugLog, LinesAreStampedFromTheFirstEntry) {
  test::use_private_runtime_dir();
  auto path = debug_log_path();
  ASSERT_FALSE(path.empty());
  std::filesystem::remove(path);

  debug_log("[tray] first");
  // Exact only because this entry starts the clock; later stamps are matched by pattern.
  EXPECT_EQ(read_all(path), "[+0ms] [tray] first\n");

  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  debug_log("two\nlines");
  debug_log("提醒 ✓");
  std::string all = read_all(path);
  std::smatch m;
  // A message with a line break gets one stamp, so "lines" has none of its own.
  ASSERT_TRUE(std::regex_search(all, m, std::regex(R"(\[\+(\d+)ms\] two\nlines\n\[\+\d+ms\] 提醒 ✓\n$)")));
  EXPECT_GE(std::stoi(m[1]), 30);

  // The folder is private to this user.
  struct stat st{};
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A deleted log is created again by the next entry.
  std::filesystem::remove(path);
  debug_log("again");
  EXPECT_NE(read_all(path).find("ms] again\n"), std::string::npos);
}

TEST(DebugLog, DoesNotFollowALinkPlantedInItsPlace) {
  test::use_private_runtime_dir();
  auto path = debug_log_path();
  auto target = path.parent_path() / "elsewhere.txt";
  // create_symlink fails if the path already exists.
  std::filesystem::remove(path);
  { std::ofstream(target) << "keep"; }
  std::filesystem::create_symlink(target, path);
  debug_log("must not land");
  // Had the link been followed, the entry would have changed this text.
  EXPECT_EQ(read_all(target), "keep");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace norlet
