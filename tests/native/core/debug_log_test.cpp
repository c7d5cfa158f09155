/*
 * Checks the debug log through the file it writes: the time stamps, the permissions of its folder,
 * its return after deletion and its refusal to write through a link. Each test switches to a
 * private runtime folder before asking for the path. The clock is shared by the whole log, so the
 * test that replaces it also puts it back.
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
  auto clock = std::make_shared<platform::VirtualClock>();
  // Set before the first entry, because that entry fixes the zero point of the stamps.
  set_debug_log_clock(clock);

  debug_log("[tray] first");
  EXPECT_EQ(read_all(path), "[+0ms] [tray] first\n");

  clock->advance(30);
  debug_log("two\nlines");
  clock->advance(2);
  debug_log("提醒 ✓");
  // Stamps count from the first entry, not the previous one: 30 and then 2 more give +32ms. Text
  // with a line break gets a single stamp.
  EXPECT_EQ(read_all(path), "[+0ms] [tray] first\n[+30ms] two\nlines\n[+32ms] 提醒 ✓\n");
  set_debug_log_clock(nullptr);

  // The folder is private to this user.
  struct stat st{};
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A deleted log is created again by the next entry.
  std::filesystem::remove(path);
  debug_log("again");
  // The virtual clock is gone by now, so the number cannot be predicted and only the end of the
  // line is compared.
  EXPECT_NE(read_all(path).find("ms] again\n"), std::string::npos);
}

TEST(DebugLog, DoesNotFollowALinkPlantedInItsPlace) {
  test::use_private_runtime_dir();
  auto path = debug_log_path();
  auto target = path.parent_path() / "elsewhere.txt";
  std::filesystem::remove(path);
  { std::ofstream(target) << "keep"; }
  std::filesystem::create_symlink(target, path);
  debug_log("must not land");
  // The entry is dropped, not appended to the link's target.
  EXPECT_EQ(read_all(target), "keep");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace norlet
