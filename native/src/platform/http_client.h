#pragma once
// A small blocking HTTP client (libcurl) for downloads made by commands:
// GET only, the body streamed to the caller, redirects followed here rather
// than inside libcurl so that credentials never travel to another origin.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norlet::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  // Sent only on hops whose origin is `credential_origin`: a redirect that
  // leaves it drops them, a redirect back to it sends them again.
  std::vector<HttpHeader> credential_headers;
  std::string credential_origin;
  int max_redirects = 10;
  // Limits in milliseconds, 0 for none: to connect, once per hop, and for the
  // whole request from the first connect until the last body byte, redirects included.
  long connect_timeout_ms = 0;
  long total_timeout_ms = 0;
  // Gives up when not one byte arrives for this long (head or body), 0 for never.
  long stall_timeout_ms = 0;
};

struct HttpHead {
  int status = 0;
  std::string reason;  // the status's standard phrase
  std::vector<HttpHeader> headers;
  std::string url;     // the address that answered, after redirects
  std::optional<std::uint64_t> content_length;

  std::optional<std::string> header(std::string_view name) const;
  bool success() const { return status >= 200 && status < 300; }
};

struct HttpError {
  // Send: no answer arrived (bad address, no connection, TLS). Body: the
  // answer's head arrived but reading its body failed.
  enum class Kind { Send, Body } kind = Kind::Send;
  std::string message;
};

struct HttpSink {
  // Called once with the final answer's head; false leaves the body unread.
  std::function<bool(const HttpHead&)> on_head;
  // Called for every piece of the body as it arrives; false stops reading.
  std::function<bool(std::string_view)> on_chunk;
};

class HttpClient {
 public:
  std::expected<HttpHead, HttpError> get(const HttpRequest& request, const HttpSink& sink) const;

  struct Response {
    HttpHead head;
    std::string body;
  };
  // The whole body in memory; a body longer than `max_body_bytes` (announced
  // or received) fails without reading the rest.
  std::expected<Response, HttpError> get_all(const HttpRequest& request, std::uint64_t max_body_bytes) const;
};

// "scheme://host:port" with scheme and host in lower case and the port always
// written; empty when the address does not parse.
std::string origin_of(std::string_view url);

// "Not Found" for 404; "<unknown status code>" for a code without a phrase.
std::string_view reason_phrase(int status);

}  // namespace norlet::platform
