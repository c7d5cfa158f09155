#include <gtest/gtest.h>

#include "import_probe/readers.h"

namespace norlet::import_probe {
namespace {

using namespace std::string_literals;

// Records as JSON: [{"id": ..., "fields": {...}}], for compact expectations.
Json records_json(const std::vector<ImportSourceRecord>& records) {
  Json out = Json::array();
  for (const auto& r : records) {
    Json fields = Json::object();
    for (const auto& [k, v] : r.fields) fields[k] = v;
    out.push_back({{"id", r.source_record_id ? Json(*r.source_record_id) : Json(nullptr)}, {"fields", fields}});
  }
  return out;
}

struct ReadCase {
  std::string name;
  std::string bytes;
  std::string expected;  // the format and records, or "CODE: message"
};

std::string outcome(const std::string& name, const std::string& bytes) {
  auto got = read_import_records(name, bytes);
  if (!got) return got.error().code + ": " + got.error().message;
  return got->format + " " + records_json(got->records).dump();
}

TEST(ReadImportRecords, DispatchAndReaders) {
  const ReadCase cases[] = {
      // Delimited text.
      {"Tasks.CSV", "id,title\n1,Buy milk\r\n\r\n2,\"a, \"\"b\"\"\nc\"\n",
       R"(csv [{"id":"1","fields":{"id":"1","title":"Buy milk"}},{"id":"2","fields":{"id":"2","title":"a, \"b\"\nc"}}])"},
      {"t.csv", "title,title,due\nA,B\nC,D,E,F\n",
       R"(csv [{"id":null,"fields":{"title":"B"}},{"id":null,"fields":{"due":"E","title":"D"}}])"},
      {"t.csv", "a,b\r1,2\r", R"(csv [{"id":null,"fields":{"a":"1","b":"2"}}])"},
      {"t.csv", "a,b\n1,\n", R"(csv [{"id":null,"fields":{"a":"1","b":""}}])"},
      {"t.csv", " a ,b\n x ,y", R"(csv [{"id":null,"fields":{" a ":" x ","b":"y"}}])"},
      {"t.csv", "a,b,c\n\"x\"y,\"\"\"\"z,\"\"\n", R"(csv [{"id":null,"fields":{"a":"xy","b":"\"z","c":""}}])"},
      {"t.csv", "a\n\"1\",\"o\"\"p\"q\n", R"(csv [{"id":null,"fields":{"a":"1"}}])"},  // fields past the header
      {"t.csv", "", "csv []"},
      {"t.csv", "only,header\n", "csv []"},
      {"t.csv", "\"open,header\n1,2\n", "INVALID_IMPORT_FORMAT: The CSV header is invalid."},
      {"t.csv", "a,b\n1,2\n\"3,4\n", "INVALID_IMPORT_FORMAT: A CSV row is invalid."},
      {"t.tsv", "a\tb\n1\t2,3\n", R"(csv [{"id":null,"fields":{"a":"1","b":"2,3"}}])"},
      {"t.tsv", "a,b,c\tx\n1,2,3\ty\n", R"(csv [{"id":null,"fields":{"a":"1","b":"2","c\tx":"3\ty"}}])"},
      {"t.csv", "a\tb\n1\t2\n", R"(csv [{"id":null,"fields":{"a":"1","b":"2"}}])"},  // the tab rule, not the name
      {"t.csv", "\xFF\xFEt\0i\0\n\0x\0"s, R"(csv [{"id":null,"fields":{"ti":"x"}}])"},
      // Plain text: day list or delimited.
      {"t.txt", "title\nA\n", R"(csv [{"id":null,"fields":{"title":"A"}}])"},
      {"k.txt",
       "\xE2\x80\xA2 early\n[2024-05-01]\n \xE2\x80\xA2 Write report \xEF\xBC\x88\xE5\xB7\xB2\xE5\xAE\x8C\xE6\x88\x90\xEF\xBC\x89\n"
       "\xE2\x80\xA2\n\xE2\x80\xA2 (\xE5\xB7\xB2\xE5\xAE\x8C\xE6\x88\x90)\n[2024/05/02]\n\xE2\x80\xA2 Same day\n",
       R"(korvia_text [{"id":null,"fields":{"korvia_calendar":true,"待办内容":"early","状态":"未完成"}},)"
       R"({"id":null,"fields":{"korvia_calendar":true,"待办内容":"Write report","状态":"已完成","计划日期":"2024-05-01"}},)"
       R"({"id":null,"fields":{"korvia_calendar":true,"待办内容":"","状态":"已完成","计划日期":"2024-05-01"}},)"
       R"({"id":null,"fields":{"korvia_calendar":true,"待办内容":"Same day","状态":"未完成","计划日期":"2024-05-01"}}])"},
      // JSON and JSON Lines.
      {"t.json", R"([1, "x", {"title": "A", "id": 3}])", R"(json [{"id":"3","fields":{"id":3,"title":"A"}}])"},
      {"t.jsonl", R"([{"a": 1}, {"b": 2}])", R"(json [{"id":null,"fields":{"a":1}},{"id":null,"fields":{"b":2}}])"},
      {"t.jsonl", "{\"a\": 1}\n\n{\"b\": 2}\n[3]\n", R"(json [{"id":null,"fields":{"a":1}},{"id":null,"fields":{"b":2}}])"},
      {"t.json", "{\n  \"a\": 1,\n}\n", "INVALID_IMPORT_FORMAT: A JSONL record is invalid."},
      {"t.json", "{\"a\": 1,}", "INVALID_IMPORT_FORMAT: The JSON document is invalid."},
      {"t.json", "", "INVALID_IMPORT_FORMAT: The JSON document is invalid."},
      {"t.json", R"({"tasks": "no", "title": "T"})", R"(json [{"id":null,"fields":{"title":"T"}}])"},
      {"t.json", R"({"data": [{"x": 1}], "tasks": [{"y": 2}]})", R"(json [{"id":null,"fields":{"y":2}}])"},
      {"t.json", R"({"events": {}, "records": [{"uid": "u"}]})", R"(json [{"id":"u","fields":{"uid":"u"}}])"},
      {"t.json", R"({"habits": [{"name": "Run"}, {"Entity": "x"}, 5]})",
       R"(json [{"id":null,"fields":{"entity":"habit","name":"Run"}},{"id":null,"fields":{"Entity":"x"}}])"},
      {"t.json", R"({"items": [{"a": 1}], "habits": {}})", R"(json [{"id":null,"fields":{"a":1}}])"},
      {"t.json", R"({"a": 1, "b": {"c": 2, "c": [3]}, "a": 4})", R"(json [{"id":null,"fields":{"a":4,"b":{"c":[3]}}}])"},
      // A numeric id keeps the text it was written with.
      {"t.json", R"([{"id": 1.50}, {"task_id": 1e2}, {"uid": -0.0}, {"id": 2.5}, {"id": 7}])",
       R"(json [{"id":"1.50","fields":{"id":1.5}},{"id":"1e2","fields":{"task_id":100.0}},)"
       R"({"id":"-0.0","fields":{"uid":-0.0}},{"id":"2.5","fields":{"id":2.5}},{"id":"7","fields":{"id":7}}])"},
      {"t.json", R"({"tasks": [{"id": 12345678901234567890123, "n": {"id": 3.10}}]})",
       R"(json [{"id":"12345678901234567890123","fields":{"id":1.2345678901234568e+22,"n":{"id":3.1}}}])"},
      {"t.json", R"([{"id": 1.50, "ID": 2}, {"id": 1.50, "id": 4}])",
       R"(json [{"id":"2","fields":{"ID":2,"id":1.5}},{"id":"4","fields":{"id":4}}])"},
      {"t.jsonl", "{\"id\": 1.50}\n{\"id\": 0.10}\n",
       R"(json [{"id":"1.50","fields":{"id":1.5}},{"id":"0.10","fields":{"id":0.1}}])"},
      {"t.json", "\"text\"", "json []"},
      {"t.json", "null", "json []"},
      // iCalendar.
      {"c.ics",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY;LANGUAGE=en:Meeting\r\nDESCRIPTION:first\r\n  folded\r\n"
       "BEGIN:VALARM\r\nDESCRIPTION:alarm\r\nEND:VALARM\r\nDTSTART:20240501T090000Z\r\nX-OTHER:1\r\nnocolon\r\nEND:VEVENT\r\n"
       "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:2\r\nBEGIN:VEVENT\r\nUID:3\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:open\r\n",
       R"(ics [{"id":"1","fields":{"description":"alarm","dtstart":"20240501T090000Z","summary":"Meeting","uid":"1"}},)"
       R"({"id":"3","fields":{"uid":"3"}}])"},
      {"c.ics", "BEGIN:VEVENT\nSUMMARY:a:b\r\r\nEND:VEVENT\r\r", R"(ics [{"id":null,"fields":{"summary":"a:b"}}])"},
      // XLS text.
      {"t.xls", "title\tdue\nA\t1\n", R"(xls_text [{"id":null,"fields":{"due":"1","title":"A"}}])"},
      {"t.xls", "title,due\nA,1\n", "UNSUPPORTED_IMPORT_FORMAT: This XLS file is not a supported tabular calendar export."},
      {"t.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "INVALID_IMPORT_ENCODING: Import text must use UTF-8 or UTF-16."},
      // Unknown names.
      {".csv", "a\n1\n", "UNSUPPORTED_IMPORT_FORMAT: Use CSV, TSV, JSON, JSONL, ICS, ZIP, or a directory containing those files."},
      {"t.xlsx", "a", "UNSUPPORTED_IMPORT_FORMAT: Use CSV, TSV, JSON, JSONL, ICS, ZIP, or a directory containing those files."},
      {"inner.zip", "PK", "UNSUPPORTED_IMPORT_FORMAT: Use CSV, TSV, JSON, JSONL, ICS, ZIP, or a directory containing those files."},
      {"photo.png", "\x89PNG", "UNSUPPORTED_IMPORT_FORMAT: Use CSV, TSV, JSON, JSONL, ICS, ZIP, or a directory containing those files."},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.name, c.bytes), c.expected) << c.name << ": " << c.bytes;
}

