/*
 * Reads a plain-text day list, in which a bracketed date heads the bulleted tasks below it. The
 * reader carries the last date seen from line to line and gives it to each task record it makes;
 * lines that are neither header nor bullet are passed over. Two of the tests on whole texts look
 * for these same line shapes.
 */
#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

constexpr std::string_view kBullet = "\u2022";
constexpr std::string_view kDoneMarks[] = {"(已完成)", "（已完成）"};
constexpr std::size_t kDayHeaderBytes = 12;

bool is_day_header(std::string_view t) {
  return t.size() == kDayHeaderBytes && t.front() == '[' && t.back() == ']';
}

}  // namespace

bool strip_done_mark(std::string& title) {
  for (auto mark : kDoneMarks) {
    // The mark's size is in bytes, as is the title's, so its multi-byte characters come off whole;
    // one mark at most is removed.
    if (title.ends_with(mark)) {
      title.resize(title.size() - mark.size());
      title = std::string(trim(title));
      return true;
    }
  }
  return false;
}

bool has_day_header_line(std::string_view text) {
  for (auto line : split_lines(text))
    if (is_day_header(trim(line))) return true;
  return false;
}

bool has_bullet_line(std::string_view text) {
  for (auto line : split_lines(text)) {
    if (trim(line).starts_with(kBullet)) return true;
  }
  return false;
}

bool contains_tab(std::string_view text) { return text.find('\t') != std::string_view::npos; }

ImportSourceRecord day_list_record(std::string title, std::optional<std::string> date) {
  bool done = strip_done_mark(title);
  ImportSourceRecord record;
  record.fields["korvia_calendar"] = true;
  record.fields["待办内容"] = std::move(title);
  record.fields["状态"] = done ? kStatusDone : kStatusOpen;
  if (date) record.fields["计划日期"] = std::move(*date);
  return record;
}

RecordsOrError read_korvia_text_records(std::string_view text) {
  std::optional<std::string> date;
  std::vector<ImportSourceRecord> records;
  for (auto raw : split_lines(text)) {
    auto line = trim(raw);
    if (line.empty()) continue;
    if (is_day_header(line)) {
      // In `[2024-05-01]` the dashes sit at 5 and 8 and the date fills bytes 1 to 10. A 12-byte
      // header without them is skipped, and the earlier date stays in force.
      if (line[5] == '-' && line[8] == '-') date = std::string(line.substr(1, 10));
      continue;
    }
    if (!line.starts_with(kBullet)) continue;
    std::string title(trim(line.substr(kBullet.size())));
    if (title.empty()) continue;
    if (records.size() >= kMaxRecords) return std::unexpected(record_limit());
    records.push_back(day_list_record(std::move(title), date));
  }
  return records;
}

}  // namespace norlet::import_probe
