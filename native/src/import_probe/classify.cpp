/*
 * Turns raw import records into drafts (to-do, schedule, habit or anniversary) and fills an
 * ImportProbeResult with them. classify_fields holds the mapping and reads its input through a
 * small accessor, so record maps and delimited rows go through the same decisions. classify_table
 * works on views of one delimited file and gives up with false when a row lacks a title;
 * classify_records takes owned records and also reports which fields might serve as a missing
 * title. Both build drafts and counts locally before finish_result stores them, so a cancelled run
 * leaves the result as it was.
 */
#include "import_probe/classify.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <span>

#include "import_probe/field_synonyms.h"
#include "import_probe/probe_errors.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

constexpr std::size_t kMaxCandidateFields = 64;
constexpr std::size_t kMaxKeyBytes = 255;

bool contains(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (auto n : needles)
    if (text.find(n) != std::string_view::npos) return true;
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional '+', then decimal digits only.
template <class T>
std::optional<T> parse_unsigned(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!is_digit(c)) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A number too large for T ends here: "300" read as std::uint8_t is out of range and gives
  // nullopt.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

struct HourMinute {
  unsigned hour, minute;
};

// Accepts 0:00 to 23:59, and one-digit parts pass too, so "9" and "5" give 9:05. Spaces are
// refused, since parse_unsigned takes digits only.
std::optional<HourMinute> hour_minute(std::string_view h, std::string_view m) {
  auto hour = parse_unsigned<std::uint8_t>(h);
  auto minute = parse_unsigned<std::uint8_t>(m);
  if (!hour || !minute || *hour >= 24 || *minute >= 60) return std::nullopt;
  return HourMinute{*hour, *minute};
}

// Yields at least one part, even for empty text, and keeps empty parts: "9:" gives "9" and "". The
// parts are views, so the text behind s must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::string two_digits(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// The record accessors classification reads through: one over a record's
// map, one over a delimited row with its columns looked up once per file.
struct MapFields {
  const RecordFields& fields;
  std::optional<std::string> text(std::span<const std::string_view> names) const {
    return first_field_text(fields, names);
  }
};

// Builds a start from the date value v and, when v has no time of its own, the record's separate
// time field. With v "2024-05-01" and a time of "9:30-10:00" the result is "2024-05-01T09:30:00";
// without a readable time it is midnight of that day.
template <class Fields>
std::string start_time(const Fields& fields, std::string_view v) {
  // A 'T', or a space together with a colon, marks a value that has its time already. Each space
  // then turns into 'T', so "2024-05-01 09:30" becomes "2024-05-01T09:30".
  if (v.find('T') != std::string::npos || (v.find(' ') != std::string::npos && v.find(':') != std::string::npos)) {
    std::string t(v);
    for (char& c : t)
      if (c == ' ') c = 'T';
    return normalize_datetime_text(t);
  }
  if (auto time = fields.text(synonyms::kTime)) {
    std::string_view t = *time;
    // A range keeps only its beginning. Without a '-', find gives npos and substr keeps the whole
    // text.
    t = trim(t.substr(0, t.find('-')));
    auto pieces = split(t, ':');
    if (pieces.size() >= 2) {
      if (auto hm = hour_minute(pieces[0], pieces[1]))
        return normalize_date_text(v) + "T" + two_digits(hm->hour) + ":" + two_digits(hm->minute) + ":00";
    }
  }
  return normalize_datetime_text(v);
}

std::string status_text(std::string_view s) {
  auto t = trim(s);
  return ascii_iequals(t, "completed") || ascii_iequals(t, "true") || t == "已完成" ? "completed" : "pending";
}

// Period and count are written for each habit, with "daily" and 1 standing in when the field is
// absent or not accepted; a count of zero is not accepted. Icon, colour and reminder appear only
// when the record supplies them.
template <class Fields>
void habit_fields(const Fields& fields, RecordFields& payload) {
  std::string period = "daily";
  if (auto p = fields.text(synonyms::kPeriod)) {
    auto l = lower(*p);
    if (l == "weekly_n" || l == "daily" || l == "byday") period = l;
  }
  payload["habit_period_kind"] = period;
  std::uint64_t count = 1;
  if (auto c = fields.text(synonyms::kTargetCount)) {
    if (auto n = parse_unsigned<std::uint64_t>(*c); n && *n > 0) count = *n;
  }
  payload["habit_target_count"] = count;
  if (auto icon = fields.text(synonyms::kIcon)) payload["habit_icon"] = std::string(std::move(*icon));
  if (auto colour = fields.text(synonyms::kColour)) payload["habit_color"] = std::string(std::move(*colour));
  if (auto r = fields.text(synonyms::kReminder)) {
    auto pieces = split(*r, ':');
    // The reminder is stored as it was written and hour_minute serves only as a check, so "9:30"
    // is kept while "9:30:00" is left out.
    if (pieces.size() == 2 && hour_minute(pieces[0], pieces[1]))
      payload["habit_reminders"] = Json::array({std::string(*r)});
  }
}

// A value that could stand in for a title: a scalar that is not blank.
bool usable_scalar(const Json& v) {
  // 0 and false count as usable too; null, arrays and objects do not.
  if (v.is_boolean() || v.is_number()) return true;
  return v.is_string() && !trim(v.get_ref<const std::string&>()).empty();
}

bool candidate_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  std::size_t pos = 0;
  while (pos < key.size())
    if (is_control(next_scalar(key, pos))) return false;
  return true;
}