TEST(ReadImportRecords, DeeplyNestedJsonIsRefused) {
  std::string ok_depth = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(outcome("t.json", ok_depth), "json []");
  std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(outcome("t.json", deep), "INVALID_IMPORT_FORMAT: The JSON document is invalid.");
  std::string bomb(5'000'000, '[');
  EXPECT_EQ(outcome("t.json", bomb), "INVALID_IMPORT_FORMAT: The JSON document is invalid.");
  EXPECT_EQ(outcome("t.jsonl", "{}\n" + bomb), "INVALID_IMPORT_FORMAT: A JSONL record is invalid.");
}

// Brackets inside strings do not nest, and long runs of sibling objects are
// read in one pass (they once took quadratic time: a 10 MiB file ran for hours).
TEST(ReadImportRecords, JsonNestingCountsOnlyMarkup) {
  std::string brackets(200, '[');
  EXPECT_EQ(outcome("t.json", R"({"title": ")" + brackets + R"(\"{{"})"),
            R"(json [{"id":null,"fields":{"title":")" + brackets + R"(\"{{"}}])");
  std::string siblings = "[{}";
  for (int i = 1; i < 300'000; ++i) siblings += ",{}";
  EXPECT_EQ(outcome("t.json", siblings + "]"), "RECORD_LIMIT_EXCEEDED: An import can contain at most 10,000 records.");
}

