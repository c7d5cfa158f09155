#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace norlet::platform {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
  std::vector<std::string> mime_types;  // "image/*", "image/png": matched by content type
};

struct FileDialogRequest {
  enum class Kind { OpenFile, OpenFiles, OpenFolder, Save };
  Kind kind = Kind::OpenFile;
  std::string title;
  std::vector<DialogFilter> filters;
  std::string default_name;
  std::string start_dir;
  Hwnd owner = 0;
};

// One chosen entry. Dialogs can hand back entries that are not file-system
// paths (virtual locations); callers decide what to do with those.
struct DialogEntry {
  std::string value;
  bool is_path = true;
};

// Nothing when the user cancelled.
using DialogAnswer = std::optional<std::vector<DialogEntry>>;

// Native open and save dialogs. show() runs on the event-loop thread and
// returns when the user has answered.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual DialogAnswer show(const FileDialogRequest& request) = 0;
};

}  // namespace norlet::platform
