#pragma once
// What the shell commands hand to the system opener. Opening a file lets the
// system run whatever program it associates with it, so only addresses and
// folders pass, and downloaded attachments are refused when they are programs.
#include <optional>
#include <string>
#include <string_view>

namespace norlet::shell {

// http, https, mailto and tel addresses, and existing folders (as a path or a
// file: URL).
bool may_open_external(std::string_view text);

// Why an attachment must not be opened (it is a program, a script, a desktop
// entry or a shortcut), or nothing when it may.
std::optional<std::string> executable_kind(std::string_view file_name);
std::optional<std::string> executable_content(std::string_view bytes);

}  // namespace norlet::shell
