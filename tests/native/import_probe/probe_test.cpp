/*
 * Checks the probe on real files in a temporary directory: what a folder walk takes in, how a
 * source is named and fingerprinted, where the size and record limits fall, and how a scan is
 * cancelled. Each test builds a tree, runs it through the harness and compares the result or the
 * exact error text. Later steps often reuse or extend files written earlier, so their order
 * matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "probe_harness.h"
#include "temp_dir.h"

namespace norlet::import_probe {
namespace {

using test::outcome;
using test::probe;
using norlet::test::TempDir;

const std::string kCsv = "title\nA\n";
constexpr std::uint64_t kTenMiB = 10'485'760;

// A CSV of exactly `size` bytes holding one record.
std::string csv_of_size(std::size_t size) { return "title\n" + std::string(size - 6, 'x'); }

// Keeps the records tiny: 10,000 rows take 6 + 2 * 10,000 = 20,006 bytes, so the record limit is
// met long before the size limit.
std::string rows(std::size_t n) {
  std::string s = "title\n";
  for (std::size_t i = 0; i < n; ++i) s += "r\n";
  return s;
}

TEST(ProbeSources, FoldersAreWalkedWithoutLinks) {
  TempDir dir;
  auto root = dir.path() / "export";
  dir.write("export/a.csv", kCsv);
  dir.write("export/sub/deeper/b.json", R"([{"title": "B"}])");
  dir.write("export/.hidden.csv", kCsv);
  dir.write("outside/secret.csv", kCsv);
  std::filesystem::create_symlink(dir.path() / "outside/secret.csv", root / "link.csv");
  std::filesystem::create_directory_symlink(dir.path() / "outside", root / "linkdir");
  ::mkfifo((root / "pipe.csv").c_str(), 0600);

  auto run = probe({root});
  ASSERT_TRUE(run.result) << run.error;
  EXPECT_EQ((*run.result)["file_name"], "import-directory");
  EXPECT_EQ((*run.result)["format"], "mixed");
  // The three are a.csv, the nested b.json and .hidden.csv, so hidden files count. The links and
  // the pipe add nothing, though each name but the directory link's ends in .csv.
  EXPECT_EQ((*run.result)["total_records"], 3u);
  // One report for each parsed file; the "selected" event of the command does not come from this
  // callback.
  EXPECT_EQ(run.progress.size(), 3u);

  // A root that is a link is refused even though its target is readable.
  std::filesystem::create_symlink(dir.path() / "outside/secret.csv", dir.path() / "root-link.csv");
  EXPECT_EQ(outcome({dir.path() / "root-link.csv"}), "IMPORT_SYMLINK_REJECTED: Symbolic-link import roots are not supported.");
  EXPECT_EQ(outcome({dir.path() / "missing.csv"}), "IMPORT_SOURCE_NOT_READABLE: The selected source cannot be read.");
  // Special files as the root are refused before anything opens them.
  EXPECT_EQ(outcome({dir.path() / "export/pipe.csv"}), "IMPORT_SOURCE_NOT_READABLE: The selected source cannot be read.");
  EXPECT_EQ(outcome({"/dev/null"}), "IMPORT_SOURCE_NOT_READABLE: The selected source cannot be read.");

  // A tree holding only directories and a link ends like an empty list of roots.
  std::filesystem::create_directories(dir.path() / "only-dirs/a/b");
  std::filesystem::create_symlink(dir.path() / "outside/secret.csv", dir.path() / "only-dirs/a/l.csv");
  EXPECT_EQ(outcome({dir.path() / "only-dirs"}),
            "EMPTY_IMPORT_SOURCE: The selected import source contains no readable files.");
  EXPECT_EQ(outcome({}), "EMPTY_IMPORT_SOURCE: The selected import source contains no readable files.");
  // A readable file without rows gets the same code as a source without files, but its own
  // message.
  EXPECT_EQ(outcome({dir.write("empty.csv", "title\n")}), "EMPTY_IMPORT_SOURCE: No importable records were found.");
}

TEST(ProbeSources, NamesFormatsAndFingerprint) {
  TempDir dir;
  auto one = dir.write("single/Tasks\tlist.csv", kCsv);
  auto folder_of_one = probe({dir.path() / "single"});
  ASSERT_TRUE(folder_of_one.result);
  // A folder with a single file takes that file's name, and the tab is dropped from it.
  EXPECT_EQ((*folder_of_one.result)["file_name"], "Taskslist.csv");
  EXPECT_EQ((*folder_of_one.result)["format"], "csv");

  auto first = probe({one});
  auto again = probe({one});
  ASSERT_TRUE(first.result && again.result);
  std::string fp = (*first.result)["source_fingerprint"];
  EXPECT_EQ(fp.size(), 64u);
  EXPECT_EQ(fp, (*again.result)["source_fingerprint"]);
  // SHA-256 over the name, the content length as 8 little-endian bytes and the content.
  EXPECT_EQ(fp, "989b31a500e3d2381247d7a029dbbe5668893cce82499ccbb16fa027479079b1");
  // The content stays the same, so only the name can change the fingerprint.
  std::filesystem::rename(one, dir.path() / "single/renamed.csv");
  auto renamed = probe({dir.path() / "single/renamed.csv"});
  ASSERT_TRUE(renamed.result);
  EXPECT_NE((*renamed.result)["source_fingerprint"], fp);

  dir.write("two/a.csv", kCsv);
  dir.write("two/b.csv", "title\nB\n");
  auto two = probe({dir.path() / "two"});
  ASSERT_TRUE(two.result);
  EXPECT_EQ((*two.result)["format"], "csv");
  EXPECT_EQ((*two.result)["file_name"], "import-directory");
  // Row numbers run on across files: the second record is 2 although it is the first in its own
  // file.
  EXPECT_EQ((*two.result)["drafts"][1]["source_row_no"], 2u);

  dir.write("with-image/a.csv", kCsv);
  dir.write("with-image/photo.png", "\x89PNG");
  // One unsupported file fails the whole folder; it is not skipped.
  EXPECT_EQ(outcome({dir.path() / "with-image"}),
            "UNSUPPORTED_IMPORT_FORMAT: Use CSV, TSV, JSON, JSONL, ICS, ZIP, or a directory containing those files.");
}

TEST(ProbeLimits, SourceBytesAndRecords) {
  TempDir dir;
  // Two halves of 5,242,880 bytes add up to exactly 10,485,760, which is still accepted. The
  // "over" folder below has one byte more, so the limit applies to the sum of the files.
  dir.write("full/a.csv", csv_of_size(kTenMiB / 2));
  dir.write("full/b.csv", csv_of_size(kTenMiB / 2));
  auto full = probe({dir.path() / "full"});
  ASSERT_TRUE(full.result) << full.error;
  EXPECT_EQ((*full.result)["file_size"], kTenMiB);
  // Each report carries the size of the whole source, not the bytes read so far.
  for (const auto& p : full.progress) EXPECT_EQ(p.bytes, kTenMiB);

  dir.write("over/a.csv", csv_of_size(kTenMiB / 2));
  dir.write("over/b.csv", csv_of_size(kTenMiB / 2 + 1));
  EXPECT_EQ(outcome({dir.path() / "over"}), "FILE_TOO_LARGE: Import data must not exceed 10 MB.");

  // A sparse file far beyond the limit fails from its size, without being read.
  auto sparse = dir.path() / "huge.csv";
  { std::ofstream(sparse) << ""; }
  std::filesystem::resize_file(sparse, std::uint64_t(1) << 40);
  EXPECT_EQ(outcome({sparse}), "FILE_TOO_LARGE: Import data must not exceed 10 MB.");

  EXPECT_EQ(outcome({dir.write("r/10000.csv", rows(10'000))}), "ok");
  EXPECT_EQ(outcome({dir.write("r/10001.csv", rows(10'001))}),
            "RECORD_LIMIT_EXCEEDED: An import can contain at most 10,000 records.");
  // Across files the total is checked after the file that crosses it.
  dir.write("split/a.csv", rows(5'000));
  dir.write("split/b.csv", rows(5'000));
  EXPECT_EQ(outcome({dir.path() / "split"}), "ok");
  // 5,000 + 5,000 + 1 = 10,001. In whatever order the files are listed, the total passes the limit
  // only at the third, which fails before its own report and leaves two.
  dir.write("split/c.csv", rows(1));
  auto over = probe({dir.path() / "split"});
  EXPECT_EQ(over.error, "RECORD_LIMIT_EXCEEDED: An import can contain at most 10,000 records.");
  EXPECT_EQ(over.progress.size(), 2u);
}

TEST(ProbeCancel, EachCheckpointStopsTheScan) {
  TempDir dir;
  dir.write("d/a.csv", "title\nA\nB\n");
  dir.write("d/b.csv", "title\nC\n");
  const Checkpoint kinds[] = {Checkpoint::Root, Checkpoint::File, Checkpoint::SourceFile, Checkpoint::Record};
  for (auto kind : kinds) {
    for (int nth : {1, 2}) {
      std::atomic<bool> flag{false};
      int seen = 0;
      auto run = probe({dir.path() / "d"}, [&](Checkpoint at) {
        // Only checkpoints of the wanted kind are counted, because && skips the increment for the
        // others. The flag goes up inside the hook, and the scan has to notice it from there on.
        if (at == kind && ++seen == nth) flag = true;
      }, &flag);
      bool reachable = !(kind == Checkpoint::Root && nth == 2);  // one root only
      EXPECT_EQ(run.error, reachable ? "IMPORT_PROBE_CANCELLED: The import scan was cancelled." : "")
          << static_cast<int>(kind) << " " << nth;
      // Cancelling at the second source file leaves just the first file's report.
      if (kind == Checkpoint::SourceFile && nth == 2) {
        EXPECT_EQ(run.progress.size(), 1u);
      }
    }
  }
  std::atomic<bool> early{true};
  // The flag is already up, so the cancellation must be noticed before the missing path is;
  // otherwise the error would be IMPORT_SOURCE_NOT_READABLE.
  auto run = probe({dir.path() / "missing"}, {}, &early);
  EXPECT_EQ(run.error, "IMPORT_PROBE_CANCELLED: The import scan was cancelled.");
}

}  // namespace
}  // namespace norlet::import_probe
