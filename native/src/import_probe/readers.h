#pragma once
// The record readers of each import format.
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import_probe/source_record.h"

namespace norlet::import_probe {

// Picks the reader by the name's extension (and, for some, by content).
std::expected<ImportFileRecords, CommandError> read_import_records(std::string_view name, std::string_view bytes);

struct ArchiveRecords {
  std::vector<std::string> formats;  // one per entry that held import data
  std::vector<ImportSourceRecord> records;
};

// Reads every import file in a ZIP archive, in central-directory order.
std::expected<ArchiveRecords, CommandError> read_archive_records(std::string_view bytes);

// A delimited file read as views: the header's names and each row's fields
// (cut to the header's width) point into the file's text, or into `spill`
// for a field written in several pieces (a doubled quote). Views into the
// input bytes need those bytes alive as long as the table.
struct DelimitedTable {
  std::string_view text;
  std::unique_ptr<std::string> converted;  // the text, when it was not UTF-8
  std::vector<std::string_view> header;
  std::vector<std::string_view> cells;  // every row's fields, back to back
  std::vector<std::size_t> row_ends;    // where each row's fields end in `cells`
  std::deque<std::string> spill;

  std::size_t rows() const { return row_ends.size(); }
  std::span<const std::string_view> row(std::size_t r) const {
    std::size_t begin = r ? row_ends[r - 1] : 0;
    return std::span<const std::string_view>(cells).subspan(begin, row_ends[r] - begin);
  }
};

// The same limits and refusals as read_delimited_records, which builds on it.
std::expected<DelimitedTable, CommandError> read_delimited_table(std::string_view bytes);
RecordsOrError read_delimited_records(std::string_view bytes);
// Row `r` as the record read_delimited_records makes of it.
ImportSourceRecord table_record(const DelimitedTable& table, std::size_t r);
RecordsOrError read_json_records(std::string_view text);
RecordsOrError read_ics_records(std::string_view text);
RecordsOrError read_korvia_text_records(std::string_view text);
RecordsOrError read_spreadsheetml_records(std::string_view text);

bool has_day_header_line(std::string_view text);
bool has_bullet_line(std::string_view text);
bool contains_tab(std::string_view text);

// Removes a trailing completion mark; true when one was there.
bool strip_done_mark(std::string& title);

// One item of a day list, as both day-list layouts (the text export and the
// day sheet) give it: its title with any completion mark, under its date.
ImportSourceRecord day_list_record(std::string title, std::optional<std::string> date);

inline constexpr const char* kStatusDone = "已完成";
inline constexpr const char* kStatusOpen = "未完成";

}  // namespace norlet::import_probe
