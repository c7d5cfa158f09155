#pragma once
// The note editor: one window for every note, re-targeted by script when it
// is already open.
#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/json.h"

namespace norlet::notes {

inline constexpr const char* kEditorLabel = "note-editor";

struct EditorRequest {
  std::optional<std::string> note_id = std::nullopt;
  std::optional<std::string> theme = std::nullopt;
  std::optional<std::string> screenshot_data_url = std::nullopt;
  std::optional<std::string> task_assignment_id = std::nullopt;
  std::optional<std::string> task_note_role = std::nullopt;
};

// The argument when it is a plain id (letters, digits, "-", "_") once
// trimmed, else the held theme when not blank, else "dark".
std::string resolve_editor_theme(const std::optional<std::string>& requested, const std::string& held);
Json editor_context(const EditorRequest& request);
// Null unless a screenshot that is not blank came with the call.
Json pending_screenshot(const EditorRequest& request);
std::string editor_context_script(const Json& context, const Json& screenshot);
std::string note_editor_retarget_script(const std::string& theme, const Json& screenshot, const Json& context);

}  // namespace norlet::notes
