#pragma once
#include <string>
#include <string_view>

namespace norlet::shell {

// The name proposed in a save dialog or used for a temporary file: `fallback`
// when the name is blank, else the name with "/", "\" and ":" made "_".
std::string clean_file_name(std::string_view name, std::string_view fallback);

// "quon-photo-<ms>.jpg" and "wym-attachment-<ms>.bin".
std::string default_photo_name();
std::string default_attachment_name();

}  // namespace norlet::shell
