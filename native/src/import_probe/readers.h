#pragma once
// The record readers of each import format.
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

RecordsOrError read_delimited_records(std::string_view bytes);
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
