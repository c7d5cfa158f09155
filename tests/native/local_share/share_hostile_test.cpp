// The share server against peers that flood it, hold connections open, read
// slowly or guess access codes from many addresses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <map>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <atomic>

#include "local_share/share_pages.h"
#include "share_fixture.h"

extern char** environ;

namespace norlet::local_share {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::connect_from;
using test::exchange_from;
using test::read_now;
using test::read_to_end;
using test::send_text;
using test::proc_status;
using test::ShareFixture;
namespace fs = std::filesystem;

using test::body_of;
using test::get;
using test::status_line;
using test::wait_until;
// A folder of `count` files with long names, made once per run: 10,000 give
// a listing page of about 5 MiB, more than what socket buffers on loopback take in.
const fs::path& listing_folder(int count) {
  static std::map<int, fs::path> made;
  auto& dir = made[count];
  if (!dir.empty()) return dir;
  test::use_private_runtime_dir();  // removed when the tests end
  static test::TempDir listings;  // removed when the tests end
  dir = listings.path() / ("many-" + std::to_string(count));
  fs::create_directories(dir);
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "file-with-a-fairly-long-name-%05d.txt", i);
    std::ofstream(dir / name);
  }
  return dir;
}

// The share server in a process of its own (norlet_share_test_server).
class ChildServer {
 public:
  ChildServer(int descriptor_limit, const fs::path& path) {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0) return;
    if (::pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::string limit = std::to_string(descriptor_limit), where = path.string();
    char* args[] = {const_cast<char*>(SHARE_TEST_SERVER), limit.data(), where.data(), nullptr};
    if (::posix_spawn(&pid_, SHARE_TEST_SERVER, &actions, nullptr, args, environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    if (pid_ <= 0) return;
    auto first = read_line(30s);
    std::istringstream words(first);
    words >> port_ >> page_ >> download_;
  }
  ~ChildServer() {
    send_line("quit");
    ::close(in_);
    if (pid_ > 0) {
      int status = 0;
      bool ended = wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 10s);
      if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    ::close(out_);
  }
  bool ok() const { return port_ > 0; }
  int pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& page() const { return page_; }
  const std::string& download() const { return download_; }
  std::size_t open_descriptors() const {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
  }
  std::string command(const std::string& line) {
    send_line(line);
    return read_line(10s);
  }

 private:
  void send_line(const std::string& line) { (void)!::write(in_, (line + "\n").data(), line.size() + 1); }
  std::string read_line(std::chrono::milliseconds limit) {
    std::string line;
    for (auto end = Clock::now() + limit; Clock::now() < end;) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int port_ = 0;
  std::string page_, download_;
};

TEST(ShareHostile, FloodBeyondTheDescriptorLimitLeavesTheShareServing) {
  test::TempDir scratch;
  auto dir = scratch.path();
  auto bytes = test::pattern_bytes(200000);
  test::write_file(dir / "a.bin", bytes);
  ChildServer server(256, dir / "a.bin");
  ASSERT_TRUE(server.ok());
  const long base_threads = proc_status("Threads", server.pid());

  // Idle connections from ten addresses, more than the server has descriptors.
  // Not waited for: a server out of descriptors leaves some in its queue. In
  // batches, so that the queue takes each one in.
  std::vector<int> held;
  for (int a = 0; a < 10; ++a, std::this_thread::sleep_for(100ms))
    for (int i = 0; i < 40; ++i)
      if (int s = connect_from("127.0.0." + std::to_string(a + 2), server.port(), 0, true); s >= 0) held.push_back(s);
  long peak_threads = 0;
  std::size_t peak_descriptors = 0;
  // Connections the full queue dropped come back with the client's SYN retry.
  auto sample = [&] {
    peak_threads = std::max(peak_threads, proc_status("Threads", server.pid()));
    peak_descriptors = std::max(peak_descriptors, server.open_descriptors());
    return peak_descriptors >= 250;
  };
  wait_until(sample, 8s);
  for (int i = 0; i < 10; ++i, std::this_thread::sleep_for(50ms)) sample();
  EXPECT_GE(peak_descriptors, 250u);  // the flood did use up the limit
  EXPECT_LE(peak_threads, base_threads + static_cast<long>(kMaxConnectionsPerShare) + 2);
  int busy = 0;
  for (int s : held) busy += status_line(read_now(s)) == "HTTP/1.1 503 Service Unavailable";
  EXPECT_GT(busy, 0);
  for (int s : held) ::close(s);

  auto r = test::raw_exchange(server.port(), get(server.download()));
  EXPECT_EQ(status_line(r), "HTTP/1.1 200 OK");
  EXPECT_TRUE(body_of(r) == bytes);
  auto phases = server.command("phases");
  EXPECT_NE(phases.find("ready"), std::string::npos) << phases;
  EXPECT_EQ(phases.find("failed"), std::string::npos) << phases;
}

TEST(ShareHostile, SlowAndIdleConnectionsBeyondTheCaps) {
  ShareFixture f;
  f.state().limits = ShareConnectionLimits{12, 4};
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "root/a.txt", "A");
  auto share = f.share({dir / "root"});
  ASSERT_TRUE(share.session);
  const long base_threads = proc_status("Threads");

  struct Held {
    int socket;
    bool slow;
    Clock::time_point opened;
    std::optional<Clock::duration> closed_after;
  };
  std::vector<Held> held;
  std::vector<std::string> refused;
  // Opens `count` connections from `source`; the slow ones start a request
  // they never finish. Waits for the refusals the caps call for (a loaded
  // machine answers late), then a little longer for any beyond them.
  auto open = [&](const std::string& source, int count, bool slow, std::size_t refusals) {
    std::vector<int> opened;
    const auto opened_at = Clock::now();
    for (int i = 0; i < count; ++i) {
      int s = connect_from(source, share.port);
      ASSERT_GE(s, 0);
      if (slow) send_text(s, "GET " + share.page + " HTTP/1.1\r\nX-Slow: ");
      opened.push_back(s);
    }
    std::vector<std::string> answers(opened.size());
    auto answered = [&] {
      std::size_t n = 0;
      for (std::size_t i = 0; i < opened.size(); ++i) {
        answers[i] += read_now(opened[i]);
        n += answers[i].find("\r\n\r\n") != std::string::npos;
      }
      return n >= refusals;
    };
    wait_until(answered, 5s);
    std::this_thread::sleep_for(200ms);
    answered();
    for (std::size_t i = 0; i < opened.size(); ++i) {
      const int s = opened[i];
      const auto& answer = answers[i];
      if (answer.empty()) {
        held.push_back({s, slow, opened_at, std::nullopt});
      } else {
        refused.push_back(answer);
        ::close(s);
      }
    }
  };
  open("127.0.0.2", 6, false, 2);
  open("127.0.0.3", 6, true, 2);
  EXPECT_EQ(held.size(), 8u);
  EXPECT_EQ(refused.size(), 4u);  // over the cap of each address

  // Another peer is served at once.
  auto started = Clock::now();
  auto listing = exchange_from("127.0.0.4", share.port, get(share.page));
  EXPECT_EQ(status_line(listing), "HTTP/1.1 200 OK");
  EXPECT_LT(Clock::now() - started, 2s);

  open("127.0.0.5", 3, false, 0);
  open("127.0.0.6", 1, false, 0);
  // Full, and this address holds nearly as many as any: nobody gives way to it.
  open("127.0.0.5", 1, false, 1);
  EXPECT_EQ(held.size(), 12u);
  ASSERT_EQ(refused.size(), 5u);
  for (const auto& answer : refused) {
    EXPECT_EQ(status_line(answer), "HTTP/1.1 503 Service Unavailable");
    EXPECT_NE(answer.find("\r\nRetry-After: 5\r\n"), std::string::npos);
  }
  EXPECT_LE(proc_status("Threads"), base_threads + 12 + 1);

  // However the bytes trickle in, a request has 10 s from accept.
  for (auto end = Clock::now() + 14s; Clock::now() < end;) {
    bool open_left = false;
    for (auto& h : held) {
      if (h.closed_after) continue;
      if (h.slow) send_text(h.socket, "a");
      char c;
      auto n = ::recv(h.socket, &c, 1, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN)) {
        h.closed_after = Clock::now() - h.opened;
      } else if (n > 0) {
        ADD_FAILURE() << "a reply to an unfinished request";
        h.closed_after = Clock::now() - h.opened;
      } else {
        open_left = true;
      }
    }
    if (!open_left) break;
    std::this_thread::sleep_for(500ms);
  }
  for (const auto& h : held) {
    ASSERT_TRUE(h.closed_after) << (h.slow ? "slow" : "idle") << " connection still open";
    EXPECT_GE(*h.closed_after, 9s);
    EXPECT_LE(*h.closed_after, 12s);
    ::close(h.socket);
  }
  EXPECT_TRUE(wait_until([&] { return share.session->connections.size() == 0; }));
  EXPECT_TRUE(wait_until([&] { return proc_status("Threads") <= base_threads; }));
}

TEST(ShareHostile, ManySlowReadersOfALargeListingStayWithinAMemoryBound) {
  ChildServer server(512, listing_folder(2500));
  ASSERT_TRUE(server.ok());
  const auto request = get(server.page(), "Accept-Language: en\r\n");
  auto warm = test::raw_exchange(server.port(), request, 20s);
  ASSERT_EQ(status_line(warm), "HTTP/1.1 200 OK");
  const auto page_size = body_of(warm).size();
  ASSERT_GT(page_size, std::size_t{1} << 20);
  std::this_thread::sleep_for(200ms);
  const long base_kib = proc_status("VmRSS", server.pid());

  std::atomic<bool> sampling{true};
  std::atomic<long> peak_kib{0};
  std::thread sampler([&] {
    while (sampling) {
      peak_kib = std::max(peak_kib.load(), proc_status("VmRSS", server.pid()));
      std::this_thread::sleep_for(20ms);
    }
  });
  constexpr int kReaders = 200;
  std::vector<int> readers;
  std::vector<std::string> got(kReaders);
  for (int i = 0; i < kReaders; ++i) {
    // Small windows keep the pages in the server while the readers pause.
    int s = connect_from("127.0.0." + std::to_string(2 + i / 25), server.port(), 65536);
    ASSERT_GE(s, 0);
    send_text(s, request);
    readers.push_back(s);
  }
  // Everyone takes a little, pauses a second, then reads on, all at once.
  auto read_round = [&](std::size_t enough, std::chrono::seconds limit) {
    std::vector<bool> done(kReaders, false);
    char buf[65536];
    for (auto end = Clock::now() + limit; Clock::now() < end;) {
      std::vector<pollfd> fds;
      for (int i = 0; i < kReaders; ++i)
        if (!done[i]) fds.push_back({readers[i], POLLIN, 0});
      if (fds.empty()) return;
      ::poll(fds.data(), fds.size(), 100);
      for (int i = 0; i < kReaders; ++i) {
        if (done[i]) continue;
        auto n = ::recv(readers[i], buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) got[i].append(buf, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno != EAGAIN) || got[i].size() >= enough) done[i] = true;
      }
    }
  };
  read_round(64 * 1024, 30s);
  std::this_thread::sleep_for(1s);
  read_round(SIZE_MAX, 150s);
  sampling = false;
  sampler.join();
  int whole = 0;
  for (int i = 0; i < kReaders; ++i) {
    ::close(readers[i]);
    whole += status_line(got[i]) == "HTTP/1.1 200 OK" && body_of(got[i]).size() == page_size;
  }
  EXPECT_EQ(whole, kReaders);
  // Measured: 6 MiB above the idle server (33 MiB once on a heavily loaded
  // machine); one copy per reader would be 260 MiB.
  EXPECT_LT(peak_kib.load() - base_kib, 64 * 1024) << "base " << base_kib << " KiB";
  std::fprintf(stderr, "memory: base %ld KiB, peak %ld KiB\n", base_kib, peak_kib.load());
  EXPECT_TRUE(wait_until([&] { return proc_status("VmRSS", server.pid()) < base_kib + 16 * 1024; }))
      << proc_status("VmRSS", server.pid()) << " KiB after, " << base_kib << " KiB before";
}

