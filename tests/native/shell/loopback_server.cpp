/*
 * Answers HTTP requests for a test from one background thread. The constructor binds and listens
 * before starting the thread, so origin() is valid and clients can connect once it returns. For
 * each connection, serve() has answer() read the request head, record it under the mutex, call the
 * handler and send its reply. The destructor sets stop_ and joins the thread before the listening
 * socket is closed.
 */
#include "loopback_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/http_client.h"

namespace norlet::test {
namespace {

// Also bounds how long an idle server takes to notice stop_.
constexpr int kPollMs = 50;
constexpr int kReadTimeoutSeconds = 2;
constexpr std::size_t kMaxHead = 64 * 1024;

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

void send_all(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    // MSG_NOSIGNAL keeps a client that has hung up from killing the test process with SIGPIPE.
    // send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<std::string> SeenRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (lower(k) == lower(name)) return v;
  }
  return std::nullopt;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back.
  addr.sin_port = 0;
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listen_fd_, 16);
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<SeenRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void LoopbackServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void LoopbackServer::answer(int fd) {
  timeval tv{kReadTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A client that closes or stays silent past the timeout is dropped without being recorded.
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
  SeenRequest req;
  std::size_t pos = head.find("\r\n");
  std::string line = head.substr(0, pos);
  // For "GET /file HTTP/1.1" the spaces are at 3 and 9, so the target is the 5 characters from
  // index 4.
  auto sp1 = line.find(' '), sp2 = line.rfind(' ');
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  while (true) {
    auto next = head.find("\r\n", pos + 2);
    // A line end directly after the previous one is the empty line that closes the headers.
    if (next == std::string::npos || next == pos + 2) break;
    std::string h = head.substr(pos + 2, next - pos - 2);
    auto colon = h.find(':');
    if (colon != std::string::npos) {
      std::string value = h.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.headers.emplace_back(h.substr(0, colon), value);
    }
    pos = next;
  }
  {
    // Recorded before the reply is sent, so a client that has its answer will find its request in
    // requests().
    std::lock_guard lock(mutex_);
    seen_.push_back(req);
  }
  Reply reply = handler_(req);
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                    std::string(platform::reason_phrase(reply.status)) + "\r\nConnection: close\r\n";
  for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
  if (reply.send_length && reply.status != 204) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  out += "\r\n";
  out += reply.body;
  send_all(fd, out);
}

}  // namespace norlet::test
