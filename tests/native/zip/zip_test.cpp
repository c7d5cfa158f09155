/*
 * Builds ZIP archives in memory, writes them to a temporary directory and runs the import probe on
 * them. Results are checked either in detail, through drafts and progress events, or as one line
 * of text from probe_zip, which lets accepted and refused archives share a table. The cases cover
 * entry order, entry paths, damaged or misdeclared entries and the limit on expanded data. That
 * limit is tried on a single archive and on a directory holding two.
 */
#include <gtest/gtest.h>

#include "probe_harness.h"
#include "temp_dir.h"
#include "test_zip.h"

namespace norlet::import_probe {
namespace {

using test::make_zip;
using test::ZipSpec;

// Ten bytes with two records; the size matters for the cases that declare a wrong one.
const std::string kCsv = "title\nA\nB\n";

// Returns the error text, or "ok", the format, the record count and the file name. Each call has
// its own directory, which lives until the return, so the archive exists while the probe reads it.
std::string probe_zip(const std::string& zip, const std::string& name = "export.zip") {
  norlet::test::TempDir dir;
  auto run = test::probe({dir.write(name, zip)});
  if (!run.result) return run.error;
  Json r = *run.result;
  std::string formats = r["format"].get<std::string>();
  return "ok " + formats + " " + std::to_string(r["total_records"].get<std::uint64_t>()) + " " +
         r["file_name"].get<std::string>();
}

TEST(ZipSources, EntriesAreReadInDirectoryOrder) {
  // The second path resolves to notes.json inside the archive and is accepted. The directory, the
  // __MACOSX entry, the nested archive and the CSV with just a header add no drafts.
  auto zip = make_zip({{"a/", ""},
                       {"a/tasks.csv", kCsv},
                       {"a/../notes.json", R"([{"title": "N"}])", false},
                       {"__MACOSX/._tasks.csv", "\xFF\x05\x16\x07"},
                       {"inner.zip", make_zip({{"x.csv", kCsv}})},
                       {"empty.csv", "title\n"}});
  norlet::test::TempDir dir;
  auto run = test::probe({dir.write("Export.ZIP", zip)});
  ASSERT_TRUE(run.result) << run.error;
  const Json& r = *run.result;
  EXPECT_EQ(r["format"], "mixed");
  EXPECT_EQ(r["file_name"], "Export.ZIP");
  EXPECT_EQ(r["file_size"], zip.size());
  // Two rows from tasks.csv and one from notes.json; reading inner.zip as well would have given
  // five.
  ASSERT_EQ(r["drafts"].size(), 3u);
  EXPECT_EQ(r["drafts"][0]["payload"]["title"], "A");
  EXPECT_EQ(r["drafts"][2]["payload"]["title"], "N");
  ASSERT_EQ(run.progress.size(), 1u);  // one event for the archive as a whole
  EXPECT_EQ(run.progress[0].records, 3u);

  // A name that is nothing but ".zip" does not count as having that extension.
  EXPECT_EQ(probe_zip(make_zip({{"t.csv", kCsv}}), ".zip"),
            "UNSUPPORTED_IMPORT_FORMAT: Use CSV, TSV, JSON, JSONL, ICS, ZIP, or a directory containing those files.");
  EXPECT_EQ(probe_zip(make_zip({{"t.csv", kCsv}}, true)), "ok csv 2 export.zip");
}

TEST(ZipSources, BadArchivesFailWithTheirCodes) {
  auto good = make_zip({{"t.csv", kCsv}});
  // The end record fills the last 22 bytes of an archive without a comment, so losing five bytes
  // breaks it.
  std::string truncated = good.substr(0, good.size() - 5);
  std::string bad_crc_body = good;
  // A local header takes 30 bytes and the name "t.csv" five, so the data starts at 35.
  bad_crc_body[40] ^= 0x55;  // inside the compressed data
  // One byte of content that declares almost 4 GiB. The size error can come just from the
  // declaration, as the content itself is tiny.
  std::string two_gb_claim = make_zip({{"t.csv", kCsv}, {"big.csv", "x", true, 0, 0xFFFF, 0xFFFFFFF0u}});
  std::string bomb_content(4 * 1024 * 1024, 'a');
  // Paths are judged after resolving them: "a/../../x.csv" ends above the root and fails, while
  // "./a/./../x.csv" ends at x.csv and passes. A lone "../" directory entry does not fail the
  // archive. A wrong declared size fails both ways, 3 or 100 for the ten bytes of kCsv.
  const std::pair<std::string, std::string> cases[] = {
      {"", "INVALID_IMPORT_FORMAT: The ZIP archive is invalid."},
      {"not a zip at all, just text", "INVALID_IMPORT_FORMAT: The ZIP archive is invalid."},
      {truncated, "INVALID_IMPORT_FORMAT: The ZIP archive is invalid."},
      {make_zip({}), "UNSUPPORTED_IMPORT_FORMAT: The ZIP archive contains no supported import data."},
      {make_zip({{"dir/", ""}, {"dir/sub/", ""}}), "UNSUPPORTED_IMPORT_FORMAT: The ZIP archive contains no supported import data."},
      {make_zip({{"a.png", "x"}, {"b.json", "{"}}), "UNSUPPORTED_IMPORT_FORMAT: The ZIP archive contains no supported import data."},
      {make_zip({{"a.png", "x"}, {"b.csv", kCsv}}), "ok csv 2 export.zip"},
      {make_zip({{"../x.csv", kCsv}}), "ZIP_PATH_TRAVERSAL: The ZIP archive contains an unsafe path."},
      {make_zip({{"a/../../x.csv", kCsv}}), "ZIP_PATH_TRAVERSAL: The ZIP archive contains an unsafe path."},
      {make_zip({{"/etc/x.csv", kCsv}}), "ZIP_PATH_TRAVERSAL: The ZIP archive contains an unsafe path."},
      {make_zip({{"C:\\x.csv", kCsv}}), "ZIP_PATH_TRAVERSAL: The ZIP archive contains an unsafe path."},
      {make_zip({{"..\\x.csv", kCsv}}), "ZIP_PATH_TRAVERSAL: The ZIP archive contains an unsafe path."},
      {make_zip({{std::string("x\0.csv", 6), kCsv}}), "ZIP_PATH_TRAVERSAL: The ZIP archive contains an unsafe path."},
      {make_zip({{"../", ""}, {"./a/./../x.csv", kCsv}}), "ok csv 2 export.zip"},
      {make_zip({{"caf\x82 \xE6\x97\xA5.CSV", kCsv}}), "ok csv 2 export.zip"},  // a legacy code-page name
      {make_zip({{"t.csv", kCsv, true, 0x0001}}), "INVALID_IMPORT_FORMAT: A ZIP entry is invalid."},
      {make_zip({{"t.csv", kCsv, true, 0, 12}}), "INVALID_IMPORT_FORMAT: A ZIP entry is invalid."},
      {make_zip({{"dir/", "", true, 0x0001}, {"t.csv", kCsv}}), "INVALID_IMPORT_FORMAT: A ZIP entry is invalid."},
      {make_zip({{"t.csv", kCsv, true, 0, 0xFFFF, std::nullopt, 0x12345678u}}), "INVALID_IMPORT_FORMAT: A ZIP entry cannot be read."},
      {bad_crc_body, "INVALID_IMPORT_FORMAT: A ZIP entry cannot be read."},
      {make_zip({{"t.csv", kCsv, false, 0, 0xFFFF, 3}}), "INVALID_IMPORT_FORMAT: A ZIP entry cannot be read."},
      // A bomb: 4 MiB of data that claims 100 bytes is cut off at the claim.
      {make_zip({{"t.csv", bomb_content, true, 0, 0xFFFF, 100}}), "INVALID_IMPORT_FORMAT: A ZIP entry cannot be read."},
      {make_zip({{"t.csv", kCsv, true, 0, 0xFFFF, 100}}), "INVALID_IMPORT_FORMAT: A ZIP entry cannot be read."},
      {two_gb_claim, "FILE_TOO_LARGE: Expanded ZIP data must not exceed 10 MB."},
  };
  // The archives are binary, so a failure prints the first 60 bytes in escaped form to identify
  // the case.
  for (const auto& [zip, expected] : cases) EXPECT_EQ(probe_zip(zip), expected) << testing::PrintToString(zip.substr(0, 60));
}

TEST(ZipSources, ExpandedLimitIsPerArchive) {
  // Two entries declaring 5.5 MiB each in one archive; the same split over two archives.
  std::string half(5'767'168, 'x');
  // The header replaces the first six characters, which keeps the size at exactly 5,767,168 bytes.
  // Two such entries make 11,534,336, over the limit, while one stays below it.
  std::string csv = "title\n" + half.substr(6) ;
  auto one = make_zip({{"a.csv", csv}, {"b.csv", csv}});
  // The repeated letter packs down to very little, so the refusal below cannot come from the size
  // of the archive file.
  EXPECT_LT(one.size(), 100'000u);
  EXPECT_EQ(probe_zip(one), "FILE_TOO_LARGE: Expanded ZIP data must not exceed 10 MB.");
  norlet::test::TempDir dir;
  auto a = dir.write("d/a.zip", make_zip({{"a.csv", csv}}));
  dir.write("d/b.zip", make_zip({{"b.csv", csv}}));
  // Together the two archives expand to the same 11 MiB that failed above, but each is counted on
  // its own.
  EXPECT_EQ(test::outcome({dir.path() / "d"}), "ok");
}

}  // namespace
}  // namespace norlet::import_probe
