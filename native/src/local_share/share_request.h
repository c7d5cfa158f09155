#pragma once
// Reading and parsing one bounded share request. Kept free of std::expected so
// the fuzz target can be built by the fuzzing compiler on its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norlet::local_share {

inline constexpr std::size_t kRequestChunkBytes = 1024;
inline constexpr std::size_t kHeaderWindowBytes = 16384;
inline constexpr std::size_t kMaxBodyBytes = 256;

struct ShareRequest {
  std::string text;
  std::string method;
  std::string target;
  std::string path;
  std::string body;
};

// One receive: bytes read, 0 at end of stream, -1 with errno on failure.
using ReceiveFn = std::function<long(char* buffer, std::size_t size)>;

// Reads exactly one request into `out`; false with the reason in `error`.
bool read_share_request_into(const ReceiveFn& receive, ShareRequest& out, std::string& error);
// Parses a complete request text (already checked as UTF-8).
ShareRequest parse_share_request(std::string text);

std::optional<std::string> find_request_header(std::string_view text, std::string_view name);
std::optional<std::uint64_t> find_content_length(std::string_view header);
std::optional<std::string> query_param(std::string_view text, std::string_view key);
bool parse_u64(std::string_view digits, std::uint64_t& out);

}  // namespace norlet::local_share
