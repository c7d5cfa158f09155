// The share's bounds under peers that push them: threads under a fast stream
// of requests, guesses from many addresses, slow readers of large pages, a
// stop during a held listing, and a download manager's parallel ranges.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>

#include "local_share/share_connections.h"
#include "local_share/share_pages.h"
#include "share_fixture.h"

namespace norlet::local_share {
namespace {
namespace bounds {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::body_of;
using test::connect_from;
using test::exchange_from;
using test::read_now;
using test::read_to_end;
using test::send_text;
using test::get;
using test::proc_status;
using test::ShareFixture;
using test::status_line;
using test::wait_until;
namespace fs = std::filesystem;

std::string post_code(int port, const std::string& page, const std::string& source, const std::string& code,
                      std::chrono::milliseconds limit = 5s) {
  std::string body = "code=" + code;
  return status_line(exchange_from(
      source, port, "POST " + page + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
      limit));
}

// A folder whose listing page is a few MiB, more than loopback's socket buffers hold.
fs::path big_listing(const fs::path& where) {
  auto dir = where / "many";
  fs::create_directories(dir);
  char name[64];
  for (int i = 0; i < 8000; ++i) {
    std::snprintf(name, sizeof name, "file-with-a-fairly-long-name-%05d.txt", i);
    std::ofstream(dir / name);
  }
  return dir;
}

// 24 clients on one address ask for the share page as fast as answers come:
// the threads stay within the caps and are back to the base soon after.
TEST(ShareBounds, ThreadsOfAFastStreamEndWithTheirConnections) {
  ShareFixture f;
  test::TempDir scratch;
  test::write_file(scratch.path() / "root/a.txt", "A");
  auto share = f.share({scratch.path() / "root"});
  ASSERT_TRUE(share.session);
  ASSERT_EQ(status_line(exchange_from("127.0.0.1", share.port, get(share.page))), "HTTP/1.1 200 OK");
  ASSERT_TRUE(wait_until([&] { return share.session->connections.size() == 0; }));
  const long base = proc_status("Threads");
  std::atomic<bool> done{false};
  std::atomic<long> peak{0};
  std::atomic<int> answers{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 24; ++i) {
    clients.emplace_back([&] {
      for (int n = 0; n < 100000 && !done; ++n)
        if (status_line(exchange_from("127.0.0.5", share.port, get(share.page))) == "HTTP/1.1 200 OK") ++answers;
    });
  }
  for (auto end = Clock::now() + 4s; Clock::now() < end;) {
    peak = std::max(peak.load(), proc_status("Threads"));
    std::this_thread::sleep_for(5ms);
  }
  done = true;
  for (auto& t : clients) t.join();
  EXPECT_GT(answers.load(), 100);
  // The clients' own 24 threads, the caps of one address, and a few more.
  EXPECT_LE(peak.load() - base, 24 + static_cast<long>(kMaxConnectionsPerPeer) + 8)
      << "base " << base << ", peak " << peak.load();
  auto settled = Clock::now();
  EXPECT_TRUE(wait_until([&] { return proc_status("Threads") <= base; }, 2s))
      << proc_status("Threads") << " threads, base " << base;
  EXPECT_LT(Clock::now() - settled, 2s);
  // The listener joins ended threads within one of its rounds.
  EXPECT_TRUE(wait_until([&] { return share.session->connections.size() == 0; }, 1s))
      << share.session->connections.size();
}

// Wrong codes from a new address every time, from eight clients at once: the
// share compares no more than its budget allows, whatever the addresses.
TEST(ShareBounds, GuessesFromManyAddressesStayWithinTheShareBudget) {
  ShareFixture f;
  test::TempDir scratch;
  test::write_file(scratch.path() / "a.txt", "A");
  auto share = f.share({scratch.path() / "a.txt"}, std::string("secret1"));
  ASSERT_TRUE(share.session);
  std::atomic<int> compared{0}, next{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> guessers;
  const auto started = Clock::now();
  for (int g = 0; g < 8; ++g) {
    guessers.emplace_back([&] {
      for (int n = 0; n < 5000 && !done; ++n) {
        int i = next++;
        auto source = "127.3." + std::to_string(i / 250) + "." + std::to_string(2 + i % 250);
        if (post_code(share.port, share.page, source, "guess" + std::to_string(i), 30s) == "HTTP/1.1 403 Forbidden")
          ++compared;
      }
    });
  }
  std::this_thread::sleep_for(3s);
  const auto window = Clock::now() - started;
  const int in_window = compared.load();
  done = true;
  // Guesses still waiting for their turn end with the share.
  ASSERT_TRUE(stop_share_session(f.app(), f.state(), share.snapshot["sessionId"].get<std::string>()));
  for (auto& t : guessers) t.join();
  const GuessBudgetLimits budget;
  auto allowed = static_cast<int>(budget.burst + window / budget.interval + 1);
  EXPECT_LE(in_window, allowed) << next.load() << " guesses sent";
  EXPECT_GT(in_window, 0);
}

// Someone who proved the code once is not held behind the guessers; the
// right code from an address that has not failed opens the share.
TEST(ShareBounds, ARightCodeWaitsItsTurnAndAProvenAddressSkipsTheQueue) {
  ShareFixture f;
  test::TempDir scratch;
  test::write_file(scratch.path() / "a.txt", "A");
  auto share = f.share({scratch.path() / "a.txt"}, std::string("secret1"));
  ASSERT_TRUE(share.session);
  share.session->guess_budget.set_limits({1s, 1, 20s});
  EXPECT_EQ(post_code(share.port, share.page, "127.0.0.9", "secret1"), "HTTP/1.1 303 See Other");
  // Three guesses take the next three turns.
  std::vector<std::thread> guessers;
  for (int i = 0; i < 3; ++i)
    guessers.emplace_back([&, i] { (void)post_code(share.port, share.page, "127.0.4." + std::to_string(2 + i), "x", 10s); });
  std::this_thread::sleep_for(200ms);
  auto started = Clock::now();
  EXPECT_EQ(post_code(share.port, share.page, "127.0.0.9", "secret1"), "HTTP/1.1 303 See Other");
  EXPECT_LT(Clock::now() - started, 500ms);
  started = Clock::now();
  EXPECT_EQ(post_code(share.port, share.page, "127.0.0.10", "secret1", 10s), "HTTP/1.1 303 See Other");
  EXPECT_GE(Clock::now() - started, 2s);  // behind the guesses, not refused
  for (auto& t : guessers) t.join();
}

TEST(ShareBounds, PerAddressRecordsAreBounded) {
  ShareFixture f;
  test::TempDir scratch;
  test::write_file(scratch.path() / "a.txt", "A");
  auto share = f.share({scratch.path() / "a.txt"}, std::string("secret1"));
  ASSERT_TRUE(share.session);
  share.session->guess_budget.set_limits({0ms, 1, 0ms});
  for (int i = 0; i < static_cast<int>(kMaxAccessRecords) + 500; ++i)
    (void)verify_access_code(*share.session, "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250), "code=x");
  std::lock_guard lock(share.session->access_mutex);
  EXPECT_LE(share.session->access_failures.size(), kMaxAccessRecords);
}

// Eight, sixteen and sixty-four addresses fill the share with requests for a
// large listing that they read a kilobyte at a time: a newcomer still gets
// its pages.
TEST(ShareBounds, SlowReadersOfALargeListingGiveWayToANewcomer) {
  test::TempDir scratch;
  auto folder = big_listing(scratch.path());
  for (int addresses : {8, 16, 64}) {
    ShareFixture f;
    auto share = f.share({folder});
    ASSERT_TRUE(share.session);
    const auto request = get(share.page, "Accept-Language: en\r\n");
    ASSERT_EQ(status_line(exchange_from("127.0.0.1", share.port, request, 20s)), "HTTP/1.1 200 OK");
    std::vector<int> slow;
    for (std::size_t i = 0; i < kMaxConnectionsPerShare; ++i) {
      int s = connect_from("127.0.5." + std::to_string(2 + i % addresses), share.port, 4096);
      if (s < 0) continue;
      send_text(s, request);
      slow.push_back(s);
    }
    ASSERT_TRUE(wait_until([&] { return share.session->connections.size() >= kMaxConnectionsPerShare; }, 10s))
        << addresses << ": " << share.session->connections.size();
    int served = 0;
    std::string missed;
    for (int i = 0; i < 10; ++i) {
      for (int s : slow) {
        char buf[1024];
        (void)!::recv(s, buf, sizeof buf, MSG_DONTWAIT);
      }
      auto answer = exchange_from("127.0.0.1", share.port, request, 10s);
      if (status_line(answer) == "HTTP/1.1 200 OK" && answer.ends_with("</main></html>")) ++served;
      else missed += " [" + status_line(answer) + "]";
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(served, 9) << addresses << " addresses:" << missed;
    for (int s : slow) ::close(s);
  }
}

// A listing held by a peer that stopped reading: after Stop, what the server
// had queued for it does not arrive.
TEST(ShareBounds, StopCutsAHeldListing) {
  test::TempDir scratch;
  auto folder = big_listing(scratch.path());
  for (bool expire : {false, true}) {
    ShareFixture f;
    auto share = f.share({folder});
    ASSERT_TRUE(share.session);
    int s = connect_from("127.0.0.2", share.port, 16384);
    send_text(s, get(share.page));
    ASSERT_TRUE(wait_until([&] { return !read_now(s).empty(); }, 10s));
    // Long enough for the server to have handed the kernel all it takes.
    std::this_thread::sleep_for(2s);
    if (expire) {
      share.session->expires_at_secs = unix_now_secs();
    } else {
      ASSERT_TRUE(stop_share_session(f.app(), f.state(), share.snapshot["sessionId"].get<std::string>()));
    }
    ASSERT_TRUE(wait_until([&] { return share.session->connections.size() == 0; }, 5s));
    auto after = read_to_end(s, 3s).size();
    ::close(s);
    EXPECT_LT(after, 64u << 10) << (expire ? "expiry: " : "stop: ") << after << " bytes still arrived";
  }
}

// A listing its peer is reading when the share ends: beyond what the peer's
// kernel already held, less than 64 KiB arrives after the end, whether the
// end is a stop or the expiry, and however far ahead the server had queued.
TEST(ShareBounds, AListingBeingReadEndsWithTheShare) {
  test::TempDir scratch;
  auto folder = big_listing(scratch.path());
  for (bool expire : {false, true}) {
    ShareFixture f;
    auto share = f.share({folder});
    ASSERT_TRUE(share.session);
    const auto page_size = exchange_from("127.0.0.1", share.port, get(share.page), 20s).size();
    int s = connect_from("127.0.0.2", share.port, 16384);
    send_text(s, get(share.page));
    std::atomic<std::size_t> received{0};
    std::atomic<std::size_t> at_end{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> hurry{false};
    std::atomic<bool> closed{false};
    // Slower than the server sends, so it queues ahead; from shortly before
    // the end it takes all there is every 2 ms (some 16 MB/s, a fast LAN),
    // so bytes let through late show.
    std::thread reader([&] {
      char buf[65536];
      for (auto end = Clock::now() + 20s; Clock::now() < end;) {
        if (!ended && session_has_ended(*share.session)) {
          // What this side's kernel holds already was let out before the end.
          int queued = 0;
          (void)::ioctl(s, FIONREAD, &queued);
          at_end = received.load() + static_cast<std::size_t>(std::max(queued, 0));
          ended = true;
        }
        const auto expiry = std::chrono::system_clock::time_point(std::chrono::seconds(share.session->expires_at_secs));
        const bool fast = hurry || ended || expiry - std::chrono::system_clock::now() < 150ms;
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 1) < 0) break;
        auto n = ::recv(s, buf, fast ? sizeof buf : 2048, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        if (n > 0) received += static_cast<std::size_t>(n);
        std::this_thread::sleep_for(fast ? 2ms : 4ms);
      }
      closed = true;
    });
    ASSERT_TRUE(wait_until([&] { return received.load() >= (64u << 10); }, 20s));
    if (expire) {
      // At the next whole second but one, as a share's expiry comes.
      share.session->expires_at_secs = unix_now_secs() + 2;
    } else {
      std::this_thread::sleep_for(300ms);
      hurry = true;
      std::this_thread::sleep_for(150ms);
      ASSERT_TRUE(stop_share_session(f.app(), f.state(), share.snapshot["sessionId"].get<std::string>()));
    }
    EXPECT_TRUE(wait_until([&] { return closed.load(); }, 20s));
    reader.join();
    ::close(s);
    ASSERT_TRUE(ended.load());
    ASSERT_LT(received.load(), page_size) << "the reader got the whole page of " << page_size << " bytes before the end";
    const auto after = received.load() - at_end;
    EXPECT_LT(after, 64u << 10) << (expire ? "expiry: " : "stop: ") << after << " bytes arrived after the end";
  }
}

struct Ranged {
  std::string status;
  std::string body;
};
// Sends every range request on its own connection before reading any, as a
// download manager does; small windows keep each one running meanwhile.
std::vector<Ranged> fetch_ranges_together(const std::string& source, const ShareFixture::Share& share,
                                          std::uint64_t size, int count) {
  const std::uint64_t piece = size / count;
  std::vector<int> sockets;
  for (int i = 0; i < count; ++i) {
    sockets.push_back(connect_from(source, share.port, 16384));
    send_text(sockets.back(), get(share.download, "Range: bytes=" + std::to_string(i * piece) + "-" +
                                                      std::to_string((i + 1) * piece - 1) + "\r\n"));
  }
  std::this_thread::sleep_for(300ms);
  std::vector<Ranged> out(count);
  std::vector<std::string> raw(count);
  std::vector<bool> done(count, false);
  char buf[65536];
  for (auto end = Clock::now() + 30s; Clock::now() < end;) {
    std::vector<pollfd> fds;
    for (int i = 0; i < count; ++i)
      if (!done[i]) fds.push_back({sockets[i], POLLIN, 0});
    if (fds.empty()) break;
    ::poll(fds.data(), fds.size(), 100);
    for (int i = 0; i < count; ++i) {
      if (done[i]) continue;
      auto n = ::recv(sockets[i], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) raw[i].append(buf, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN)) done[i] = true;
    }
  }
  for (int i = 0; i < count; ++i) {
    ::close(sockets[i]);
    out[i] = {status_line(raw[i]), body_of(raw[i])};
  }
  return out;
}

// A download manager fetches one file in eight parallel ranges from a share
// allowing five downloads: every range is served and the share counts one.
TEST(ShareBounds, ParallelRangesOfOneFileFromOnePeerCountAsOneDownload) {
  ShareFixture f;
  test::TempDir scratch;
  auto bytes = test::pattern_bytes(32 << 20);
  test::write_file(scratch.path() / "big.bin", bytes);
  auto share = f.share({scratch.path() / "big.bin"});
  ASSERT_TRUE(share.session);
  auto got = fetch_ranges_together("127.0.0.2", share, bytes.size(), 8);
  std::string joined;
  for (auto& g : got) {
    EXPECT_EQ(g.status, "HTTP/1.1 206 Partial Content");
    joined += g.body;
  }
  EXPECT_TRUE(joined == bytes);
  EXPECT_EQ(share.session->completed_downloads.load(), 1u);
  EXPECT_EQ(f.phase(share), "ready");
  // Another peer's ranges are a download of their own; so is a whole-file
  // request by the first peer.
  EXPECT_EQ(fetch_ranges_together("127.0.0.3", share, 1024, 1)[0].status, "HTTP/1.1 206 Partial Content");
  auto whole = exchange_from("127.0.0.2", share.port, get(share.download), 20s);
  EXPECT_EQ(status_line(whole), "HTTP/1.1 200 OK");
  EXPECT_EQ(share.session->completed_downloads.load(), 3u);
  EXPECT_EQ(share.session->active_downloads.load(), 0u);
}

// With a limit of one, a manager's ranges all finish before the share counts
// the download and completes.
TEST(ShareBounds, RangesOfTheLastAllowedDownloadAllFinish) {
  ShareFixture f;
  test::TempDir scratch;
  auto bytes = test::pattern_bytes(64 << 20);
  test::write_file(scratch.path() / "big.bin", bytes);
  auto share = f.share({scratch.path() / "big.bin"}, std::nullopt, 1);
  ASSERT_TRUE(share.session);
  auto got = fetch_ranges_together("127.0.0.2", share, bytes.size(), 4);
  for (auto& g : got) EXPECT_EQ(g.body.size(), bytes.size() / 4) << g.status;
  EXPECT_EQ(share.session->completed_downloads.load(), 1u);
  EXPECT_EQ(f.phase(share), "completed");
}

}  // namespace bounds
}  // namespace
}  // namespace norlet::local_share