const char* structure_of(std::string_view entity) {
  if (entity == "todo") return "task";
  if (entity == "schedule") return "calendar";
  if (entity == "habit") return "habit";
  return "anniversary";
}

}  // namespace

// Brings three known shapes to ISO form and returns anything else unchanged: "20240501T093000Z"
// gives "2024-05-01T09:30:00Z", while "2024-05-01" and "20240501" both give "2024-05-01T00:00:00".
std::string normalize_datetime_text(std::string_view s) {
  auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (!is_digit(s[i])) return false;
    return true;
  };
  // The length test has to come first, because s[8] and the digit checks index without looking at
  // the size.
  if (s.size() >= 15 && s[8] == 'T' && digits(0, 8) && digits(9, 15)) {
    std::string out;
    out.append(s.substr(0, 4)).append("-").append(s.substr(4, 2)).append("-").append(s.substr(6, 2));
    out.append("T").append(s.substr(9, 2)).append(":").append(s.substr(11, 2)).append(":").append(s.substr(13, 2));
    if (s.back() == 'Z') out += 'Z';
    return out;
  }
  if (s.size() == 10 && s[4] == '-' && s[7] == '-') return std::string(s) + "T00:00:00";
  if (s.size() == 8 && digits(0, 8)) {
    return std::string(s.substr(0, 4)) + "-" + std::string(s.substr(4, 2)) + "-" + std::string(s.substr(6, 2)) +
           "T00:00:00";
  }
  return std::string(s);
}

// Collects the digits and takes the first eight as year, month and day, so "2024/05/01" and
// "2024-05-01T09:30" both give "2024-05-01". With fewer than eight digits the text itself is kept,
// cut to ten characters.
std::string normalize_date_text(std::string_view s) {
  std::string d;
  for (char c : s)
    if (is_digit(c)) d.push_back(c);
  if (d.size() >= 8) return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
  std::size_t pos = 0, chars = 0;
  while (pos < s.size() && chars < 10) {
    next_scalar(s, pos);
    ++chars;
  }
  return std::string(s.substr(0, pos));
}

