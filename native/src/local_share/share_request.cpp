/*
 * Collects one HTTP request from a receive callback and splits it into method, target, path and
 * body. read_share_request_into gathers bytes until the blank line, uses find_content_length to
 * learn how much body to wait for, and hands the text to parse_share_request once it is known to
 * be UTF-8. The header and query lookups work on views of text already read and return values of
 * their own.
 */
#include "local_share/share_request.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "local_share/share_text.h"
#include "text/ascii_utf8.h"
#include "text/white_space.h"

namespace norlet::local_share {
namespace {

using text::trim_ascii;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_u64(std::string_view digits, std::uint64_t& out) {
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v * 10 + d cannot wrap: at v = 1844674407370955161 a next digit
    // 5 still fits and a 6 is refused. On failure out is left untouched.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

bool read_share_request_into(const ReceiveFn& receive, ShareRequest& out, std::string& error) {
  std::string buffer;
  buffer.reserve(kRequestChunkBytes);
  char chunk[kRequestChunkBytes];
  std::size_t header_length = 0;
  for (;;) {
    long n = receive(chunk, sizeof chunk);
    if (n < 0 && errno != ESHUTDOWN) return error = std::string(std::strerror(errno)), false;
    bool end = n <= 0;
    if (!end) buffer.append(chunk, static_cast<std::size_t>(n));
    if (buffer.size() >= 4) {
      auto p = buffer.find("\r\n\r\n");
      if (p != std::string::npos) {
        header_length = p + 4;
        break;
      }
    }
    if (end || buffer.size() >= kHeaderWindowBytes) return error = std::string("incomplete HTTP request header"), false;
  }
  // The last chunk can carry the buffer past the window, up to 16383 + 1024 bytes, so a terminator
  // found there still has to be measured; 16383 is the longest header accepted.
  if (header_length > kHeaderWindowBytes - 1) return error = std::string("request header too large"), false;
  // A missing or unparsable length means no body, and the limit is checked on 64 bits before the
  // cast and the sum.
  auto body_length = find_content_length(std::string_view(buffer).substr(0, header_length)).value_or(0);
  if (body_length > kMaxBodyBytes) return error = std::string("request body too large"), false;
  std::size_t total = header_length + static_cast<std::size_t>(body_length);
  while (buffer.size() < total) {
    long n = receive(chunk, sizeof chunk);
    if (n < 0 && errno != ESHUTDOWN) return error = std::string(std::strerror(errno)), false;
    if (n <= 0) return error = std::string("incomplete HTTP request body"), false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  // Drops bytes received beyond the declared body, so they reach neither the UTF-8 check nor the
  // parser.
  buffer.resize(total);
  if (!is_valid_utf8(buffer)) return error = std::string("invalid HTTP request"), false;
  out = parse_share_request(std::move(buffer));
  return true;
}

ShareRequest parse_share_request(std::string text) {
  ShareRequest r;
  auto line_end = text.find("\r\n");
  auto line = std::string_view(text).substr(0, line_end == std::string::npos ? text.size() : line_end);
  std::vector<std::string> words;
  std::vector<char32_t> word;
  for (char32_t c : utf8_scalars(line)) {
    if (is_unicode_space(c)) {
      if (!word.empty()) words.push_back(utf8_from_scalars(word)), word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(utf8_from_scalars(word));
  if (!words.empty()) r.method = words[0];
  if (words.size() > 1) r.target = words[1];
  r.path = r.target.substr(0, r.target.find('?'));
  auto blank = text.find("\r\n\r\n");
  if (blank != std::string::npos) r.body = text.substr(blank + 4);
  // Moved last, because line is a view into text and the body is copied out of it.
  r.text = std::move(text);
  return r;
}

std::optional<std::string> find_request_header(std::string_view text, std::string_view name) {
  auto pos = text.find("\r\n");
  if (pos == std::string_view::npos) return std::nullopt;
  pos += 2;
  while (pos < text.size()) {
    auto end = text.find("\r\n", pos);
    auto line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // The blank line ends the headers, so a body line that looks like one is not matched.
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon != std::string_view::npos && text::ascii_iequals(line.substr(0, colon), name)) {
      return trim_unicode(line.substr(colon + 1));
    }
    if (end == std::string_view::npos) break;
    pos = end + 2;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> find_content_length(std::string_view header) {
  std::size_t pos = 0;
  while (pos <= header.size()) {
    auto end = header.find('\n', pos);
    auto line = header.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto colon = line.find(':');
    if (colon == 14 && text::ascii_iequals(line.substr(0, 14), "content-length")) {
      std::uint64_t v;
      // A value that does not parse is passed over and the search goes on, so the first valid
      // length wins.
      if (parse_u64(trim_ascii(line.substr(15)), v)) return v;
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> query_param(std::string_view text, std::string_view key) {
  auto q = text.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  auto rest = text.substr(q + 1);
  for (;;) {
    auto amp = rest.find('&');
    auto piece = rest.substr(0, amp);
    auto eq = piece.find('=');
    auto k = piece.substr(0, eq);
    if (k == key) {
      // A key without "=" yields an empty string, while nullopt is kept for an absent key. Keys
      // are compared undecoded and the first match wins.
      auto raw = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      std::string bytes;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          bytes += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
          bytes += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
          i += 2;
        } else {
          // A "%" without two hex digits stays as it is: "a%20b+%zz" becomes "a b %zz".
          bytes += raw[i];
        }
      }
      // Escapes can decode to bytes that are not UTF-8 even when the request text was valid.
      return lossy_utf8(bytes);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    rest = rest.substr(amp + 1);
  }
}

}  // namespace norlet::local_share
