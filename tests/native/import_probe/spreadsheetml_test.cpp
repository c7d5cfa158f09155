/*
 * Checks the SpreadsheetML reader on small documents built from strings. The helpers workbook and
 * cells build the XML, outcome turns a result or an error into one line of text, and a table
 * compares that line with the expected one. A second test calls the record reader directly to
 * check how each of the two layouts, header and day, behaves around 10,000 records.
 */
#include <gtest/gtest.h>

#include "import_probe/readers.h"

namespace norlet::import_probe {
namespace {

// The rows go in as raw markup, so a case can pass broken or unclosed XML and still have a valid
// start.
std::string workbook(const std::string& rows) {
  return "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n<Worksheet ss:Name=\"S\"><Table>" +
         rows + "</Table></Worksheet></Workbook>\n";
}

// The texts are not escaped, which lets cases place references such as &amp; or &#x41; in a cell.
std::string cells(std::initializer_list<std::string> texts) {
  std::string row = "<Row>";
  for (const auto& t : texts) row += "<Cell><Data ss:Type=\"String\">" + t + "</Data></Cell>";
  return row + "</Row>";
}

// Gives "code: message" on failure, or the format name and a JSON list on success. Fields appear
// in the order r.fields yields them, not in column order: the first case expects Due before title
// although title is the first column. A change to that container's order would break the expected
// strings.
std::string outcome(const std::string& xml) {
  auto got = read_import_records("export.xls", xml);
  if (!got) return got.error().code + ": " + got.error().message;
  Json out = Json::array();
  for (const auto& r : got->records) {
    Json fields = Json::object();
    for (const auto& [k, v] : r.fields) fields[k] = v;
    out.push_back({{"id", r.source_record_id ? Json(*r.source_record_id) : Json(nullptr)}, {"fields", fields}});
  }
  return got->format + " " + out.dump();
}

// In the first case the titles are title, Due and id. The row a, empty self-closing cell, c puts c
// under Due, because the self-closing cell takes no column. The next row keeps " x " with its
// spaces and drops "extra", which has no title. Of <Row></Row> and <Row/>, just one yields a
// record, with no fields. In the day layout one cell gives a record per non-blank line, so
// "Standup" and "Review" become two, and the bracketed suffix on Review moves into its status.
TEST(SpreadsheetML, ReadsRowsAndCells) {
  // Numeric references must be decimal digits, or hex after a lowercase x, and name a real
  // character: 0, the surrogate D800, 110000 hex and 2^32 are all refused. Wrongly nested tags, a
  // bare & and an open comment make the document invalid, yet input that merely ends early is
  // accepted: a finished row counts and an unfinished one is dropped. The last case keeps "d" as
  // its date, so the day layout does not insist on a valid one.
  const std::pair<std::string, std::string> cases[] = {
      // Header layout: trimmed titles, untrimmed values, self-closing cells not counted.
      {workbook(cells({" title ", "Due", "id"}) + "<Row><Cell><Data>a</Data></Cell><Cell/><Cell><Data>c</Data></Cell></Row>" +
                cells({" x ", "2024-05-01", "7", "extra"}) + "<Row></Row><Row/>"),
       R"(spreadsheetml [{"id":null,"fields":{"Due":"c","title":"a"}},)"
       R"({"id":"7","fields":{"Due":"2024-05-01","id":"7","title":" x "}},{"id":null,"fields":{}}])"},
      // References; text outside Data and CDATA are not cell text.
      {workbook(cells({"title"}) + cells({"Tom &amp; Jerry &#x41;&#66;&lt;&gt;&quot;&apos;"}) +
                "<Row><Cell>skip<Data>in</Data>skip</Cell></Row><Row><Cell><Data><![CDATA[lost]]></Data></Cell></Row>"),
       R"(spreadsheetml [{"id":null,"fields":{"title":"Tom & Jerry AB<>\"'"}},{"id":null,"fields":{"title":"in"}},)"
       R"({"id":null,"fields":{"title":""}}])"},
      // Prefixed names are the same elements; rows of every sheet count.
      {"<Workbook><ss:Worksheet><ss:Table><ss:Row><ss:Cell><ss:Data>标题</ss:Data></ss:Cell></ss:Row>"
       "<ss:Row><ss:Cell><ss:Data>one</ss:Data></ss:Cell></ss:Row></ss:Table></ss:Worksheet>"
       "<Worksheet><Table>" + cells({"two"}) + "</Table></Worksheet></Workbook>",
       R"(spreadsheetml [{"id":null,"fields":{"标题":"one"}},{"id":null,"fields":{"标题":"two"}}])"},
      // Day layout: a date, then items one per line.
      {workbook(cells({" 2024-05-01 ", "Standup\r\nReview\xEF\xBC\x88\xE5\xB7\xB2\xE5\xAE\x8C\xE6\x88\x90\xEF\xBC\x89\n\n", "Gym"}) +
                cells({"", "ignored"}) + "<Row/>" + cells({"2024-05-02"})),
       R"(spreadsheetml [{"id":null,"fields":{"korvia_calendar":true,"待办内容":"Standup","状态":"未完成","计划日期":"2024-05-01"}},)"
       R"({"id":null,"fields":{"korvia_calendar":true,"待办内容":"Review","状态":"已完成","计划日期":"2024-05-01"}},)"
       R"({"id":null,"fields":{"korvia_calendar":true,"待办内容":"Gym","状态":"未完成","计划日期":"2024-05-01"}}])"},
      {workbook(""), "spreadsheetml []"},
      // A document type is skipped; what it declares stays unknown.
      {"<!DOCTYPE Workbook [<!ENTITY e \"<Row>\"> <!ENTITY big \"&e;&e;\">]>" +
           workbook(cells({"title"}) + cells({"&e;"})),
       "INVALID_IMPORT_FORMAT: The SpreadsheetML cell contains an unknown entity."},
      {"<!DOCTYPE x SYSTEM \"file:///etc/passwd\">" + workbook(cells({"title"}) + cells({"a"})),
       R"(spreadsheetml [{"id":null,"fields":{"title":"a"}}])"},
      {workbook(cells({"title"}) + cells({"&nbsp;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell contains an unknown entity."},
      {workbook("<Row><Cell>&nbsp;</Cell></Row>"), "spreadsheetml []"},  // outside Data: not resolved
      {workbook(cells({"&#X41;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell reference is invalid."},
      {workbook(cells({"&#0;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell reference is invalid."},
      {workbook(cells({"&#xD800;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell reference is invalid."},
      {workbook(cells({"&#x110000;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell reference is invalid."},
      {workbook(cells({"&#4294967296;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell reference is invalid."},
      {workbook(cells({"&#+65;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell reference is invalid."},
      {workbook(cells({"&#;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell reference is invalid."},
      {workbook(cells({"&#x;"})), "INVALID_IMPORT_FORMAT: The SpreadsheetML cell reference is invalid."},
      {workbook("<Row><Cell><Data>a</Cell></Row>"), "INVALID_IMPORT_FORMAT: The SpreadsheetML document is invalid."},
      {workbook("<Row><Cell><Data>a & b</Data></Cell></Row>"), "INVALID_IMPORT_FORMAT: The SpreadsheetML document is invalid."},
      {workbook("<Row><!-- open"), "INVALID_IMPORT_FORMAT: The SpreadsheetML document is invalid."},
      {"<Workbook><Worksheet></Worksheet></Workbook></Workbook>", "INVALID_IMPORT_FORMAT: The SpreadsheetML document is invalid."},
      {"<Workbook><Worksheet><Row><Cell><Data>2024-05-01</Data></Cell><Cell><Data>unfinished", "spreadsheetml []"},
      {"<Workbook><Worksheet><Row attr=\"a>b\"><Cell><Data>d</Data></Cell><Cell><Data>x</Data></Cell></Row>",
       R"(spreadsheetml [{"id":null,"fields":{"korvia_calendar":true,"待办内容":"x","状态":"未完成","计划日期":"d"}}])"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the XML is printed to show which one
  // failed.
  for (const auto& [xml, expected] : cases) EXPECT_EQ(outcome(xml), expected) << xml;
}

TEST(SpreadsheetML, RecordLimits) {
  std::string rows = cells({"title"});
  // With the title row this makes 10,006 rows, enough to show that reading stops before the end.
  for (int i = 0; i < 10'005; ++i) rows += cells({"t"});
  // Header layout reads 10,001 rows at most and leaves the total to the scan.
  auto header = read_spreadsheetml_records(workbook(rows));
  ASSERT_TRUE(header);
  // One more than 10,000, so the result itself still shows that the limit was passed.
  EXPECT_EQ(header->size(), 10'001u);

  // The cell is left open so that both inputs below can finish the same text in their own way.
  std::string day = "<Row><Cell><Data>2024-05-01</Data></Cell><Cell><Data>";
  for (int i = 0; i < 10'000; ++i) day += "x\n";
  // The last "\n" is followed by nothing and adds no record, so 10,000 lines give exactly 10,000
  // records.
  auto ten_thousand = read_spreadsheetml_records(workbook(day + "</Data></Cell></Row>"));
  ASSERT_TRUE(ten_thousand);
  EXPECT_EQ(ten_thousand->size(), 10'000u);
  auto over = read_spreadsheetml_records(workbook(day + "y</Data></Cell></Row>"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code, "RECORD_LIMIT_EXCEEDED");
}

}  // namespace
}  // namespace norlet::import_probe