namespace {

// Every payload field but the description, which the callers add.
template <class Fields>
Classified classify_fields(const Fields& f) {
  auto entity_field = f.text(synonyms::kEntity);
  std::string entity_text = entity_field ? lower(*entity_field) : std::string();
  std::string entity;
  // The order decides. Habit and anniversary words win over all else; then a start field makes a
  // schedule whatever the entity says, so type "task" with a "dtstart" is a schedule. A record
  // with only "due" matches no kStart name and stays a to-do unless its entity names an event or
  // calendar.
  if (contains(entity_text, {"habit", "习惯"})) entity = "habit";
  else if (contains(entity_text, {"anniversary", "birthday", "纪念", "生日"})) entity = "anniversary";
  else if (f.text(synonyms::kStart)) entity = "schedule";
  else if (contains(entity_text, {"event", "calendar", "日程"})) entity = "schedule";
  else entity = "todo";

  RecordFields payload;
  auto title = f.text(synonyms::kTitle);
  // The title is written even when none was found, as an empty string: classify_records counts
  // untitled records by it.
  payload["title"] = title ? std::string(*title) : std::string();
  if (entity == "todo" || entity == "schedule") {
    if (auto v = f.text(synonyms::kDateTime)) payload["start_time"] = start_time(f, *v);
    if (auto s = f.text(synonyms::kStatus)) payload["status"] = status_text(*s);
    if (entity == "schedule") {
      if (auto e = f.text(synonyms::kEnd)) payload["end_time"] = normalize_datetime_text(*e);
    }
  } else if (entity == "anniversary") {
    if (auto d = f.text(synonyms::kTargetDate)) payload["target_date"] = normalize_date_text(*d);
    payload["recurrence"] = "yearly";
  } else {
    habit_fields(f, payload);
  }
  return {std::move(entity), std::move(payload)};
}

// Classifies a record the probe owns: a text description is moved into the
// draft rather than copied (it is most of a to-do export's bytes). Returns
// the field it was moved from, or end().
RecordFields::iterator classify_taking_description(RecordFields& f, Classified& out) {
  out = classify_fields(MapFields{f});
  auto found = first_text_field(f, synonyms::kDescription);
  if (found == f.end()) return f.end();
  // Erasing an empty range removes nothing and gives back a non-const iterator to the same place.
  auto it = f.erase(found, found);  // the same field, writable
  if (it->second.is_string()) {
    out.payload["description"] = std::move(it->second);
    return it;
  }
  // A value that is not a string goes into the draft as text while the record keeps the original,
  // so the caller has nothing to put back.
  out.payload["description"] = *first_field_text(f, synonyms::kDescription);
  return f.end();
}

// A delimited file's columns for each list of names classification asks
// for, looked up once per file instead of once per row, with the answers
// first_text_field gives over the record a row makes: keys in byte order, a
// repeated header name holding its last column the row reaches.
class ColumnPlan {
 public:
  explicit ColumnPlan(std::span<const std::string_view> header) {
    // Columns are added in rising order, which the binary search in RowFields::text needs.
    for (std::size_t i = 0; i < header.size(); ++i) keys_[header[i]].push_back(i);
  }

  // Per name of the list, the columns of each key that matches it.
  using Resolved = std::vector<std::vector<const std::vector<std::size_t>*>>;
  // The cache is keyed by the address of the list, so names must be an array that lives as long as
  // the plan, such as the synonym lists. The returned reference holds until a call with a new
  // list, which may move the cache's entries. A const call can write here, so threads must not
  // share a plan without a lock.
  const Resolved& resolve(std::span<const std::string_view> names) const {
    for (const auto& [list, resolved] : cache_)
      if (list == names.data()) return resolved;
    Resolved resolved;
    for (auto name : names) {
      auto& keys = resolved.emplace_back();
      for (const auto& [key, columns] : keys_)
        if (ascii_iequals(key, name)) keys.push_back(&columns);
    }
    return cache_.emplace_back(names.data(), std::move(resolved)).second;
  }

 private:
  std::map<std::string_view, std::vector<std::size_t>> keys_;
  mutable std::vector<std::pair<const std::string_view*, Resolved>> cache_;
};

struct RowFields {
  const ColumnPlan& plan;
  std::span<const std::string_view> row;  // cut to the header's width
  std::optional<std::string_view> text(std::span<const std::string_view> names) const {
    for (const auto& keys : plan.resolve(names)) {
      for (const auto* columns : keys) {
        // The key's last column within the row; a row too short has no such key.
        auto past = std::lower_bound(columns->begin(), columns->end(), row.size());
        // With "title" in columns 2 and 5, a row of four fields uses column 2, and a row of two
        // fields has no such key.
        if (past == columns->begin()) continue;
        auto value = row[*(past - 1)];
        if (!trim(value).empty()) return value;
        break;  // the first matching key decides for this name
      }
    }
    return std::nullopt;
  }
};

constexpr std::string_view kIdKeys[] = {"id", "task_id", "uid"};

using EntityCounts = std::vector<std::pair<std::string, std::uint64_t>>;

// Counts kept in the order the kinds first appear.
void count_entity(EntityCounts& counts, const std::string& entity) {
  auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == entity; });
  if (it == counts.end()) counts.emplace_back(entity, 1);
  else ++it->second;
}

// The size and the single kind are read before the moves empty their sources. Without records,
// counts is empty and the structure is "mixed".
void finish_result(ImportProbeResult& result, std::vector<ImportDraftRecord> drafts, EntityCounts counts) {
  result.total_records = drafts.size();
  result.structure_kind = counts.size() == 1 ? structure_of(counts.front().first) : "mixed";
  result.entity_counts = std::move(counts);
  result.drafts = std::move(drafts);
  result.unresolved_required_fields.clear();
  result.local_records.reset();
}

}  // namespace

