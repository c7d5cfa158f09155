#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "import_probe/probe_errors.h"
#include "import_probe/readers.h"
#include "import_probe/text.h"

namespace norlet::import_probe {
namespace {

// Deeper documents are refused rather than parsed: a 10 MiB file of brackets
// would otherwise make values whose teardown runs the stack out.
constexpr int kMaxJsonDepth = 128;

// Counts brackets outside strings, so for valid JSON this is its nesting; for
// invalid JSON the answer does not matter, as the parse fails anyway. It runs
// before the parse because the library's per-value callback rescans each
// object's parent, which made long arrays of objects take quadratic time.
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      if (depth == kMaxJsonDepth) return true;
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Builds the same value as Json::parse, but finds an object's earlier keys
// through a hash index once the object grows: the library's ordered object
// searches its keys one by one on each insert, so one object with a few
// hundred thousand keys took minutes. A repeated key keeps its first place
// and takes the later value, as with the library's own parser.
// Numbers as written, per object: an id of 1.50 is kept as that text.
using WrittenByObject = std::unordered_map<const Json::object_t*, WrittenNumbers>;

class OrderedBuilder {
 public:
  OrderedBuilder(Json& root, WrittenByObject& written) : root_(root), written_(written) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const std::string& as_written) {
    if (!open_.empty() && open_.back().value->is_object()) {
      Json number(v);
      if (number.dump() != as_written)
        written_[&open_.back().value->get_ref<const Json::object_t&>()][*pending_key_] = as_written;
    }
    return put(v);
  }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(Json::binary_t& v) { return put(std::move(v)); }
  bool start_object(std::size_t) {
    open_.push_back({put_value(Json::object()), {}});
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back({put_value(Json::array()), {}});
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    auto& frame = open_.back();
    // The object as its plain list of members, to reach them by position.
    auto& members = static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
    if (!written_.empty()) forget_written(frame.value->get_ref<const Json::object_t&>(), k);
    if (members.size() < kIndexFrom) {
      for (auto& [name, value] : members) {
        if (name == k) {
          pending_ = &value;
          pending_key_ = &name;
          return true;
        }
      }
    } else {
      if (frame.index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) frame.index.emplace(members[i].first, i);
      }
      auto [it, added] = frame.index.emplace(k, members.size());
      if (!added) {
        pending_ = &members[it->second].second;
        pending_key_ = &members[it->second].first;
        return true;
      }
    }
    // An object wider than a record may be ends the parse here, before it is
    // built whole (a 10 MiB object of a million keys took seconds and 170 MiB).
    if (members.size() == kMaxRecordFields) return false;
    members.emplace_back(std::move(k), nullptr);
    pending_ = &members.back().second;
    pending_key_ = &members.back().first;
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  // Below this many members a linear search is cheaper than an index.
  static constexpr std::size_t kIndexFrom = 32;

  // A repeated key's later value replaces an earlier number's text.
  void forget_written(const Json::object_t& object, const std::string& key) {
    auto it = written_.find(&object);
    if (it != written_.end()) it->second.erase(key);
  }

  struct Open {
    Json* value;
    std::unordered_map<std::string, std::size_t> index;  // key -> member position, built lazily
  };

  template <class V>
  bool put(V&& v) {
    put_value(Json(std::forward<V>(v)));
    return true;
  }
  // Stores v where the parse stands; the pointer stays valid while v is open,
  // as nothing is added to its parent until it closes.
  Json* put_value(Json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(v));
      return &parent.get_ref<Json::array_t&>().back();
    }
    *pending_ = std::move(v);
    return pending_;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Open> open_;
  Json* pending_ = nullptr;
  const std::string* pending_key_ = nullptr;  // valid until the object's next key
  WrittenByObject& written_;
};

// On failure the written texts are dropped: the failed parse's objects are
// freed, and their addresses may come back for other objects.
std::optional<Json> parse_json(std::string_view text, WrittenByObject& written) {
  if (nests_too_deep(text)) return std::nullopt;
  Json value;
  OrderedBuilder builder(value, written);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &builder);
  } catch (const Json::exception&) {
  }
  if (!parsed) {
    written.clear();
    return std::nullopt;
  }
  return value;
}

constexpr const char* kArrayKeys[] = {"habits", "tasks", "items", "events", "records", "data"};

std::vector<Json> document_values(Json doc) {
  std::vector<Json> values;
  if (doc.is_array()) {
    values.reserve(doc.size());
    for (auto& v : doc) values.push_back(std::move(v));
    return values;
  }
  if (!doc.is_object()) return values;
  for (const char* key : kArrayKeys) {
    auto it = doc.find(key);
    if (it == doc.end()) continue;
    Json member = std::move(*it);
    doc.erase(key);
    if (!member.is_array()) continue;
    bool habits = std::string_view(key) == "habits";
    for (auto& v : member) {
      if (habits && v.is_object()) {
        bool has_entity = false;
        for (const auto& [k, _] : v.items()) has_entity = has_entity || ascii_iequals(k, "entity");
        if (!has_entity) v["entity"] = "habit";
      }
      values.push_back(std::move(v));
    }
    return values;
  }
  values.push_back(std::move(doc));
  return values;
}

}  // namespace

RecordsOrError read_json_records(std::string_view text) {
  auto lines = split_lines(text);
  int non_blank = 0;
  for (auto line : lines) {
    if (!trim(line).empty() && ++non_blank == 2) break;
  }
  std::vector<Json> values;
  WrittenByObject written;
  auto doc = parse_json(text, written);
  if (doc) {
    values = document_values(std::move(*doc));
  } else if (non_blank >= 2) {
    for (auto line : lines) {
      if (trim(line).empty()) continue;
      auto value = parse_json(line, written);
      if (!value) return std::unexpected(error("INVALID_IMPORT_FORMAT", "A JSONL record is invalid."));
      values.push_back(std::move(*value));
    }
  } else {
    return std::unexpected(error("INVALID_IMPORT_FORMAT", "The JSON document is invalid."));
  }
  if (values.size() > kMaxRecords) return std::unexpected(record_limit());
  std::vector<ImportSourceRecord> records;
  for (auto& v : values) {
    if (!v.is_object()) continue;
    ImportSourceRecord record;
    auto numbers = written.find(&v.get_ref<const Json::object_t&>());
    for (auto& [k, member] : v.items()) record.fields[k] = std::move(member);
    record.source_record_id = record_id(record.fields, numbers == written.end() ? nullptr : &numbers->second);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace norlet::import_probe
