#include "import_probe/source_record.h"

#include "import_probe/text.h"

namespace norlet::import_probe {

std::optional<std::string> first_field_text(const RecordFields& fields, std::span<const std::string_view> names) {
  for (auto name : names) {
    for (const auto& [key, value] : fields) {
      if (!ascii_iequals(key, name)) continue;
      std::string text;
      if (value.is_string()) {
        text = value.get_ref<const std::string&>();
      } else if (value.is_number()) {
        text = value.dump();
      } else if (value.is_boolean()) {
        text = value.get<bool>() ? "true" : "false";
      }
      if (!trim(text).empty()) return text;
      break;  // the first matching key decides for this name
    }
  }
  return std::nullopt;
}

std::optional<std::string> record_id(const RecordFields& fields) {
  return first_field_text(fields, {"id", "task_id", "uid"});
}

}  // namespace norlet::import_probe