std::expected<bool, CommandError> classify_table(const DelimitedTable& table, const CancelPoint& cancel,
                                                 ImportProbeResult& result) {
  ColumnPlan plan(table.header);
  // All titles are checked before anything is built, which is how a false return leaves the result
  // untouched.
  for (std::size_t r = 0; r < table.rows(); ++r)
    if (!RowFields{plan, table.row(r)}.text(synonyms::kTitle)) return false;
  std::vector<ImportDraftRecord> drafts;
  drafts.reserve(table.rows());
  std::vector<std::pair<std::string, std::uint64_t>> counts;
  for (std::size_t r = 0; r < table.rows(); ++r) {
    if (cancel.cancelled(Checkpoint::Record)) return std::unexpected(cancelled());
    RowFields fields{plan, table.row(r)};
    auto [entity, payload] = classify_fields(fields);
    count_entity(counts, entity);
    std::optional<std::string> id;
    if (auto v = fields.text(kIdKeys)) id.emplace(*v);
    // The description, most of an export's bytes, stays a view into the file.
    drafts.push_back({r + 1, std::move(id), std::move(entity), std::move(payload), fields.text(synonyms::kDescription)});
  }
  finish_result(result, std::move(drafts), std::move(counts));
  return true;
}

// Leaves the record intact by copying, unlike classify_taking_description, and writes the
// description as text whatever its type.
Classified classify_import_record(const ImportSourceRecord& record) {
  auto out = classify_fields(MapFields{record.fields});
  if (auto d = first_field_text(record.fields, synonyms::kDescription)) out.payload["description"] = std::move(*d);
  return out;
}

std::expected<void, CommandError> classify_records(std::vector<ImportSourceRecord> records, const CancelPoint& cancel,
                                                   ImportProbeResult& result) {
  std::vector<ImportDraftRecord> drafts;
  drafts.reserve(records.size());
  // These iterators point into the maps inside records, so neither the vector nor its maps may be
  // replaced or resized before the descriptions are put back.
  std::vector<RecordFields::iterator> taken;  // per record, where its description was moved from
  taken.reserve(records.size());
  std::vector<std::pair<std::string, std::uint64_t>> counts;
  std::uint64_t untitled = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (cancel.cancelled(Checkpoint::Record)) return std::unexpected(cancelled());
    Classified classified;
    taken.push_back(classify_taking_description(records[i].fields, classified));
    auto& [entity, payload] = classified;
    count_entity(counts, entity);
    if (payload["title"].get_ref<const std::string&>().empty()) ++untitled;
    drafts.push_back({i + 1, records[i].source_record_id, std::move(entity), std::move(payload), std::nullopt});
  }
  finish_result(result, std::move(drafts), std::move(counts));
  // With all titles found, the moved-out descriptions are not needed again and the records are
  // simply dropped.
  if (untitled == 0) return {};

  // The candidates below read the records as they were read from the file.
  for (std::size_t i = 0; i < records.size(); ++i)
    if (taken[i] != records[i].fields.end()) taken[i]->second = result.drafts[i].payload.at("description");

  std::set<std::string> candidates;
  for (const auto& record : records) {
    for (const auto& [key, value] : record.fields) {
      if (candidates.size() >= kMaxCandidateFields) break;
      if (candidate_key(key) && usable_scalar(value)) candidates.insert(key);
    }
    if (candidates.size() >= kMaxCandidateFields) break;
  }
  ImportUnresolvedField field;
  field.source_field = "title";
  field.value_types = {"string"};
  // Counts the records that do have a title: 10 records with 3 untitled give 7.
  field.non_empty_count = result.total_records - untitled;
  field.distinct_count = 0;
  field.deterministic_confidence = 0.0;
  field.ambiguity_codes = {"REQUIRED_TITLE_UNRESOLVED"};
  field.candidate_fields.assign(candidates.begin(), candidates.end());
  result.unresolved_required_fields.push_back(std::move(field));

  // One entry per record, in record order, so positions match the drafts; a record with no usable
  // candidate gets an empty map.
  std::vector<RecordFields> local;
  local.reserve(records.size());
  for (const auto& record : records) {
    RecordFields values;
    for (const auto& name : candidates) {
      auto it = record.fields.find(name);
      if (it != record.fields.end() && usable_scalar(it->second)) values[name] = it->second;
    }
    local.push_back(std::move(values));
  }
  result.local_records = std::move(local);
  return {};
}

}  // namespace norlet::import_probe
