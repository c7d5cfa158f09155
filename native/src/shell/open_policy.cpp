/*
 * Decides what may be handed to the system opener. may_open_external first matches the scheme in a
 * lowercased copy of the text, then reduces a file: URL or a plain path to a path that must be an
 * existing directory. executable_kind judges an attachment by its name and executable_content by
 * its first bytes; each answers for its own test alone.
 */
#include "shell/open_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "text/ascii_utf8.h"

namespace norlet::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Turns %XX into one byte: "%41" gives 4 * 16 + 1 = 65, "A". A '%' without two hex digits after it
// voids the whole result, so the caller refuses the URL.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hex_value(s[i + 1]);
    int lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// An embedded NUL is refused because the system call would stop reading the path there. With the
// error_code, a failed lookup gives false instead of an exception.
bool is_folder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos &&
         std::filesystem::is_directory(path, ec);
}

// Extensions of things the desktop would run rather than show.
constexpr std::array<std::string_view, 34> kProgramExtensions = {
    ".exe", ".com", ".bat", ".cmd", ".msi", ".msp", ".scr", ".pif", ".cpl", ".ps1", ".psm1", ".vbs",
    ".vbe", ".js",  ".jse", ".wsf", ".wsh", ".hta", ".jar", ".lnk", ".url", ".desktop", ".sh", ".bash",
    ".zsh", ".csh", ".ksh", ".py",  ".pl",  ".rb",  ".run", ".appimage", ".deb", ".rpm"};

}  // namespace

bool may_open_external(std::string_view text) {
  std::string low = text::ascii_lower(text);
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (low.starts_with(scheme)) return true;
  }
  if (low.starts_with("file://")) {
    std::string_view rest = text.substr(7);
    // Drops the nine letters of "localhost" and keeps the slash: "localhost/tmp" becomes "/tmp".
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    auto end = rest.find_first_of("?#");
    auto path = percent_decode(rest.substr(0, end));
    return path && is_folder(*path);
  }
  return is_folder(std::string(text));
}

std::optional<std::string> executable_kind(std::string_view file_name) {
  // Trailing spaces and dots are cut before matching, so "Setup.EXE. " still gives ".exe".
  std::string low = text::ascii_lower(file_name);
  while (!low.empty() && (low.back() == ' ' || low.back() == '.')) low.pop_back();
  for (auto ext : kProgramExtensions) {
    if (low.ends_with(ext)) return std::string(ext);
  }
  return std::nullopt;
}

std::optional<std::string> executable_content(std::string_view bytes) {
  if (bytes.starts_with("\x7f" "ELF")) return std::string("ELF");
  if (bytes.starts_with("#!")) return std::string("script");
  return std::nullopt;
}

}  // namespace norlet::shell
