#pragma once
// The share's two pages (access code and listing), their language, the
// access-code check with its lockout, and the auth cookie.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "local_share/local_share_state.h"

namespace norlet::local_share {

inline constexpr const char* kShareAuthCookie = "quon_share_auth";
inline constexpr std::uint32_t kLockoutFailures = 4;  // locked once failures exceed this
inline constexpr auto kLockoutWindow = std::chrono::seconds(30);
// Across a whole share: once this many wrong codes from any peers fall within
// the window, the share is under attack and every address is held to one
// wrong code per lockout window. Nothing is refused for the share as a whole,
// so guesses from other addresses never lock out someone with the right code.
inline constexpr std::size_t kShareLockoutFailures = 20;
inline constexpr auto kShareLockoutWindow = std::chrono::minutes(5);
inline constexpr std::uint32_t kAttackedLockoutFailures = 0;
// Per-address records kept at most; past it the stale and then the oldest go
// (the share-wide budget still bounds the guesses of the addresses forgotten).
inline constexpr std::size_t kMaxAccessRecords = 4096;

struct ShareTexts {
  const char* lang;
  const char* title;
  const char* subtitle;
  const char* items;
  const char* folder;
  const char* file;
  const char* download;
  const char* download_folder;
  const char* empty_folder;
  const char* access_title;
  const char* access_subtitle;
  const char* access_code_label;
  const char* continue_text;
  const char* wrong_code;
};

const ShareTexts& choose_share_language(std::string_view request_text);

bool is_share_authorized(const LocalShareSession& session, std::string_view request_text);
// Open: the right code. Refused: a wrong code, or an address locked out.
// Busy: the share's budget of compares has no turn for it soon enough (or the
// share ended while it waited); the code was not looked at.
enum class AccessCheck { Open, Refused, Busy };
AccessCheck verify_access_code(LocalShareSession& session, const std::string& peer_ip, std::string_view body);
std::expected<void, int> write_auth_redirect(int socket, std::string_view page_path, std::string_view cookie_value);

struct ShareListingEntry {
  std::string name;
  std::uint64_t size = 0;
  bool is_directory = false;
};

// Lists an open folder beneath a share root; links and unreadable entries are left out.
std::expected<std::vector<ShareListingEntry>, std::string> list_share_directory(int directory_fd);
void sort_share_listing(std::vector<ShareListingEntry>& entries);

// Writes a page in two passes: the first only counts, so that the page is then
// built once, in a buffer of its exact size.
class PageWriter {
 public:
  PageWriter() = default;  // counts
  // Writes into `out`, which holds the size the counting pass found.
  explicit PageWriter(char* out) : out_(out) {}
  void put(std::string_view text);
  void escaped(std::string_view text);  // as html_escape
  // As encode_share_path of `relative_path`, with `last` appended when given.
  void path(const std::vector<std::string>& relative_path, const std::string* last = nullptr);
  std::size_t size() const { return size_; }

 private:
  char* out_ = nullptr;
  std::size_t size_ = 0;
};

void write_share_listing(PageWriter& out, const ShareTexts& texts, std::string_view token,
                         const LocalShareSource& source, const std::vector<std::string>& relative_path,
                         const std::vector<ShareListingEntry>& entries);

std::string render_access_page(std::string_view request_text, std::string_view page_path, bool show_error);
std::string render_share_listing(std::string_view request_text, std::string_view token, const LocalShareSource& source,
                                 const std::vector<std::string>& relative_path,
                                 const std::vector<ShareListingEntry>& entries);
std::string render_share_document(std::string_view request_text, std::string_view title, std::string_view body);

std::string html_escape(std::string_view text);
std::string encode_share_path(const std::vector<std::string>& relative_path);
std::string format_share_size(std::uint64_t bytes);

}  // namespace norlet::local_share
