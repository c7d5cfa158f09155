#include "import_probe/source_record.h"

#include "import_probe/text.h"

namespace norlet::import_probe {

std::optional<std::string> first_field_text(const RecordFields& fields, std::span<const std::string_view> names,
                                            const WrittenNumbers* written) {
  for (auto name : names) {
    for (const auto& [key, value] : fields) {
      if (!ascii_iequals(key, name)) continue;
      std::string text;
      if (value.is_string()) {
        text = value.get_ref<const std::string&>();
      } else if (value.is_number()) {
        auto as_written = written ? written->find(key) : WrittenNumbers::const_iterator{};
        text = written && as_written != written->end() ? as_written->second : value.dump();
      } else if (value.is_boolean()) {
        text = value.get<bool>() ? "true" : "false";
      }
      if (!trim(text).empty()) return text;
      break;  // the first matching key decides for this name
    }
  }
  return std::nullopt;
}

std::optional<std::string> record_id(const RecordFields& fields, const WrittenNumbers* written) {
  static constexpr std::string_view kIdKeys[] = {"id", "task_id", "uid"};
  return first_field_text(fields, kIdKeys, written);
}

}  // namespace norlet::import_probe
