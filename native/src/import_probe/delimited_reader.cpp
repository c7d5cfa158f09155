#include <algorithm>

#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

constexpr std::size_t kDelimiterSampleBytes = 2048;

char choose_delimiter(std::string_view bytes) {
  auto sample = bytes.substr(0, std::min(bytes.size(), kDelimiterSampleBytes));
  auto tabs = std::count(sample.begin(), sample.end(), '\t');
  auto commas = std::count(sample.begin(), sample.end(), ',');
  return commas < tabs ? '\t' : ',';
}

// Reads rows one at a time: quoted fields with doubled quotes, rows ending at
// CR, LF or CRLF, empty lines skipped. A quote left open at the end is the
// only malformed input.
class CsvRows {
 public:
  CsvRows(std::string_view text, char delimiter) : s_(text), delim_(delimiter), stops_{delimiter, '\r', '\n'} {}

  enum class Step { Row, End, Invalid };

  Step next(std::vector<std::string>& row) {
    row.clear();
    while (pos_ < s_.size() && (s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
    if (pos_ >= s_.size()) return Step::End;
    while (true) {
      std::string field;
      if (s_[pos_] == '"') {
        ++pos_;
        while (true) {
          auto quote = s_.find('"', pos_);
          if (quote == std::string_view::npos) return Step::Invalid;
          field.append(s_.substr(pos_, quote - pos_));
          pos_ = quote + 1;
          if (pos_ < s_.size() && s_[pos_] == '"') {
            field.push_back('"');
            ++pos_;
          } else {
            break;
          }
        }
      }
      auto end = std::min(s_.find_first_of(stops_, pos_), s_.size());
      field.append(s_.substr(pos_, end - pos_));
      pos_ = end;
      row.push_back(std::move(field));
      if (pos_ >= s_.size()) return Step::Row;
      char c = s_[pos_++];
      if (c == delim_) {
        if (pos_ >= s_.size()) {
          row.emplace_back();
          return Step::Row;
        }
        continue;
      }
      if (c == '\r' && pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
      return Step::Row;
    }
  }

 private:
  std::string_view s_;
  char delim_;
  std::string stops_;  // where an unquoted field ends
  std::size_t pos_ = 0;
};

}  // namespace

RecordsOrError read_delimited_records(std::string_view bytes) {
  auto text = decode_import_text(bytes);
  if (!text) return std::unexpected(text.error());
  CsvRows rows(*text, choose_delimiter(bytes));
  std::vector<std::string> header, row;
  auto step = rows.next(header);
  if (step == CsvRows::Step::Invalid) return std::unexpected(error("INVALID_IMPORT_FORMAT", "The CSV header is invalid."));
  std::vector<ImportSourceRecord> records;
  if (step == CsvRows::Step::End) return records;
  while (true) {
    step = rows.next(row);
    if (step == CsvRows::Step::End) break;
    if (step == CsvRows::Step::Invalid) {
      if (records.size() >= kMaxRecords) return std::unexpected(record_limit());
      return std::unexpected(error("INVALID_IMPORT_FORMAT", "A CSV row is invalid."));
    }
    if (records.size() >= kMaxRecords) return std::unexpected(record_limit());
    ImportSourceRecord record;
    auto n = std::min(header.size(), row.size());
    for (std::size_t i = 0; i < n; ++i) record.fields[header[i]] = Json(std::move(row[i]));
    record.source_record_id = record_id(record.fields);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace norlet::import_probe
