#pragma once
// The remembered password of the login page: only a ciphertext made with the
// per-user data protection ever reaches the page's storage.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace norlet::framework { class App; }

namespace norlet::session {

// The program's default extra entropy; installations may set their own
// (settings key "session" -> "passwordEntropy").
inline constexpr std::string_view kDefaultPasswordEntropy = "wexafolgrimz.kx.u2";

std::string base64_encode(const std::vector<std::uint8_t>& bytes);
// Group by group: "=" anywhere in a group counts as padding.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);
// The standard description of the first UTF-8 fault, or nothing when valid.
std::expected<std::string, std::string> utf8_text(const std::vector<std::uint8_t>& bytes);

std::string password_entropy(const framework::App& app);

std::expected<std::string, std::string> encrypt_password(std::string_view plain, std::string_view entropy);
std::expected<std::string, std::string> decrypt_password(std::string_view ciphertext, std::string_view entropy);

}  // namespace norlet::session
