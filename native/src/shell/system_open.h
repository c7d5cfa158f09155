#pragma once
#include <expected>
#include <string>

namespace norlet::shell {

// Hands the text to the system's default open action (browser, file manager,
// associated application); the error is the opener's text.
std::expected<void, std::string> open_with_system(const std::string& target);

}  // namespace norlet::shell
