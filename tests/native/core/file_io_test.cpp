// Saves of a user's file: replaced whole or not at all, and the leftovers a
// crash leaves swept once they are old.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/file_io.h"

namespace norlet::shell {
namespace {
namespace fs = std::filesystem;

// A fresh folder for each test, deleted with everything in it when the test leaves scope,
// including by a failed ASSERT.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string of its own.
    std::string pattern = (fs::temp_directory_path() / "norlet-file-io-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts direct children only, hidden ones included, so a forgotten part file beside the target
// raises the number.
std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Moves the access and modification times back by the given hours. NOFOLLOW changes a link itself
// and not its target. A failed ASSERT here leaves only this helper, and the calling test goes on.
void age(const fs::path& p, std::chrono::hours by) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(by).count();
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(WriteWholeFile, ReplacesTheFileKeepingItsModeAndLeavesNoPartFile) {
  TempDir dir;
  auto target = dir.path / "note.md";
  { std::ofstream(target) << "old text that is longer"; }
  // A mode unlike the usual defaults, so a replacement file created without copying it would be
  // noticed.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(write_whole_file(target.string(), "new"));
  EXPECT_EQ(read_all(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(entries(dir.path), 1u);
}

TEST(WriteWholeFile, WritesThroughALinkToItsFile) {
  TempDir dir;
  auto real = dir.path / "real.txt";
  { std::ofstream(real) << "old"; }
  fs::create_symlink(real, dir.path / "link.txt");
  ASSERT_TRUE(write_whole_file((dir.path / "link.txt").string(), "new"));
  // Renaming a new file over the link's own path would turn the link into a plain file and leave
  // real.txt old.
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.txt"));
  EXPECT_EQ(read_all(real), "new");
}

TEST(WriteWholeFile, AFailedSaveLeavesNothingBehind) {
  TempDir dir;
  EXPECT_FALSE(write_whole_file((dir.path / "missing" / "a.txt").string(), "x"));
  fs::create_directory(dir.path / "folder");
  EXPECT_FALSE(write_whole_file((dir.path / "folder").string(), "x"));
  EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
  // The one entry is the folder made above; a leftover part file would make it two.
  EXPECT_EQ(entries(dir.path), 1u);
}

// The program killed at random moments of a save over an existing file: the
// file holds the old bytes or the new ones, never a cut or empty file.
TEST(WriteWholeFile, AKillDuringTheSaveLeavesTheOldFileOrTheNewOne) {
  constexpr int kKills = 20;
  // Four mebibytes make a save long enough for a kill to land in the middle of it.
  constexpr std::size_t kSize = 4 << 20;
  TempDir dir;
  auto target = dir.path / "photo.jpg";
  const std::string old_bytes(kSize, 'o'), new_bytes(kSize, 'n');
  ASSERT_TRUE(write_whole_file(target.string(), old_bytes));
  // A fixed seed repeats the same delays on each run, though where a kill lands still depends on
  // scheduling.
  std::mt19937 random(55);
  int cut = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves in an endless loop and ends only by the signal, so it never returns into
      // the test framework. Rounds alternate the content: round 0 writes new over old, round 1
      // writes old again.
      for (;;) (void)write_whole_file(target.string(), (i % 2) ? old_bytes : new_bytes);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Read after the child has been waited for, so no write can still be in progress.
    auto now = read_all(target);
    // Either full content passes, since the kill may come before or after any number of finished
    // saves.
    if (now != old_bytes && now != new_bytes) ++cut;
  }
  EXPECT_EQ(cut, 0);
}

TEST(RemoveStaleLeftovers, RemovesOnlyOurOldPartFilesAndWorkFolders) {
  TempDir dir;
  const std::string uuid = "0b7e8a52-3c1d-4f6e-9a2b-5d4c3b2a1f00";
  // Describes one entry to create: whether it is a folder, whether it is made old, and whether the
  // sweep should take it.
  struct Case {
    std::string name;
    bool folder;
    bool old;
    bool removed;
  };
  const Case cases[] = {
      {".notes.zip." + uuid + ".part", false, true, true},
      {".photo.jpg." + uuid + ".part", false, false, false},   // a save may be running
      {"photo.jpg.part", false, true, false},                  // not our name
      {".photo.jpg.not-a-uuid.part", false, true, false},
      {".dir." + uuid + ".part", true, true, false},           // only files are part files
      {"quon-note-export-" + uuid, true, true, true},
      {"quon-note-export-" + uuid.substr(1) + "0", true, false, false},
      {"quon-note-export-old", true, true, false},
      {"quon-note-export-" + uuid + "x", true, true, false},
  };
  for (const auto& c : cases) {
    auto p = dir.path / c.name;
    if (c.folder) {
      fs::create_directory(p);
      // Gives the folder some content, so removing it has to work on folders that are not empty.
      std::ofstream(p / "a.png") << "x";
    } else {
      std::ofstream(p) << "x";
    }
    // Has to come after the file is put inside, because creating it would set the folder's
    // modification time back to now.
    if (c.old) age(p, std::chrono::hours(25));
  }
  EXPECT_EQ(remove_stale_partials(dir.path), 1u);
  EXPECT_EQ(remove_stale_work_folders(dir.path, "quon-note-export-"), 1u);
  // The counts above say how many went; this says which, so removing a wrong entry in place of the
  // right one still fails.
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path / c.name), !c.removed) << c.name;
}

}  // namespace
}  // namespace norlet::shell
