// The private folders: a temp folder another user cannot take away, and a
// data folder nobody else can enter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"

namespace norlet::platform {
namespace {
namespace fs = std::filesystem;

// A TMPDIR of the test's own, put back afterwards.
struct TempBase {
  fs::path path;
  std::string saved;
  bool had = false;
  TempBase() {
    std::string pattern = (fs::temp_directory_path() / "norlet-folders-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    if (const char* t = std::getenv("TMPDIR")) had = true, saved = t;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TempBase() {
    if (had) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path preferred() const { return path / ("norlet-" + std::to_string(::getuid())); }
};

mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST(PrivateTempDir, MakesThePreferredFolderPrivate) {
  TempBase base;
  ASSERT_EQ(::mkdir(base.preferred().c_str(), 0755), 0);
  auto dir = private_temp_dir();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, base.preferred());
  EXPECT_EQ(mode_of(*dir), 0700u);
}

// Each way the name can be taken from us: a fresh private folder beside it,
// the same one for the rest of the run.
TEST(PrivateTempDir, TakenNameGivesAFreshPrivateFolder) {
  struct Case {
    const char* name;
    bool (*take)(const fs::path&);
  };
  const Case cases[] = {
      {"a plain file", [](const fs::path& p) { return static_cast<bool>(std::ofstream(p) << "x"); }},
      {"a link to our own folder", [](const fs::path& p) {
         fs::create_directory(p.string() + "-target");
         return ::symlink((p.string() + "-target").c_str(), p.c_str()) == 0;
       }},
      {"another user's folder", [](const fs::path& p) {
         return ::mkdir(p.c_str(), 0700) == 0 && ::chown(p.c_str(), 65534, 65534) == 0;
       }},
  };
  for (const auto& c : cases) {
    TempBase base;
    if (!c.take(base.preferred())) {
      // Giving a folder away needs root.
      std::cout << "skipped: " << c.name << "\n";
      continue;
    }
    auto dir = private_temp_dir();
    ASSERT_TRUE(dir) << c.name << ": " << dir.error();
    EXPECT_NE(*dir, base.preferred()) << c.name;
    EXPECT_EQ(dir->parent_path(), base.path) << c.name;
    EXPECT_TRUE(dir->filename().string().starts_with(base.preferred().filename().string() + "-")) << c.name;
    EXPECT_EQ(mode_of(*dir), 0700u) << c.name;
    auto again = private_temp_dir();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *dir) << c.name;
  }
}

TEST(MakePrivateDir, CreatesOrTightensTheFolder) {
  TempBase base;
  auto fresh = base.path / "data" / "app.norlet.desktop";
  ASSERT_TRUE(make_private_dir(fresh));
  EXPECT_EQ(mode_of(fresh), 0700u);
  auto open = base.path / "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  ASSERT_TRUE(make_private_dir(open));
  EXPECT_EQ(mode_of(open), 0700u);
  std::ofstream(base.path / "file") << "x";
  EXPECT_FALSE(make_private_dir(base.path / "file"));
}

}  // namespace
}  // namespace norlet::platform
