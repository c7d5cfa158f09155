/*
 * Reads a SpreadsheetML workbook into rows of cell text, then turns those rows into records. The
 * first row decides the layout: column titles make each later row one record, otherwise each row
 * is a date followed by that day's items. Rows of all worksheets run together into one list, so
 * that first row speaks for the whole workbook.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>

#include "core/try.h"
#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"
#include "import_probe/xml_pull.h"

namespace norlet::import_probe {
namespace {

using Kind = XmlEvent::Kind;
using Row = std::vector<std::string>;

// One of these in any cell marks the first row as a header. The match is exact after trimming, so
// "Date" doesn't count.
constexpr std::string_view kHeaderTitles[] = {"date", "title", "标题", "待办内容", "计划日期"};

CommandError invalid(const char* message) { return error("INVALID_IMPORT_FORMAT", message); }

// Gives the text for a reference name without its '&' and ';'. Besides the five predefined XML
// names it takes decimal and hexadecimal forms: "#65" and "#x41" both give "A".
std::expected<std::string, CommandError> resolve_reference(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (!name.starts_with('#'))
    return std::unexpected(invalid("The SpreadsheetML cell contains an unknown entity."));
  auto digits = name.substr(1);
  int base = 10;
  if (digits.starts_with('x')) {
    digits.remove_prefix(1);
    base = 16;
  }
  auto bad = std::unexpected(invalid("The SpreadsheetML cell reference is invalid."));
  if (digits.empty()) return bad;
  for (char c : digits) {
    bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
    if (!ok) return bad;
  }
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return bad;
  // Zero is not a legal XML character, and surrogates and values above 0x10FFFF are not Unicode
  // scalar values, so none of them may reach append_utf8.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return bad;
  std::string out;
  append_utf8(out, value);
  return out;
}

// `row` and `cell` are engaged only while their element is open, and `in_data` limits collected
// text to Data elements, which keeps the indentation between tags out of the cells. Text may
// arrive in several pieces, with references between them, so pieces are appended.
std::expected<std::vector<Row>, CommandError> read_sheet(std::string_view text) {
  std::vector<Row> sheet;
  std::optional<Row> row;
  std::optional<std::string> cell;
  bool in_data = false;
  XmlPull reader(text);
  while (true) {
    auto ev = reader.next();
    switch (ev.kind) {
      case Kind::Eof: return sheet;
      case Kind::Invalid: return std::unexpected(invalid("The SpreadsheetML document is invalid."));
      case Kind::Start:
        if (ev.name == "Row") row.emplace();
        else if (ev.name == "Cell") cell.emplace();
        else if (ev.name == "Data") in_data = true;
        break;
      case Kind::End:
        if (ev.name == "Data") {
          in_data = false;
        } else if (ev.name == "Cell") {
          // A cell closed outside a row has nowhere to go and is dropped.
          if (row && cell) row->push_back(std::move(*cell));
          cell.reset();
        } else if (ev.name == "Row") {
          if (row) sheet.push_back(std::move(*row));
          row.reset();
        }
        break;
      case Kind::Text:
        if (in_data && cell) cell->append(ev.text);
        break;
      case Kind::Reference:
        if (in_data) {
          // Resolved only inside Data, so an unknown entity elsewhere in the document doesn't fail
          // the import.
          auto resolved = resolve_reference(ev.name);
          NORLET_TRY(resolved);
          if (cell) cell->append(*resolved);
        }
        break;
      case Kind::Empty:
      case Kind::Other: break;
    }
  }
}

bool is_header_row(const Row& row) {
  for (const auto& cell : row) {
    auto t = trim(cell);
    for (auto title : kHeaderTitles)
      if (t == title) return true;
  }
  return false;
}

// Header layout: the first row names the columns.
std::vector<ImportSourceRecord> spreadsheet_row_records(const Row& titles, std::span<Row> rows) {
  std::vector<ImportSourceRecord> records;
  // Stops one past the limit: 20,000 rows give 10,001 records, enough to show that the limit was
  // passed without building the rest.
  for (auto& row : rows.first(std::min(rows.size(), kMaxRecords + 1))) {
    ImportSourceRecord record;
    // Cells beyond the last title are dropped, and a short row lacks the later fields. When a
    // title repeats, the later cell overwrites the earlier one.
    auto n = std::min(titles.size(), row.size());
    for (std::size_t i = 0; i < n; ++i) record.fields[titles[i]] = Json(std::move(row[i]));
    // The id is looked up among the fields, so they must be filled first.
    record.source_record_id = record_id(record.fields);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

RecordsOrError read_spreadsheetml_records(std::string_view text) {
  auto sheet = read_sheet(text);
  NORLET_TRY(sheet);
  auto& rows = *sheet;
  if (rows.empty()) return std::vector<ImportSourceRecord>{};
  if (is_header_row(rows.front())) {
    Row titles;
    for (const auto& cell : rows.front()) titles.emplace_back(trim(cell));
    return spreadsheet_row_records(titles, std::span<Row>(rows).subspan(1));
  }
  // Day layout: a date, then that day's items, one per line of each cell.
  std::vector<ImportSourceRecord> records;
  // A row holding a date, a cell with two lines and a cell with one line gives three records under
  // that date. A row with a blank first cell is skipped together with its items.
  for (const auto& row : rows) {
    if (row.empty()) continue;
    std::string date(trim(row.front()));
    if (date.empty()) continue;
    for (std::size_t c = 1; c < row.size(); ++c) {
      for (auto line : split_lines(row[c])) {
        std::string title(trim(line));
        if (title.empty()) continue;
        // Checked after blank lines are skipped, so only real items count: the 10,000th is kept
        // and the next one fails the import.
        if (records.size() >= kMaxRecords) return std::unexpected(record_limit());
        records.push_back(day_list_record(std::move(title), date));
      }
    }
  }
  return records;
}

}  // namespace norlet::import_probe
