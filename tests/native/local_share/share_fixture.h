#pragma once
// A running application with a share served on loopback, and small clients.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "local_share/share_commands.h"
#include "local_share/share_sources.h"
#include "temp_dir.h"
#include "test_app.h"

namespace norlet::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The status line and the body of a raw HTTP response, and a plain GET.
inline std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }
inline std::string body_of(const std::string& response) {
  auto p = response.find("\r\n\r\n");
  return p == std::string::npos ? "" : response.substr(p + 4);
}
inline std::string get(const std::string& path, const std::string& headers = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

// Polls until `done` holds or the limit passes; the answer is `done` at the end.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string pattern_bytes(std::size_t n, unsigned seed = 7) {
  std::string out(n, '\0');
  unsigned x = seed;
  for (auto& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// Runs a shell command with a time limit; returns its exit status and stdout.
struct Shell {
  int status = -1;
  std::string out;
};
inline Shell shell(const std::string& command) {
  Shell r;
  FILE* p = ::popen(("timeout 20 " + command).c_str(), "r");
  if (!p) return r;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// One raw HTTP exchange on loopback: sends `request`, reads until close.
inline std::string raw_exchange(int port, const std::string& request, std::chrono::milliseconds limit = 5s) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    ::close(s);
    return "connect failed";
  }
  timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)!::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(s);
  return out;
}

// A TCP connection to a loopback port from a chosen loopback source address
// (all of 127.0.0.0/8 is this machine); -1 when it cannot be made. A
// non-blocking one may still be connecting when it is handed out.
inline int connect_from(const std::string& source, int port, int receive_buffer = 0, bool nonblocking = false) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (s < 0) return -1;
  if (receive_buffer > 0) ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{5, 0};
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);  // bounds a connect to a full queue
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (::connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 && !(nonblocking && errno == EINPROGRESS))) {
    ::close(s);
    return -1;
  }
  return s;
}

// Sends without SIGPIPE; a peer that left is the test's to notice.
inline void send_text(int s, const std::string& text) { (void)!::send(s, text.data(), text.size(), MSG_NOSIGNAL); }

// Reads until the peer closes (or `limit` passes).
inline std::string read_to_end(int s, std::chrono::milliseconds limit = 5s) {
  std::string out;
  char buf[65536];
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    auto n = ::recv(s, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// What has arrived so far, without waiting.
inline std::string read_now(int s) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = ::recv(s, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// One request from a loopback address of its own, answered whole.
inline std::string exchange_from(const std::string& source, int port, const std::string& request,
                                 std::chrono::milliseconds limit = 5s) {
  int s = connect_from(source, port);
  if (s < 0) return "connect failed";
  send_text(s, request);
  auto out = read_to_end(s, limit);
  ::close(s);
  return out;
}

// A number from /proc/<pid>/status ("Threads", "VmRSS", "VmHWM" in KiB); 0 "self".
inline long proc_status(const std::string& field, int pid = 0) {
  std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

class ShareFixture {
 public:
  ShareFixture() : state_(run_.app().state<local_share::LocalShareState>()) {}
  ~ShareFixture() { local_share::stop_all_local_shares(run_.app()); }

  framework::App& app() { return run_.app(); }
  RunningApp& run() { return run_; }
  local_share::LocalShareState& state() { return *state_; }

  std::string pick(const fs::path& p) {
    auto source = local_share::scan_share_source(p);
    if (!source) return "";
    std::lock_guard lock(state_->source_handles_mutex);
    state_->source_handles[source->handle] = *source;
    return source->handle;
  }

  // Creates a share of the picked handles bound to `bind` (127.0.0.1 unless set).
  CommandResult create(local_share::ShareCreateInput input) {
    return local_share::create_share_session(run_.app(), state_, input,
                                             [this] { return std::vector<local_share::Ipv4>{bind}; });
  }
  local_share::Ipv4 bind{127, 0, 0, 1};

  struct Share {
    Json snapshot;
    std::shared_ptr<local_share::LocalShareSession> session;
    int port = 0;
    std::string page, download;
    std::string base;  // http://127.0.0.1:port
  };
  Share share(const std::vector<fs::path>& paths, std::optional<std::string> code = std::nullopt,
              std::uint32_t max_downloads = 5) {
    local_share::ShareCreateInput in;
    for (const auto& p : paths) in.source_handles.push_back(pick(p));
    in.access_code = code;
    in.max_downloads = max_downloads;
    auto r = create(in);
    Share s;
    if (!r) return s;
    s.snapshot = *r;
    s.session = find_share_session(*state_, (*r)["sessionId"].get<std::string>());
    auto bind = (*r)["bindAddress"].get<std::string>();
    s.port = std::stoi(bind.substr(bind.find(':') + 1));
    s.page = "/s/" + s.session->token;
    s.download = "/d/" + s.session->token;
    s.base = "http://" + bind;
    return s;
  }

  std::string phase(const Share& s) { return take_share_snapshot(*s.session).phase; }

 private:
  RunningApp run_;
  std::shared_ptr<local_share::LocalShareState> state_;
};

}  // namespace norlet::test
