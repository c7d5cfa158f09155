#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "core/try.h"
#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

constexpr std::size_t kDelimiterSampleBytes = 2048;

// Header names, and fields paired with them over all rows, that one file may
// hold: 10,000 records of 100 fields. Real exports have tens of columns; a
// cell costs one byte of input (a comma) but over a hundred in a record, so
// without a bound 10 MiB of commas took gigabytes.
constexpr std::size_t kMaxCells = 1'000'000;

char choose_delimiter(std::string_view bytes) {
  auto sample = bytes.substr(0, std::min(bytes.size(), kDelimiterSampleBytes));
  auto tabs = std::count(sample.begin(), sample.end(), '\t');
  auto commas = std::count(sample.begin(), sample.end(), ',');
  return commas < tabs ? '\t' : ',';
}

// A row's fields as views into the text. A field that is not one piece of the
// text (a doubled quote, or text after the closing quote) is joined in `spill`;
// a deque, so views of earlier fields stay valid as it grows.
struct CsvRow {
  std::vector<std::string_view> fields;  // at most the `keep` first fields
  std::size_t count = 0;                 // all fields of the row
  std::deque<std::string> spill;
};

// Reads rows one at a time: quoted fields with doubled quotes, rows ending at
// CR, LF or CRLF, empty lines skipped. A quote left open at the end is the
// only malformed input.
class CsvRows {
 public:
  CsvRows(std::string_view text, char delimiter) : s_(text), delim_(delimiter) {
    stops_[static_cast<unsigned char>(delimiter)] = stops_['\r'] = stops_['\n'] = true;
  }

  enum class Step { Row, End, Invalid };

  std::size_t position() const { return pos_; }
  std::size_t size() const { return s_.size(); }

  // Fields past the first `keep` are read over but not kept: nothing can pair
  // with them.
  Step next(CsvRow& row, std::size_t keep) {
    row.fields.clear();
    row.spill.clear();
    row.count = 0;
    while (pos_ < s_.size() && (s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
    if (pos_ >= s_.size()) return Step::End;
    while (true) {
      Field field(row, row.count < keep);
      if (s_[pos_] == '"') {
        ++pos_;
        while (true) {
          auto quote = s_.find('"', pos_);
          if (quote == std::string_view::npos) return Step::Invalid;
          field.add(s_.substr(pos_, quote - pos_));
          pos_ = quote + 1;
          if (pos_ < s_.size() && s_[pos_] == '"') {
            field.add(s_.substr(quote, 1));
            ++pos_;
          } else {
            break;
          }
        }
      }
      auto end = unquoted_end(pos_);
      field.add(s_.substr(pos_, end - pos_));
      pos_ = end;
      field.finish();
      if (pos_ >= s_.size()) return Step::Row;
      char c = s_[pos_++];
      if (c == delim_) {
        if (pos_ >= s_.size()) {
          Field(row, row.count < keep).finish();
          return Step::Row;
        }
        continue;
      }
      if (c == '\r' && pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
      return Step::Row;
    }
  }

 private:
  // Gathers one field's pieces; copies only when there is more than one.
  class Field {
   public:
    Field(CsvRow& row, bool kept) : row_(row), kept_(kept) {}
    void add(std::string_view piece) {
      if (!kept_) return;
      if (!started_) {
        view_ = piece;
        started_ = true;
      } else if (!piece.empty()) {
        if (!joined_) joined_ = &row_.spill.emplace_back(view_);
        joined_->append(piece);
      }
    }
    void finish() {
      ++row_.count;
      if (kept_) row_.fields.push_back(joined_ ? std::string_view(*joined_) : view_);
    }

   private:
    CsvRow& row_;
    bool kept_;
    bool started_ = false;
    std::string_view view_;
    std::string* joined_ = nullptr;
  };

  // Where the unquoted text from `from` ends: a table lookup per byte, where
  // a search for any of three characters compared each byte three times.
  std::size_t unquoted_end(std::size_t from) const {
    const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
    std::size_t i = from, n = s_.size();
    while (i < n && !stops_[p[i]]) ++i;
    return i;
  }

  std::string_view s_;
  char delim_;
  std::array<bool, 256> stops_{};  // where an unquoted field ends
  std::size_t pos_ = 0;
};

}  // namespace

RecordsOrError read_delimited_records(std::string_view bytes) {
  auto text = decode_import_text(bytes);
  NORLET_TRY(text);
  CsvRows rows(text->view(), choose_delimiter(bytes));
  CsvRow header, row;
  auto step = rows.next(header, kMaxCells + 1);
  if (step == CsvRows::Step::Invalid || header.count > kMaxCells)
    return std::unexpected(error("INVALID_IMPORT_FORMAT", "The CSV header is invalid."));
  std::vector<ImportSourceRecord> records;
  if (step == CsvRows::Step::End) return records;
  std::size_t cells = 0;
  std::size_t header_end = rows.position();
  while (true) {
    // One field past the cap is enough to refuse the row.
    step = rows.next(row, std::min(header.fields.size(), kMaxRecordFields + 1));
    if (step == CsvRows::Step::End) break;
    if (step == CsvRows::Step::Invalid) {
      if (records.size() >= kMaxRecords) return std::unexpected(record_limit());
      return std::unexpected(error("INVALID_IMPORT_FORMAT", "A CSV row is invalid."));
    }
    if (records.size() >= kMaxRecords) return std::unexpected(record_limit());
    if (records.empty()) {
      // Rows like the first over the rest of the file, so the list is not
      // grown (and moved) a dozen times.
      auto row_bytes = std::max<std::size_t>(rows.position() - header_end, 1);
      records.reserve(std::min(kMaxRecords, (rows.size() - header_end) / row_bytes + 1));
    }
    cells += row.fields.size();  // already cut to the header's width
    if (cells > kMaxCells || row.fields.size() > kMaxRecordFields)
      return std::unexpected(error("INVALID_IMPORT_FORMAT", "A CSV row is invalid."));
    ImportSourceRecord record;
    for (std::size_t i = 0; i < row.fields.size(); ++i)
      record.fields.insert_or_assign(std::string(header.fields[i]), Json(std::string(row.fields[i])));
    record.source_record_id = record_id(record.fields);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace norlet::import_probe