TEST(ShareHostile, ReaderPausingMidPageGetsTheWholePage) {
  ShareFixture f;
  auto share = f.share({listing_folder(10000)});
  ASSERT_TRUE(share.session);
  int s = connect_from("127.0.0.1", share.port, 16384);
  ASSERT_GE(s, 0);
  send_text(s, get(share.page));
  std::string got;
  char buf[16384];
  auto n = ::recv(s, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  got.append(buf, static_cast<std::size_t>(n));
  std::this_thread::sleep_for(1200ms);
  got += read_to_end(s, 20s);
  ::close(s);
  auto length_at = got.find("Content-Length: ");
  ASSERT_NE(length_at, std::string::npos);
  EXPECT_EQ(body_of(got).size(), std::stoul(got.substr(length_at + 16)));
  EXPECT_TRUE(got.ends_with("</main></html>"));
}

TEST(ShareHostile, AnEndedShareAnswersHeldConnectionsWithGone) {
  for (bool expire : {false, true}) {
    ShareFixture f;
    test::TempDir scratch;
    auto dir = scratch.path();
    test::write_file(dir / "root/a.txt", "A");
    auto share = f.share({dir / "root"}, std::string("secret1"));
    ASSERT_TRUE(share.session);
    const auto cookie = "Cookie: quon_share_auth=" + share.session->auth_cookie_value + "\r\n";
    // A listing, a right code and a download, each sent but for its last bytes.
    const std::string unfinished[] = {
        "GET " + share.page + " HTTP/1.1\r\n" + cookie,
        "POST " + share.page + " HTTP/1.1\r\nContent-Length: 12\r\n\r\ncode=se",
        "GET " + share.download + "?path=a.txt HTTP/1.1\r\n" + cookie,
    };
    std::vector<int> held;
    for (const auto& text : unfinished) {
      held.push_back(connect_from("127.0.0.1", share.port));
      send_text(held.back(), text);
    }
    ASSERT_TRUE(wait_until([&] { return share.session->connections.size() == 3; }));
    if (expire) {
      share.session->expires_at_secs = unix_now_secs();
    } else {
      ASSERT_TRUE(stop_share_session(f.app(), f.state(), share.snapshot["sessionId"].get<std::string>()));
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
      auto answer = read_to_end(held[i], 3s);
      EXPECT_EQ(status_line(answer), "HTTP/1.1 410 Gone") << unfinished[i] << expire;
      EXPECT_EQ(body_of(answer), "Share expired or stopped.") << unfinished[i];
      ::close(held[i]);
    }
    EXPECT_TRUE(wait_until([&] { return f.state().threads.running() == 0; })) << expire;
    EXPECT_EQ(f.phase(share), expire ? "expired" : "stopped");
  }
}

// Peers that hold connections open: `count` of them spread over `addresses`
// source addresses, each one back a second after the server closes it. Slow
// ones start a request and add a byte to it every half second. Runs on a
// thread of its own until the crowd is destroyed.
class Crowd {
 public:
  Crowd(int port, const std::string& request_start, int count, int addresses, bool slow)
      : worker_([=, this] { run(port, request_start, count, addresses, slow); }) {}
  ~Crowd() {
    done_ = true;
    worker_.join();
  }
  int held() const { return held_.load(); }

 private:
  struct Peer {
    std::string source;
    int socket = -1;
    Clock::time_point reconnect_at{};
    Clock::time_point trickle_at{};
    bool started = false;
  };
  void run(int port, const std::string& request_start, int count, int addresses, bool slow) {
    std::vector<Peer> peers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      peers[static_cast<std::size_t>(i)].source = "127.0.2." + std::to_string(2 + i % addresses);
    while (!done_) {
      const auto now = Clock::now();
      int open = 0;
      for (auto& p : peers) {
        if (p.socket < 0 && now >= p.reconnect_at) {
          p.socket = connect_from(p.source, port, 0, true);
          p.trickle_at = now;
          p.started = false;
          if (p.socket < 0) p.reconnect_at = now + 1s;
        }
        if (p.socket < 0) continue;
        char buf[4096];
        auto n = ::recv(p.socket, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) {
          ::close(p.socket);
          p.socket = -1;
          p.reconnect_at = now + 1s;
          continue;
        }
        ++open;
        if (slow && now >= p.trickle_at) {
          auto text = p.started ? std::string("a") : request_start;
          if (::send(p.socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) p.started = true;
          p.trickle_at = now + 500ms;
        }
      }
      held_ = open;
      std::this_thread::sleep_for(20ms);
    }
    for (auto& p : peers)
      if (p.socket >= 0) ::close(p.socket);
  }
  std::atomic<bool> done_{false};
  std::atomic<int> held_{0};
  std::thread worker_;
};

// Connections held open by many peers fill the share; a browser from another
// address still gets its pages, each within two seconds.
TEST(ShareHostile, PeersHoldingTheShareFullDoNotKeepANewAddressOut) {
  struct Case {
    const char* name;
    int connections;
    int addresses;
    bool slow;
  };
  const Case cases[] = {
      {"idle", 3000, 100, false},
      {"slowloris", 300, 10, true},
  };
  for (const auto& c : cases) {
    ShareFixture f;
    test::TempDir scratch;
    test::write_file(scratch.path() / "root/a.txt", "A");
    auto share = f.share({scratch.path() / "root"});
    ASSERT_TRUE(share.session);
    Crowd crowd(share.port, "GET " + share.page + " HTTP/1.1\r\nX-Slow: ", c.connections, c.addresses, c.slow);
    ASSERT_TRUE(wait_until([&] { return share.session->connections.size() >= kMaxConnectionsPerShare; }, 10s))
        << c.name;
    int served = 0;
    std::string missed;
    for (int i = 0; i < 10; ++i) {
      auto started = Clock::now();
      auto answer = exchange_from("127.0.0.1", share.port, get(share.page));
      auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      if (status_line(answer) == "HTTP/1.1 200 OK" && took < 2s) ++served;
      else missed += " [" + status_line(answer) + " after " + std::to_string(took.count()) + " ms]";
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(served, 9) << c.name << missed;
    EXPECT_LE(share.session->connections.size(), kMaxConnectionsPerShare + kMaxConnectionsPerPeer) << c.name;
  }
}

// Five peers start a download of a share allowing five and stop reading: once
// they have taken nothing for the stall limit they are dropped, and a sixth
// peer downloads the file.
TEST(ShareHostile, StalledDownloadsDoNotHoldTheDownloadLimit) {
  ShareFixture f;
  f.state().limits.stalled_send = 1s;
  test::TempDir scratch;
  auto bytes = test::pattern_bytes(16 << 20);
  test::write_file(scratch.path() / "big.bin", bytes);
  auto share = f.share({scratch.path() / "big.bin"});
  ASSERT_TRUE(share.session);
  std::vector<int> stalled;
  for (int i = 0; i < 5; ++i) {
    stalled.push_back(connect_from("127.0.0." + std::to_string(2 + i), share.port, 4096));
    send_text(stalled.back(), get(share.download));
  }
  ASSERT_TRUE(wait_until([&] { return share.session->active_downloads.load() == 5; }));
  auto first = exchange_from("127.0.0.7", share.port, get(share.download));
  EXPECT_EQ(body_of(first), "Download limit reached.");
  ASSERT_TRUE(wait_until([&] { return share.session->active_downloads.load() == 0; }, 5s));
  EXPECT_EQ(take_share_snapshot(*share.session).error_code.value_or(""), "TRANSFER_INTERRUPTED");
  auto sixth = exchange_from("127.0.0.7", share.port, get(share.download));
  EXPECT_EQ(status_line(sixth), "HTTP/1.1 200 OK");
  EXPECT_TRUE(body_of(sixth) == bytes);
  EXPECT_EQ(share.session->completed_downloads.load(), 1u);
  for (int s : stalled) ::close(s);
}

// After Stop, what the server had queued for a peer that was slow to read
// does not reach it: the connection is reset.
TEST(ShareHostile, StopDropsTheBytesQueuedForAHeldDownload) {
  ShareFixture f;
  test::TempDir scratch;
  test::write_file(scratch.path() / "big.bin", test::pattern_bytes(64 << 20));
  auto share = f.share({scratch.path() / "big.bin"});
  ASSERT_TRUE(share.session);
  int s = connect_from("127.0.0.2", share.port, 16384);
  send_text(s, get(share.download));
  // Takes the start and then stops reading, so the server's send queue fills
  // to what the kernel allows.
  ASSERT_TRUE(wait_until([&] { return !read_now(s).empty(); }));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(stop_share_session(f.app(), f.state(), share.snapshot["sessionId"].get<std::string>()));
  ASSERT_TRUE(wait_until([&] { return share.session->active_downloads.load() == 0; }));
  auto after = read_to_end(s, 3s).size();
  ::close(s);
  EXPECT_LT(after, 512u << 10) << after << " bytes still arrived after the stop";
}

std::string post_code(const ShareFixture::Share& share, const std::string& source, const std::string& code) {
  std::string body = "code=" + code;
  return status_line(exchange_from(source, share.port, "POST " + share.page + " HTTP/1.1\r\nContent-Length: " +
                                                           std::to_string(body.size()) + "\r\n\r\n" + body));
}

TEST(ShareHostile, WrongCodesFromManyAddressesHoldEachToOneGuessButNeverLockOutTheRightCode) {
  ShareFixture f;
  test::TempDir scratch;
  test::write_file(scratch.path() / "a.txt", "A");
  auto share = f.share({scratch.path() / "a.txt"}, std::string("secret1"));
  ASSERT_TRUE(share.session);
  // Two guesses from each of ten addresses: none of them is locked on its own.
  for (int a = 2; a <= 11; ++a)
    for (int i = 0; i < 2; ++i) EXPECT_EQ(post_code(share, "127.0.0." + std::to_string(a), "guess00"), "HTTP/1.1 403 Forbidden");
  {
    std::lock_guard lock(share.session->access_mutex);
    EXPECT_EQ(share.session->share_failures.size(), kShareLockoutFailures);
  }
  // Under attack an address with a recent wrong code is not compared at all,
  // even with the right one; a fresh address is.
  EXPECT_EQ(post_code(share, "127.0.0.2", "secret1"), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(post_code(share, "127.0.0.12", "secret1"), "HTTP/1.1 303 See Other");
  EXPECT_EQ(post_code(share, "127.0.0.13", "guess00"), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(post_code(share, "127.0.0.13", "guess01"), "HTTP/1.1 403 Forbidden");
  {
    std::lock_guard lock(share.session->access_mutex);
    EXPECT_EQ(share.session->access_failures.at("127.0.0.13").failures, 1u);  // the second was not compared
    for (auto& at : share.session->share_failures) at -= kShareLockoutWindow;  // the attack is over
    share.session->access_failures.at("127.0.0.2").last_failure -= kLockoutWindow;
  }
  EXPECT_EQ(post_code(share, "127.0.0.2", "secret1"), "HTTP/1.1 303 See Other");
}

// Guesses keep arriving from rotating addresses while someone who knows the
// code signs in again and again: every one of their tries opens the share.
TEST(ShareHostile, TheRightCodeOpensTheShareDuringAGuessingRun) {
  ShareFixture f;
  test::TempDir scratch;
  test::write_file(scratch.path() / "a.txt", "A");
  auto share = f.share({scratch.path() / "a.txt"}, std::string("secret1"));
  ASSERT_TRUE(share.session);
  // Compares at the guesser's pace; each try of the right code waits its turn behind at most one guess.
  share.session->guess_budget.set_limits({std::chrono::milliseconds(50), 5, std::chrono::seconds(20)});
  std::atomic<bool> done{false};
  std::atomic<int> guesses{0};
  std::thread guesser([&] {
    // 20 a second, well past the share's budget of wrong codes within a second.
    for (int i = 0; i < 60 && !done; ++i) {
      (void)post_code(share, "127.0.1." + std::to_string(2 + i % 200), "guess" + std::to_string(i));
      ++guesses;
      std::this_thread::sleep_for(50ms);
    }
  });
  ASSERT_TRUE(wait_until([&] { return guesses.load() >= static_cast<int>(kShareLockoutFailures); }));
  int opened = 0, tries = 0;
  for (; tries < 10; ++tries) {
    if (post_code(share, "127.0.0.1", "secret1") == "HTTP/1.1 303 See Other") ++opened;
    std::this_thread::sleep_for(100ms);
  }
  done = true;
  guesser.join();
  EXPECT_EQ(opened, tries);
}

}  // namespace
}  // namespace norlet::local_share
