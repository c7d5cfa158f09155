#include "local_share/share_http.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <arpa/inet.h>

#include "local_share/share_text.h"

namespace norlet {
namespace {

constexpr std::size_t kMaxSendBytes = 2147483647;

std::string_view trim_ascii(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool parse_u64(std::string_view digits, std::uint64_t& out) {
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

std::expected<ShareRequest, std::string> read_share_request(const ReceiveFn& receive) {
  std::string buffer;
  buffer.reserve(kRequestChunkBytes);
  char chunk[kRequestChunkBytes];
  std::size_t header_length = 0;
  for (;;) {
    long n = receive(chunk, sizeof chunk);
    if (n < 0 && errno != ESHUTDOWN) return std::unexpected(std::string(std::strerror(errno)));
    bool end = n <= 0;
    if (!end) buffer.append(chunk, static_cast<std::size_t>(n));
    if (buffer.size() >= 4) {
      auto p = buffer.find("\r\n\r\n");
      if (p != std::string::npos) {
        header_length = p + 4;
        break;
      }
    }
    if (end || buffer.size() >= kHeaderWindowBytes) return std::unexpected(std::string("incomplete HTTP request header"));
  }
  if (header_length > kHeaderWindowBytes - 1) return std::unexpected(std::string("request header too large"));
  auto body_length = find_content_length(std::string_view(buffer).substr(0, header_length)).value_or(0);
  if (body_length > kMaxBodyBytes) return std::unexpected(std::string("request body too large"));
  std::size_t total = header_length + static_cast<std::size_t>(body_length);
  while (buffer.size() < total) {
    long n = receive(chunk, sizeof chunk);
    if (n < 0 && errno != ESHUTDOWN) return std::unexpected(std::string(std::strerror(errno)));
    if (n <= 0) return std::unexpected(std::string("incomplete HTTP request body"));
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  buffer.resize(total);
  if (!is_valid_utf8(buffer)) return std::unexpected(std::string("invalid HTTP request"));
  return parse_share_request(std::move(buffer));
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
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon != std::string_view::npos && iequals(line.substr(0, colon), name)) {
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
    if (colon == 14 && iequals(line.substr(0, 14), "content-length")) {
      std::uint64_t v;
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
      auto raw = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      std::string bytes;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          bytes += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
          bytes += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
          i += 2;
        } else {
          bytes += raw[i];
        }
      }
      return lossy_utf8(bytes);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    rest = rest.substr(amp + 1);
  }
}

bool is_lan_peer(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(&address);
    auto a = reinterpret_cast<const std::uint8_t*>(&sin->sin_addr);
    return a[0] == 10 || a[0] == 127 || (a[0] == 172 && (a[1] & 0xF0) == 0x10) || (a[0] == 192 && a[1] == 168);
  }
  if (address.ss_family == AF_INET6) {
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&address);
    const auto* a = sin6->sin6_addr.s6_addr;
    static const std::uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(a, kLoopback, 16) == 0 || a[0] == 0xFC || a[0] == 0xFD;
  }
  return false;
}

std::string peer_ip_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
  }
  return text;
}

std::expected<void, int> send_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::send(socket, bytes.data(), std::min(bytes.size(), kMaxSendBytes), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) return std::unexpected(EPIPE);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, int> write_response_head(int socket, std::string_view status, std::string_view content_type,
                                             std::uint64_t content_length) {
  std::string head;
  head += "HTTP/1.1 ";
  head += status;
  head += "\r\nContent-Type: ";
  head += content_type;
  head += "\r\nContent-Length: " + std::to_string(content_length);
  head +=
      "\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action "
      "'self'; frame-ancestors 'none'\r\n"
      "Connection: close\r\n\r\n";
  return send_all(socket, head);
}

std::expected<void, int> write_share_response(int socket, std::string_view status, std::string_view content_type,
                                              std::string_view body) {
  if (auto r = write_response_head(socket, status, content_type, body.size()); !r) return r;
  return send_all(socket, body);
}

}  // namespace norlet
