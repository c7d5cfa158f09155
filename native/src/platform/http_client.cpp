/*
 * Fetches http and https addresses with libcurl, either streaming the answer to callbacks or
 * collecting it in memory up to a limit. HttpClient::get runs one Hop per address and follows
 * redirects itself, so that it can decide for each address whether credential headers go along.
 * Within a hop, curl passes header lines first and then body pieces; the head reaches the sink
 * once, before the first piece or, when there is no body, after the transfer. get_all is built on
 * get and uses the sink to stop an answer that is too large.
 */
#include "platform/http_client.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "base/try.h"
#include "text/ascii_utf8.h"

namespace norlet::platform {
namespace {

using text::ascii_iequals;

// Header lines arrive with their line ending, so the right side also loses CR and LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

void global_init() {
  // Requests may start on several threads; call_once makes sure curl's global setup runs a single
  // time and has finished before any of them goes on.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
  std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
    char* out = nullptr;
    // curl allocates the returned text, so it is copied and then released with curl_free. A part
    // that the address lacks gives an empty optional.
    if (curl_url_get(h, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
  }
};

// Resolves a Location value against the address that sent it.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
  UrlHandle u;
  if (curl_url_set(u.h, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Setting a second address on a handle that already has one resolves it relative to the first:
  // base path /x/y with location z gives /x/z, while a full address replaces the base. Spaces are
  // accepted here because servers send them unescaped.
  if (curl_url_set(u.h, CURLUPART_URL, location.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK) return std::nullopt;
  return u.part(CURLUPART_URL);
}

bool is_redirect(int status) {
  // Other 3xx codes, such as 304, are passed on as ordinary answers.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request/answer exchange; redirects are handled by the caller.
struct Hop {
  const HttpSink* sink = nullptr;
  HttpHead head;
  bool head_sent = false;
  bool discard_body = false;  // a redirect's own body
  bool caller_stopped = false;
  CURL* curl = nullptr;

  static size_t on_header(char* data, size_t size, size_t n, void* self_ptr) {
    auto* self = static_cast<Hop*>(self_ptr);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      // A new answer (after 100 Continue, say): start its header list afresh.
      self->head.headers.clear();
      auto sp = line.find(' ');
      int code = 0;
      if (sp != std::string_view::npos) {
        auto rest = line.substr(sp + 1);
        // Parsing stops at the first non-digit, so "HTTP/1.1 200 OK" gives 200. A line without a
        // number leaves the status at 0.
        std::from_chars(rest.data(), rest.data() + rest.size(), code);
      }
      self->head.status = code;
      return size * n;
    }
    // The blank line that ends the headers has no colon and is skipped. Splitting at the first
    // colon keeps later ones in the value, as in an address.
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      self->head.headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return size * n;
  }

  // Hands the head to the sink at most once; later calls only repeat whether the caller wants to
  // go on. Both on_body and the end of get rely on this.
  bool deliver_head() {
    if (head_sent) return !caller_stopped;
    head_sent = true;
    head.reason = std::string(reason_phrase(head.status));
    if (auto len = head.header("Content-Length")) {
      std::uint64_t v = 0;
      auto r = std::from_chars(len->data(), len->data() + len->size(), v);
      // The length is set only when the whole value is a number that fits in 64 bits. Something
      // like "12, 12" leaves it unset, and the body is then taken as of unknown length.
      if (r.ec == std::errc() && r.ptr == len->data() + len->size()) head.content_length = v;
    }
    if (sink->on_head && !sink->on_head(head)) caller_stopped = true;
    return !caller_stopped;
  }

  static size_t on_body(char* data, size_t size, size_t n, void* self_ptr) {
    auto* self = static_cast<Hop*>(self_ptr);
    size_t len = size * n;
    if (self->discard_body) return len;
    // All headers are in by the time the first body piece arrives, so the status and Location can
    // be trusted to be complete. The redirect's body is swallowed and its head is not shown to the
    // sink.
    if (is_redirect(self->head.status) && self->head.header("Location")) {
      self->discard_body = true;
      return len;
    }
    // This return value makes curl abort the transfer. caller_stopped, set beside it, lets get
    // tell a wanted stop from a network failure.
    if (!self->deliver_head()) return CURL_WRITEFUNC_ERROR;
    if (self->sink->on_chunk && !self->sink->on_chunk(std::string_view(data, len))) {
      self->caller_stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return len;
  }
};

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& h : headers) {
    // Names compare without regard to case, and the first match wins when a header is repeated.
    if (ascii_iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::string origin_of(std::string_view url) {
  UrlHandle u;
  std::string text(url);
  if (curl_url_set(u.h, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return {};
  auto scheme = u.part(CURLUPART_SCHEME);
  auto host = u.part(CURLUPART_HOST);
  // Fills in the scheme's default port, so an https address with :443 and one without a port give
  // the same origin.
  auto port = u.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host) return {};
  std::string out = text::ascii_lower(*scheme) + "://" + text::ascii_lower(*host);
  if (port) out += ":" + *port;
  return out;
}

std::expected<HttpHead, HttpError> HttpClient::get(const HttpRequest& request, const HttpSink& sink) const {
  global_init();
  auto unsafe = [](const HttpHeader& h) {
    // A line break inside a name or value would start a new header line, and a NUL would cut the
    // text short at c_str(). The explicit length 3 is needed for the NUL to be part of the search
    // set.
    return (h.name + h.value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
  };
  if (std::ranges::any_of(request.headers, unsafe) || std::ranges::any_of(request.credential_headers, unsafe)) {
    return std::unexpected(HttpError{HttpError::Kind::Send, "invalid header value"});
  }
  std::string url = request.url;
  // Taken once, outside the loop, so that all redirects share one total time limit.
  const auto started = std::chrono::steady_clock::now();
  const std::string allowed_origin = request.credential_origin.empty() ? "" : origin_of(request.credential_origin);
  for (int redirects = 0;; ++redirects) {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected(HttpError{HttpError::Kind::Send, "failed to create an HTTP handle"});
    Hop hop;
    hop.sink = &sink;
    hop.curl = curl.get();
    hop.head.url = url;

    curl_slist* raw = nullptr;
    for (const auto& h : request.headers) raw = curl_slist_append(raw, (h.name + ": " + h.value).c_str());
    // Checked again for each address: a redirect to another host, scheme or port goes out without
    // the credential headers. An empty origin sends them nowhere.
    if (!allowed_origin.empty() && origin_of(url) == allowed_origin) {
      for (const auto& h : request.credential_headers) raw = curl_slist_append(raw, (h.name + ": " + h.value).c_str());
    }
    // curl does not copy the header list, so it has to stay alive until the transfer is over.
    std::unique_ptr<curl_slist, SlistDeleter> list(raw);

    char errbuf[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for timeouts, which would be unsound in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // curl must not follow redirects on its own, or the origin check above would be bypassed.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Hop::on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Hop::on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
    if (request.connect_timeout_ms > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
    if (request.total_timeout_ms > 0) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      // With a limit of 10000 ms and 4000 ms spent on earlier hops, this one gets 6000 ms. Nothing
      // left must fail here, because curl reads a timeout of 0 as no limit.
      long left = request.total_timeout_ms - static_cast<long>(spent.count());
      if (left <= 0) return std::unexpected(HttpError{HttpError::Kind::Send, "the request timed out"});
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, left);
    }

    if (request.stall_timeout_ms > 0) {
      // Less than a byte a second over the whole span counts as nothing.
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
      // curl takes whole seconds here, so the value is rounded up: 1500 ms becomes 2 s and 1 ms
      // becomes 1 s.
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (request.stall_timeout_ms + 999) / 1000));
    }

    CURLcode rc = curl_easy_perform(c);
    // Has to come before the rc check: a stop asked for by the sink also makes curl report an
    // error, yet it counts as success and returns the head.
    if (hop.caller_stopped) return hop.head;
    if (rc != CURLE_OK) {
      std::string message = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
      // A stall and an expired total limit share one error code; only curl's message tells them
      // apart.
      if (rc == CURLE_OPERATION_TIMEDOUT && request.stall_timeout_ms > 0 && message.starts_with("Operation too slow"))
        message = "the server sent nothing for " + std::to_string(request.stall_timeout_ms / 1000) + " s";
      // Body means that the sink has already seen the head, so the caller may hold part of an
      // answer; Send means that it has seen nothing.
      auto kind = hop.head_sent ? HttpError::Kind::Body : HttpError::Kind::Send;
      return std::unexpected(HttpError{kind, std::move(message)});
    }
    auto location = hop.head.header("Location");
    // With max_redirects 2, two redirects are followed and a third ends in the error below. A
    // redirect status without Location is delivered as a normal answer.
    if (is_redirect(hop.head.status) && location && redirects < request.max_redirects) {
      auto next = resolve(url, *location);
      if (!next) return std::unexpected(HttpError{HttpError::Kind::Send, "invalid redirect location: " + *location});
      url = std::move(*next);
      continue;
    }
    if (is_redirect(hop.head.status) && location) {
      return std::unexpected(HttpError{HttpError::Kind::Send, "too many redirects"});
    }
    hop.deliver_head();  // an answer without a body
    return hop.head;
  }
}

std::expected<HttpClient::Response, HttpError> HttpClient::get_all(const HttpRequest& request,
                                                                  std::uint64_t max_body_bytes) const {
  Response out;
  bool too_large = false;
  HttpSink sink;
  sink.on_head = [&](const HttpHead& head) {
    // A declared length over the limit stops the transfer before any body is stored. Without one,
    // the check in on_chunk does the work.
    too_large = head.content_length && *head.content_length > max_body_bytes;
    return !too_large;
  };
  sink.on_chunk = [&](std::string_view piece) {
    // The body never exceeds the limit, so the subtraction cannot wrap. With a limit of 100 and 60
    // bytes held, a piece of 41 is refused. The return expression sets the flag and yields false
    // in one step.
    if (piece.size() > max_body_bytes - out.body.size()) return !(too_large = true);
    out.body.append(piece);
    return true;
  };
  auto head = get(request, sink);
  // get reports a stop by the sink as success, so this flag must be tested first, or a cut-off
  // body would pass for a full one.
  if (too_large)
    return std::unexpected(HttpError{HttpError::Kind::Body,
                                     "the answer is larger than " + std::to_string(max_body_bytes) + " bytes"});
  NORLET_TRY(head);
  out.head = std::move(*head);
  return out;
}

// The phrase depends on the code alone; the text in the server's status line is not used. The
// views point to literals and stay valid for the whole run, and unlisted codes, 0 included, get
// the default text.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace norlet::platform
