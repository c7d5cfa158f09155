#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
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
// text (a doubled quote, or text after the closing quote) is joined in the
// table's spill, whose entries stay where they are for the table's life.
struct CsvRow {
  explicit CsvRow(std::deque<std::string>& spill_to) : spill(spill_to) {}
  std::vector<std::string_view> fields;  // at most the `keep` first fields
  std::size_t count = 0;                 // all fields of the row
  std::deque<std::string>& spill;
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

  // Where the unquoted text from `from` ends: sixteen bytes at a time while
  // none of them ends it (most of an export's bytes are long free text), then
  // a table lookup per byte.
  std::size_t unquoted_end(std::size_t from) const {
    const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
    std::size_t i = from, n = s_.size();
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const Bytes delim = Bytes{} + static_cast<unsigned char>(delim_), cr = Bytes{} + '\r', lf = Bytes{} + '\n';
    for (; i + sizeof(Bytes) <= n; i += sizeof(Bytes)) {
      Bytes x;
      std::memcpy(&x, p + i, sizeof x);
      auto hits = (x == delim) | (x == cr) | (x == lf);
      std::uint64_t halves[2];
      std::memcpy(halves, &hits, sizeof halves);
      if (halves[0] | halves[1]) break;
    }
    while (i < n && !stops_[p[i]]) ++i;
    return i;
  }

  std::string_view s_;
  char delim_;
  std::array<bool, 256> stops_{};  // where an unquoted field ends
  std::size_t pos_ = 0;
};

}  // namespace

std::expected<DelimitedTable, CommandError> read_delimited_table(std::string_view bytes) {
  DelimitedTable table;
  auto text = decode_import_text(bytes);
  NORLET_TRY(text);
  if (auto owned = text->take_converted()) {
    // Held on the heap: the views below must not move with the table.
    table.converted = std::make_unique<std::string>(std::move(*owned));
    table.text = *table.converted;
  } else {
    table.text = text->view();
  }
  CsvRows rows(table.text, choose_delimiter(bytes));
  CsvRow header(table.spill), row(table.spill);
  auto step = rows.next(header, kMaxCells + 1);
  if (step == CsvRows::Step::Invalid || header.count > kMaxCells)
    return std::unexpected(error("INVALID_IMPORT_FORMAT", "The CSV header is invalid."));
  if (step == CsvRows::Step::End) return table;
  table.header = std::move(header.fields);
  std::size_t header_end = rows.position();
  while (true) {
    // One field past the cap is enough to refuse the row.
    step = rows.next(row, std::min(table.header.size(), kMaxRecordFields + 1));
    if (step == CsvRows::Step::End) break;
    if (step == CsvRows::Step::Invalid) {
      if (table.rows() >= kMaxRecords) return std::unexpected(record_limit());
      return std::unexpected(error("INVALID_IMPORT_FORMAT", "A CSV row is invalid."));
    }
    if (table.rows() >= kMaxRecords) return std::unexpected(record_limit());
    // Already cut to the header's width.
    if (table.cells.size() + row.fields.size() > kMaxCells || row.fields.size() > kMaxRecordFields)
      return std::unexpected(error("INVALID_IMPORT_FORMAT", "A CSV row is invalid."));
    if (table.row_ends.empty()) {
      // Rows like the first over the rest of the file, so the lists are not
      // grown (and moved) a dozen times.
      auto row_bytes = std::max<std::size_t>(rows.position() - header_end, 1);
      auto expected_rows = std::min(kMaxRecords, (rows.size() - header_end) / row_bytes + 1);
      table.row_ends.reserve(expected_rows);
      table.cells.reserve(std::min(kMaxCells, expected_rows * std::max<std::size_t>(row.fields.size(), 1)));
    }
    table.cells.insert(table.cells.end(), row.fields.begin(), row.fields.end());
    table.row_ends.push_back(table.cells.size());
  }
  return table;
}

ImportSourceRecord table_record(const DelimitedTable& table, std::size_t r) {
  auto row = table.row(r);
  ImportSourceRecord record;
  for (std::size_t i = 0; i < row.size(); ++i)
    record.fields.insert_or_assign(std::string(table.header[i]), Json(std::string(row[i])));
  record.source_record_id = record_id(record.fields);
  return record;
}

RecordsOrError read_delimited_records(std::string_view bytes) {
  auto table = read_delimited_table(bytes);
  NORLET_TRY(table);
  std::vector<ImportSourceRecord> records;
  records.reserve(table->rows());
  for (std::size_t r = 0; r < table->rows(); ++r) records.push_back(table_record(*table, r));
  return records;
}

}  // namespace norlet::import_probe
