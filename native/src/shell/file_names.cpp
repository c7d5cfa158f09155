#include "shell/file_names.h"

#include "shell/text_forms.h"

namespace norlet::shell {

std::string clean_file_name(std::string_view name, std::string_view fallback) {
  if (is_blank(name)) return std::string(fallback);
  std::string out(name);
  for (char& c : out) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  return out;
}

std::string default_photo_name() { return "quon-photo-" + std::to_string(unix_millis()) + ".jpg"; }

std::string default_attachment_name() { return "wym-attachment-" + std::to_string(unix_millis()) + ".bin"; }

}  // namespace norlet::shell
