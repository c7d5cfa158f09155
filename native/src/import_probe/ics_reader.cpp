/*
 * Gathers events from iCalendar text in a single pass over its lines. A BEGIN line opens an empty
 * event, the lines after it fill in the wanted properties, and the END line moves it to the
 * answer; an event left open at the end of the text is dropped.
 */
#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

constexpr std::string_view kEventProperties[] = {"uid", "summary", "description", "dtstart", "dtend"};

}  // namespace

RecordsOrError read_ics_records(std::string_view text) {
  std::vector<ImportSourceRecord> records;
  std::optional<RecordFields> event;
  for (auto line : split_lines(text)) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "BEGIN:VEVENT") {
      event.emplace();
      continue;
    }
    if (!event) continue;
    if (line == "END:VEVENT") {
      if (records.size() >= kMaxRecords) return std::unexpected(record_limit());
      ImportSourceRecord record;
      record.source_record_id = first_field_text(*event, {"uid"});
      record.fields = std::move(*event);
      event.reset();
      records.push_back(std::move(record));
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto head = line.substr(0, colon);
    // Parameters after `;` are cut off, so `DTSTART;VALUE=DATE:20240501` is stored under `dtstart`
    // as `20240501`.
    auto name = ascii_lower(head.substr(0, head.find(';')));
    for (auto wanted : kEventProperties) {
      if (name == wanted) {
        (*event)[name] = Json(std::string(line.substr(colon + 1)));
        break;
      }
    }
  }
  return records;
}

}  // namespace norlet::import_probe