// An object holds at most 1,000 members, as many as a record may have: one
// wider ends the parse before it is built (a 10 MiB object of a million keys
// took seconds and 170 MiB). Up to the cap its members are found through an
// index, and a repeated key takes the later value without counting again.
TEST(ReadImportRecords, JsonObjectsWithManyKeys) {
  auto object_of = [](int keys) {
    std::string object = "{";
    for (int i = 0; i < keys; ++i) object += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return object;
  };
  std::string full = object_of(999);
  auto got = read_import_records("t.json", full + "\"k7\":\"again\",\"id\":\"x\"}");
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(got->records.size(), 1u);
  const auto& fields = got->records[0].fields;
  EXPECT_EQ(fields.size(), 1'000u);
  EXPECT_EQ(fields.at("k7"), "again");
  EXPECT_EQ(fields.at("k998"), 998);
  EXPECT_EQ(got->records[0].source_record_id, "x");

  const std::string invalid = "INVALID_IMPORT_FORMAT: The JSON document is invalid.";
  EXPECT_EQ(outcome("t.json", full + "\"id\":\"x\",\"one_more\":1}"), invalid);
  EXPECT_EQ(outcome("t.json", object_of(1'000'000) + "\"id\":1}"), invalid);
  // The cap holds at any depth, and for each line of JSON Lines.
  EXPECT_EQ(outcome("t.json", "[{\"title\":\"a\",\"meta\":" + object_of(1'000) + "\"z\":0}}]"), invalid);
  EXPECT_EQ(outcome("t.jsonl", "{\"title\":\"a\"}\n" + object_of(1'000) + "\"z\":0}\n"),
            "INVALID_IMPORT_FORMAT: A JSONL record is invalid.");

  // The array key is still found behind a full object's members, and the other keys dropped.
  auto tasks = read_import_records("t.json", full + "\"tasks\":[{\"title\":\"A\"},{\"title\":\"B\"}]}");
  ASSERT_TRUE(tasks) << tasks.error().message;
  EXPECT_EQ(records_json(tasks->records).dump(),
            R"([{"id":null,"fields":{"title":"A"}},{"id":null,"fields":{"title":"B"}}])");
}

// A cell costs one byte of input but far more once held, so a file keeps at
// most a million header names and a million fields paired with them (100 for
// each of 10,000 records); fields past the header width are read over.
TEST(ReadImportRecords, CsvCellsAreBounded) {
  const std::string bad_header = "INVALID_IMPORT_FORMAT: The CSV header is invalid.";
  const std::string bad_row = "INVALID_IMPORT_FORMAT: A CSV row is invalid.";
  EXPECT_EQ(outcome("t.csv", std::string(10'485'760, ',')), bad_header);
  EXPECT_EQ(outcome("t.csv", std::string(999'999, ',') + "\nx\n"), R"(csv [{"id":null,"fields":{"":"x"}}])");
  EXPECT_EQ(outcome("t.csv", std::string(1'000'000, ',') + "\nx\n"), bad_header);

  // 1,000 columns (all named "a") by 1,000 rows is the most a file may pair.
  std::string wide = "a";
  for (int i = 1; i < 1'000; ++i) wide += ",a";
  std::string file = wide + "\n";
  for (int r = 0; r < 1'000; ++r) file += std::to_string(r) + std::string(999, ',') + "\n";
  auto got = read_import_records("t.csv", file);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->records.size(), 1'000u);
  EXPECT_EQ(records_json({got->records.back()}).dump(), R"([{"id":null,"fields":{"a":""}}])");
  EXPECT_EQ(outcome("t.csv", file + "x\n"), bad_row);

  // One row pairs at most 1,000 fields: a wider header refuses its first wide
  // row, whatever budget is left.
  std::string wider = wide + ",a";
  EXPECT_EQ(outcome("t.csv", wider + "\n" + std::string(1'000, ',') + "\n"), bad_row);
  EXPECT_EQ(outcome("t.csv", wider + "\nx,y\n"), R"(csv [{"id":null,"fields":{"a":"y"}}])");

  // A narrow header pairs only its own columns, however long the rows are.
  EXPECT_EQ(outcome("t.csv", "a,b\n" + std::string(5'000'000, ',') + "\n1,2\n"),
            R"(csv [{"id":null,"fields":{"a":"","b":""}},{"id":null,"fields":{"a":"1","b":"2"}}])");
}

std::string csv_rows(std::size_t n) {
  std::string s = "title\n";
  for (std::size_t i = 0; i < n; ++i) s += "t" + std::to_string(i) + "\n";
  return s;
}

TEST(ReadImportRecords, EachReaderStopsAfterTenThousandRecords) {
  const std::string limit = "RECORD_LIMIT_EXCEEDED: An import can contain at most 10,000 records.";
  auto count = [](const std::string& name, const std::string& bytes) -> std::string {
    auto got = read_import_records(name, bytes);
    if (!got) return got.error().code + ": " + got.error().message;
    return std::to_string(got->records.size());
  };
  EXPECT_EQ(count("t.csv", csv_rows(10'000)), "10000");
  EXPECT_EQ(count("t.csv", csv_rows(10'001)), limit);
  EXPECT_EQ(count("t.csv", csv_rows(10'000) + "\"open"), limit);

  std::string ics;
  for (int i = 0; i < 10'000; ++i) ics += "BEGIN:VEVENT\nEND:VEVENT\n";
  EXPECT_EQ(count("c.ics", ics), "10000");
  EXPECT_EQ(count("c.ics", ics + "BEGIN:VEVENT\nEND:VEVENT\n"), limit);

  std::string values = "[1";
  for (int i = 1; i < 10'000; ++i) values += ",{}";
  EXPECT_EQ(count("t.json", values + "]"), "9999");
  EXPECT_EQ(count("t.json", values + ",2]"), limit);  // counted before non-objects are dropped

  std::string days = "[2024-05-01]\n";
  for (int i = 0; i < 10'000; ++i) days += "\xE2\x80\xA2 x\n";
  EXPECT_EQ(count("k.txt", days), "10000");
  EXPECT_EQ(count("k.txt", days + "\xE2\x80\xA2 y\n"), limit);
}

}  // namespace
}  // namespace norlet::import_probe
