// A single CSV or TSV file is classified straight from views into its bytes;
// the same file inside a ZIP goes the way of whole records. Both must give the
// same drafts, counts and title candidates for every shape of file.
#include <gtest/gtest.h>

#include "probe_harness.h"
#include "temp_dir.h"
#include "test_zip.h"

namespace norlet::import_probe {
namespace {

using norlet::test::TempDir;
using test::probe;

// Writes the little-endian byte order mark, then each character followed by a zero byte: "A"
// becomes 41 00. That is valid UTF-16 only for ASCII input.
std::string utf16le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// The name serves both for the file on disk and for the entry inside the ZIP, so both routes see
// the same one.
struct Case {
  const char* what;
  const char* name;  // csv or tsv
  std::string bytes;
};

TEST(DelimitedProbe, ViewsAndRecordsGiveTheSameDrafts) {
  // The cases carry no expected drafts; only agreement between the two routes is checked, so a
  // change that alters both alike passes here. In the repeated name case the row "first,n1,last"
  // reaches the second title column and takes "last", while "only-first,n2" ends before it and
  // keeps "only-first".
  const Case cases[] = {
      {"plain export", "a.csv", "id,title,due,status,notes\n1,Buy milk,2024-05-01 09:30,completed,two litres\n2,Call,2024-05-02,pending,\n"},
      {"repeated name: the last column a row reaches", "a.csv",
       "title,notes,title\nfirst,n1,last\nonly-first,n2\n,n3,late\n"},
      {"names differing in case: byte order decides", "a.csv", "Title,title,NOTES,Note\n,lower,N1,n1\nUpper,lower,,n2\n"},
      {"blank title falls to the next synonym", "a.csv", "title,content,summary\n  ,from content,x\n\t,,from summary\n"},
      {"quotes, doubled quotes, line breaks, CRLF", "a.csv",
       "title,notes\r\n\"He said \"\"hi\"\"\",\"line one\nline two\"\r\n\"plain\",\"a\"\"b\"\"\"\r\n"},
      {"tabs", "a.tsv", "title\tnotes\tdue\nA\tx, y\t20240501\nB\t\t2024-05-01\n"},
      {"BOM and Chinese names", "a.csv",
       "\xEF\xBB\xBF\xE6\xA0\x87\xE9\xA2\x98,\xE5\xA4\x87\xE6\xB3\xA8,\xE5\xBC\x80\xE5\xA7\x8B\xE6\x97\xB6\xE9\x97\xB4\n"
       "\xE5\xBC\x80\xE4\xBC\x9A,\xE5\xB8\xA6\xE7\xAC\x94,2024-05-01T09:00:00\n"},
      {"habits, anniversaries and to-dos mixed", "a.csv",
       "type,title,frequency,target_count,icon,color,reminder_time,date,task_id\n"
       "habit,Run,weekly_n,3,shoe,#fff,07:30,,h1\n"
       "birthday,Mum,,,,,,1960-05-01,a1\n"
       "todo,Pay,,,,,,2024-05-01,t1\n"
       "event,Meet,,,,,,2024-05-01,e1\n"},
      {"date with a separate time", "a.csv", "title,date,time,uid\nA,2024-05-01,9:05 - 10:00,u1\nB,20240501,25:00,u2\n"},
      {"rows shorter and longer than the header", "a.csv", "title,notes,id\nA\nB,n,7,extra,more\n"},
      {"an untitled row: title candidates", "a.csv", "name2,notes,count\nfirst,n,1\n,n2,2\n"},
      {"UTF-16", "a.csv", utf16le("title,notes\r\nA,b\r\n")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto single = probe({dir.write(c.name, c.bytes)});
    auto zipped = probe({dir.write("a.zip", import_probe::test::make_zip({{c.name, c.bytes}}))});
    ASSERT_TRUE(single.result) << c.what << ": " << single.error;
    ASSERT_TRUE(zipped.result) << c.what << ": " << zipped.error;
    // The file name, size and fingerprint are not compared, since the archive has its own name and
    // bytes.
    for (const char* key : {"drafts", "entity_counts", "structure_kind", "total_records", "unresolved_required_fields",
                            "format", "source_kind", "confidence"}) {
      EXPECT_EQ((*single.result)[key], (*zipped.result)[key]) << c.what << ": " << key;
    }
    // The key can be absent, so both sides fall back to null instead of failing on the lookup.
    EXPECT_EQ(single.result->value("local_records", Json()), zipped.result->value("local_records", Json())) << c.what;
  }
}

// The drafts keep their text after the probe's own buffers are gone: the
// result holds what its views point into.
TEST(DelimitedProbe, DraftsOutliveTheProbe) {
  TempDir dir;
  std::string notes(100'000, 'n');
  // The two rows cover both kinds of text: the long note stands in the file as it is, while x"y is
  // written there with a doubled quote and so cannot be a plain view of the raw bytes.
  auto path = dir.write("a.csv", "title,notes\nA,\"" + notes + "\"\nB,\"x\"\"y\"\n");
  std::atomic<bool> cancel{false};
  auto result = run_import_probe("p", {path}, cancel, {});
  ASSERT_TRUE(result);
  std::filesystem::remove(path);
  // Moving the result first shows that the views still hold when their owner changes place, as
  // they would not if they pointed into storage inside the object itself.
  auto moved = std::move(*result);
  auto json = to_json(moved);
  EXPECT_EQ(json["drafts"][0]["payload"]["description"], notes);
  EXPECT_EQ(json["drafts"][1]["payload"]["description"], "x\"y");
  EXPECT_EQ(json["drafts"][1]["payload"].dump(), R"({"description":"x\"y","title":"B"})");
}

}  // namespace
}  // namespace norlet::import_probe
