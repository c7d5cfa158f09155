/*
 * Drives live shares through curl, GNU tar and raw sockets, and checks both what a peer receives
 * and what the session records about it. A test shares files through its fixture, sends requests
 * to the share's port, then reads the snapshot, the counters or the application state. The slow
 * client leaves most of a 24 MiB body unread, so a test can pause, stop or alter the source while
 * the transfer is still open. The server works on threads of its own, so a change that may land
 * after the client's last byte is polled for with wait_until.
 */
#include <gtest/gtest.h>

#include <regex>

#include "share_fixture.h"

namespace norlet::local_share {
namespace {

using namespace std::chrono_literals;
using test::raw_exchange;
using test::shell;
using test::ShareFixture;
namespace fs = std::filesystem;

using test::body_of;
using test::get;
using test::status_line;
using test::wait_until;

TEST(ShareServer, FileDownloadsAndRangesWithCurl) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  auto bytes = test::pattern_bytes(300000);
  test::write_file(dir / "data.bin", bytes);
  // The limit of 1000 keeps the share open: a share created without a limit allows 5 downloads,
  // and this test completes six.
  auto share = f.share({dir / "data.bin"}, std::nullopt, 1000);
  ASSERT_TRUE(share.session);
  auto out = dir / "out.bin";
  // The body goes to the file through -o, so the command's own output is just the status code that
  // -w prints.
  auto full = shell("curl -s -o " + out.string() + " -w '%{http_code}' '" + share.base + share.download + "'");
  EXPECT_EQ(full.out, "200");
  EXPECT_TRUE(test::read_file(out) == bytes);

  struct Case { const char* range; std::string content_range; std::string expected; };
  // Both ends of a range are inclusive, so 0-99 is 100 bytes. The third range ends beyond the file
  // and is clamped to the last byte, 299999, which leaves ten bytes from 299990 on.
  const Case cases[] = {
      {"bytes=0-99", "bytes 0-99/300000", bytes.substr(0, 100)},
      {"bytes=100-", "bytes 100-299999/300000", bytes.substr(100)},
      {"bytes=299990-400000", "bytes 299990-299999/300000", bytes.substr(299990)},
  };
  for (const auto& c : cases) {
    auto r = shell("curl -s -D " + (dir / "h").string() + " -o " + out.string() + " -H 'Range: " + c.range + "' '" +
                   share.base + share.download + "'");
    // Each pass writes the same two files, so headers and body must be compared before the next
    // request overwrites them.
    auto head = test::read_file(dir / "h");
    EXPECT_EQ(status_line(head), "HTTP/1.1 206 Partial Content") << c.range;
    EXPECT_NE(head.find("Content-Range: " + c.content_range + "\r\n"), std::string::npos) << c.range;
    EXPECT_TRUE(test::read_file(out) == c.expected) << c.range;
  }
  // A suffix range, a range past the end and a range under an If-Range (the
  // answers carry no validator it could match) get the whole file.
  for (std::string headers : {"Range: bytes=-100\r\n", "Range: bytes=300000-\r\n",
                              "Range: bytes=0-99\r\nIf-Range: \"v1\"\r\n",
                              "If-Range: Wed, 21 Oct 2015 07:28:00 GMT\r\nRange: bytes=0-99\r\n"}) {
    // Ignoring the range means status 200 with all 300000 bytes, not an error such as 416.
    auto r = raw_exchange(share.port, get(share.download, headers));
    EXPECT_EQ(status_line(r), "HTTP/1.1 200 OK") << headers;
    EXPECT_TRUE(body_of(r) == bytes) << headers;
  }
  // The sixth whole answer: one went to curl and four to the loop above.
  auto head = raw_exchange(share.port, get(share.download));
  EXPECT_NE(head.find("Content-Disposition: attachment; filename=\"data.bin\"; filename*=UTF-8''data.bin\r\n"),
            std::string::npos);
  // Matching both headers as one string also fixes their order.
  EXPECT_NE(head.find("Accept-Ranges: bytes\r\nContent-Length: 300000\r\n"), std::string::npos);
  EXPECT_EQ(head.find("Content-Security-Policy"), std::string::npos);
  // The three ranges came from the same peer right after its whole download
  // of the file, so they count with it: six downloads, not nine.
  EXPECT_EQ(take_share_snapshot(*share.session).completed_downloads, 6u);
  EXPECT_EQ(f.phase(share), "ready");
}

TEST(ShareServer, RoutesAndRefusals) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "root/a.txt", "A");
  test::write_file(dir / "outside.txt", "secret");
  // The link "up" leads to the parent of the shared root, so root/up/outside.txt exists on disk
  // and yet leaves the share without any ".." in its path. link.txt reaches the same file in one
  // step.
  fs::create_directory_symlink(dir, dir / "root/up");
  fs::create_symlink(dir / "outside.txt", dir / "root/link.txt");
  auto share = f.share({dir / "root"});
  ASSERT_TRUE(share.session);
  struct Case { std::string request; std::string status; std::string body; };
  // The method is matched with its case, so "get" is refused like HEAD. The page route tells an
  // unsafe path (403) from a missing one (404), while the download route answers 404 to both.
  // Percent-encoded paths must be judged after decoding: %2e%2e%2f is "../" and %2Fetc begins an
  // absolute path.
  const Case cases[] = {
      {"HEAD " + share.page + " HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", "GET only."},
      {"get " + share.page + " HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", "GET only."},
      {"POST " + share.download + " HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "Not found."},
      {get(share.page + "/"), "HTTP/1.1 404 Not Found", "Not found."},
      {get("/S/" + share.session->token), "HTTP/1.1 404 Not Found", "Not found."},
      {get("/s/" + std::string(48, '0')), "HTTP/1.1 404 Not Found", "Not found."},
      {get(share.page + "?path=../"), "HTTP/1.1 403 Forbidden", "Unsafe path."},
      {get(share.page + "?path=%2e%2e"), "HTTP/1.1 403 Forbidden", "Unsafe path."},
      {get(share.page + "?path=up"), "HTTP/1.1 404 Not Found", "Not found."},
      {get(share.download + "?path=../outside.txt"), "HTTP/1.1 404 Not Found", "Not found."},
      {get(share.download + "?path=%2e%2e%2foutside.txt"), "HTTP/1.1 404 Not Found", "Not found."},
      {get(share.download + "?path=link.txt"), "HTTP/1.1 404 Not Found", "Not found."},
      {get(share.download + "?path=up/outside.txt"), "HTTP/1.1 404 Not Found", "Not found."},
      {get(share.download + "?path=%2Fetc%2Fpasswd"), "HTTP/1.1 404 Not Found", "Not found."},
  };
  for (const auto& c : cases) {
    auto r = raw_exchange(share.port, c.request);
    EXPECT_EQ(status_line(r), c.status) << c.request;
    EXPECT_EQ(body_of(r), c.body) << c.request;
    // The file outside the root holds just this word, so finding it anywhere in a reply, headers
    // included, would mean that a path or link had led out of the share.
    EXPECT_EQ(r.find("secret"), std::string::npos) << c.request;
  }
  // Oversized or broken requests are closed without a reply.
  EXPECT_EQ(raw_exchange(share.port, "GET / HTTP/1.1\r\nX: " + std::string(17000, 'a') + "\r\n\r\n"), "");
  // An empty result means the connection was accepted and closed without a byte; a refused one
  // would read "connect failed". The byte 0xFF cannot occur in UTF-8 text.
  EXPECT_EQ(raw_exchange(share.port, "GET /\xFF HTTP/1.1\r\n\r\n"), "");

  // The page's language follows the request: en-US selects the page marked "en".
  auto listing = raw_exchange(share.port, get(share.page, "Accept-Language: en-US\r\n"));
  EXPECT_EQ(status_line(listing), "HTTP/1.1 200 OK");
  EXPECT_NE(listing.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(listing.find("a.txt"), std::string::npos);
  EXPECT_EQ(listing.find("link.txt"), std::string::npos);  // links are left out
  // The brackets restrict the match to the whole text of an element, as the letters "up" may well
  // occur elsewhere in the page.
  EXPECT_EQ(listing.find(">up<"), std::string::npos);
  EXPECT_NE(listing.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
}

TEST(ShareServer, AccessCodeCookieAndLockout) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "a.txt", "payload");
  auto share = f.share({dir / "a.txt"}, std::string("secret1"));
  ASSERT_TRUE(share.session);
  auto url = share.base + share.page;
  // Without the cookie the page route serves the code form, while the download route below answers
  // 403.
  auto access = shell("curl -s '" + url + "'");
  EXPECT_NE(access.out.find("name=\"code\" type=\"password\""), std::string::npos);
  EXPECT_EQ(status_line(raw_exchange(share.port, get(share.download))), "HTTP/1.1 403 Forbidden");

  // Posts a code as a form body on a new connection and without a cookie, so each call is judged
  // by its code alone. The length must match the body: "code=secret1" is 12 bytes.
  auto post = [&](const std::string& code) {
    std::string body = "code=" + code;
    return raw_exchange(share.port, "POST " + share.page + " HTTP/1.1\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  auto wrong = post("nope123");
  EXPECT_EQ(status_line(wrong), "HTTP/1.1 403 Forbidden");
  EXPECT_NE(wrong.find("class=\"error\""), std::string::npos);

  // curl: right code, follow the redirect with the cookie, then download.
  auto jar = (dir / "jar").string();
  // -d makes the first request a POST, and after the 303 curl goes on with a GET. -b switches
  // cookie handling on, so that GET already carries the new cookie, and -c saves it in the jar. -D
  // - puts the headers of both answers into the output, ahead of the page.
  auto login = shell("curl -s -c " + jar + " -b " + jar + " -L -d code=secret1 -D - '" + url + "'");
  EXPECT_NE(login.out.find("HTTP/1.1 303 See Other"), std::string::npos);
  EXPECT_NE(login.out.find("Set-Cookie: quon_share_auth=" + share.session->auth_cookie_value +
                           "; HttpOnly; SameSite=Strict; Path=/; Max-Age=7200\r\n"),
            std::string::npos);
  EXPECT_NE(login.out.find("class=\"browser-head\""), std::string::npos);
  // This is a new curl process, so only the jar file carries the login over.
  EXPECT_EQ(shell("curl -s -b " + jar + " '" + share.base + share.download + "'").out, "payload");

  auto cookie = share.session->auth_cookie_value;
  auto with = [&](const std::string& header) { return status_line(raw_exchange(share.port, get(share.download, header))); };
  // The cookie is found among others by its exact name; a blank before the equals sign makes it a
  // different name. When the name occurs twice the first value decides, so a good second one does
  // not help.
  EXPECT_EQ(with("Cookie: other=1; quon_share_auth=" + cookie + "\r\n"), "HTTP/1.1 200 OK");
  EXPECT_EQ(with("Cookie: quon_share_auth =" + cookie + "\r\n"), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(with("Cookie: quon_share_auth=bad; quon_share_auth=" + cookie + "\r\n"), "HTTP/1.1 403 Forbidden");

  // Five wrong codes lock the address out even for the right code; parallel
  // guesses cannot slip past the count.
  std::vector<std::thread> guesses;
  // Every thread has its own connection, so the eight checks can overlap. The count has to end at
  // 5 and not at 8: checking the limit and raising the count must be one step, and tries made
  // under the lockout add nothing.
  for (int i = 0; i < 8; ++i) guesses.emplace_back([&] { post("guess00"); });
  for (auto& g : guesses) g.join();
  {
    // The lock is held just for this look at the map, as the server needs the same map to judge
    // the next code.
    std::lock_guard lock(share.session->access_mutex);
    EXPECT_EQ(share.session->access_failures["127.0.0.1"].failures, 5u);
  }
  EXPECT_EQ(status_line(post("secret1")), "HTTP/1.1 403 Forbidden");
  {
    std::lock_guard lock(share.session->access_mutex);
    // Moving the last failure 31 seconds back replaces a real wait.
    share.session->access_failures["127.0.0.1"].last_failure -= 31s;  // the window has passed
  }
  EXPECT_EQ(status_line(post("secret1")), "HTTP/1.1 303 See Other");
  std::lock_guard lock(share.session->access_mutex);
  // A right code removes the address's entry altogether, so its next wrong code starts a new
  // count.
  EXPECT_TRUE(share.session->access_failures.empty());
}

TEST(ShareServer, DownloadLimitAndExpiryEndTheShare) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "a.txt", "abc");
  test::write_file(dir / "empty.txt", "");
  // With a limit of 2 the first download leaves the share ready and the second one ends it.
  auto share = f.share({dir / "a.txt"}, std::nullopt, 2);
  ASSERT_TRUE(share.session);
  EXPECT_EQ(body_of(raw_exchange(share.port, get(share.download))), "abc");
  EXPECT_EQ(f.phase(share), "ready");
  EXPECT_EQ(body_of(raw_exchange(share.port, get(share.download))), "abc");
  // Reaching the limit has a phase of its own, "completed", even though the stopped flag is set as
  // it is after a stop.
  EXPECT_EQ(f.phase(share), "completed");
  EXPECT_TRUE(share.session->stopped);
  // The listener ends at its next poll; a late connection is refused outright.
  EXPECT_TRUE(wait_until([&] { return raw_exchange(share.port, get(share.download)) == "connect failed"; }));

  auto empty = f.share({dir / "empty.txt"});
  auto e = raw_exchange(empty.port, get(empty.download));
  EXPECT_EQ(status_line(e), "HTTP/1.1 200 OK");
  EXPECT_NE(e.find("Content-Length: 0\r\n"), std::string::npos);
  // A body of zero bytes still counts as a completed download, so completion cannot hinge on bytes
  // having been sent.
  EXPECT_EQ(take_share_snapshot(*empty.session).completed_downloads, 1u);

  // Atomic because the handler may run on another thread than the one that reads the count.
  std::atomic<int> expired_events{0};
  auto listener = f.app().listen("local-share-state-changed", [&](const std::string&, const Json& p) {
    if (p["phase"] == "expired") ++expired_events;
  });
  // Moves the deadline to the current second. No request follows, so the share has to notice the
  // expiry by itself.
  empty.session->expires_at_secs = unix_now_secs();
  EXPECT_TRUE(wait_until([&] { return f.phase(empty) == "expired"; }));
  EXPECT_TRUE(empty.session->stopped);
  EXPECT_EQ(expired_events.load(), 1);
  // The handler refers to a local counter and the application outlives it, so it must be removed
  // before the test returns.
  f.app().unlisten(listener);
}

TEST(ShareServer, FolderStreamsAsTarThatGnuTarExtracts) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  auto root = dir / "Photos";
  test::write_file(root / "a.jpg", test::pattern_bytes(70000, 1));
  // Tar pads file data to blocks of 512 bytes. Here 513 bytes take two blocks with 511 bytes of
  // padding, and the 70000 bytes above take 137 blocks with 144; wrong padding would shift every
  // entry after it.
  test::write_file(root / "sub/b.jpg", test::pattern_bytes(513, 2));
  // A path part of 120 letters does not fit the 100-byte name field of a plain tar header, so the
  // folder's entry needs a long-name form that GNU tar understands.
  test::write_file(root / std::string(120, 'L') / "deep.txt", "deep");
  fs::create_directories(root / "empty");
  test::write_file(dir / "outside.txt", "secret");
  fs::create_symlink(dir / "outside.txt", root / "link.txt");
  auto share = f.share({root});
  ASSERT_TRUE(share.session);
  auto tar_path = dir / "out.tar";
  auto got = shell("curl -s -D " + (dir / "h").string() + " -o " + tar_path.string() + " '" + share.base +
                   share.download + "'");
  auto head = test::read_file(dir / "h");
  EXPECT_NE(head.find("Content-Type: application/x-tar\r\n"), std::string::npos);
  EXPECT_NE(head.find("filename=\"Photos.tar\""), std::string::npos);
  // An archive announces no length, so a client cannot notice a short one by counting bytes. How
  // the connection ends has to tell it, which the size-change test relies on.
  EXPECT_EQ(head.find("Content-Length"), std::string::npos);
  auto listing = shell("tar -tf " + tar_path.string());
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find("Photos/sub/b.jpg\n"), std::string::npos);
  EXPECT_NE(listing.out.find("Photos/" + std::string(120, 'L') + "/deep.txt\n"), std::string::npos);
  EXPECT_EQ(listing.out.find("link.txt"), std::string::npos);
  // The shared folder itself is the first entry, written without a trailing slash: six letters and
  // the line break make 7.
  EXPECT_EQ(listing.out.substr(0, 7), "Photos\n");
  auto into = dir / "x";
  fs::create_directories(into);
  EXPECT_EQ(shell("tar -xf " + tar_path.string() + " -C " + into.string()).status, 0);
  EXPECT_TRUE(test::read_file(into / "Photos/a.jpg") == test::read_file(root / "a.jpg"));
  EXPECT_TRUE(test::read_file(into / "Photos/sub/b.jpg") == test::read_file(root / "sub/b.jpg"));
  // No file path implies an empty folder, so it must have an entry of its own.
  EXPECT_TRUE(fs::is_directory(into / "Photos/empty"));
  EXPECT_EQ(test::read_file(into / "Photos" / std::string(120, 'L') / "deep.txt"), "deep");
  EXPECT_FALSE(f.state().archive_busy);
}

// A client that sends its request and then reads only when told to.
class SlowClient {
 public:
  SlowClient(int port, const std::string& request) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The small receive buffer is set before connecting, so that it already bounds the window
    // offered to the server. Once it and the server's send buffer are full, a large transfer
    // stalls until the test reads on.
    int small = 16384;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // A read that gets nothing for five seconds fails, so a server that hangs cannot block the
    // test forever.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // After a failed connect nothing is sent, and the first read reports the failure.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0)
      (void)!::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~SlowClient() { ::close(fd_); }
  // Reads at least n bytes (or until the stream ends).
  bool read_some(std::size_t n) {
    char buf[8192];
    // The limit n is a total that includes headers and earlier reads, not an amount to add. The
    // last read can overshoot it by up to 8191 bytes.
    while (data.size() < n) {
      auto got = ::recv(fd_, buf, sizeof buf, 0);
      if (got <= 0) return false;
      data.append(buf, static_cast<size_t>(got));
    }
    return true;
  }
  // Reads to the end; false when the peer reset the connection.
  bool read_all() {
    char buf[65536];
    // The bound ends the loop even if the peer keeps sending without end.
    for (int i = 0; i < 1000000; ++i) {
      auto got = ::recv(fd_, buf, sizeof buf, 0);
      if (got == 0) return true;
      // The five-second timeout ends here too, so false means "no clean end", be it a reset or
      // silence.
      if (got < 0) return false;
      data.append(buf, static_cast<size_t>(got));
    }
    return false;
  }
  // Holds the status line, the headers and the body as received; body_of cuts the body out.
  std::string data;

 private:
  int fd_ = -1;
};

TEST(ShareServer, PauseHoldsTheArchiveAndResumeReleasesIt) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  auto root = dir / "big";
  // 24 MiB is meant to be far more than the socket buffers take, so the transfer is still running
  // after the client's first 4096 bytes.
  auto payload = test::pattern_bytes(24 << 20, 3);
  test::write_file(root / "one.bin", payload);
  test::write_file(dir / "other/x.txt", "x");
  auto share = f.share({root});
  auto other = f.share({dir / "other"});
  ASSERT_TRUE(share.session && other.session);
  SlowClient client(share.port, get(share.download));
  ASSERT_TRUE(client.read_some(4096));
  EXPECT_EQ(f.phase(share), "transferring");
  auto id = share.snapshot["sessionId"].get<std::string>();
  ASSERT_TRUE(pause_share_session(f.app(), f.state(), id));
  EXPECT_EQ(f.phase(share), "paused");
  // Paused: the archive slot stays held and downloads are refused.
  EXPECT_EQ(status_line(raw_exchange(share.port, get(share.download))), "HTTP/1.1 423 Locked");
  // The archive slot belongs to the application state, not to one share, so a paused archive also
  // blocks the folder of another share. That share notes the refusal as an interrupted transfer.
  auto busy = raw_exchange(other.port, get(other.download));
  EXPECT_EQ(status_line(busy), "HTTP/1.1 429 Too Many Requests");
  EXPECT_EQ(body_of(busy), "Another directory archive is currently streaming. Retry shortly.");
  EXPECT_EQ(take_share_snapshot(*other.session).error_code, "TRANSFER_INTERRUPTED");
  EXPECT_TRUE(f.state().archive_busy);
  auto resumed = resume_share_session(f.app(), f.state(), id);
  ASSERT_TRUE(resumed);
  // Resuming brings back the phase from before the pause, not "ready", because the download is
  // still open.
  EXPECT_EQ((*resumed)["phase"], "transferring");
  ASSERT_TRUE(client.read_all());
  // The client can see the end of the stream before the server has settled the phase, hence the
  // wait.
  EXPECT_TRUE(wait_until([&] { return f.phase(share) == "ready"; }));
  EXPECT_FALSE(f.state().archive_busy);
  auto tar = body_of(client.data);
  // The payload is exactly 49152 blocks of 512 bytes, so it needs no padding. Two header blocks
  // put its first byte at offset 1024, and at least one more block must follow it.
  ASSERT_GE(tar.size(), 512u * 3 + payload.size());
  EXPECT_TRUE(tar.compare(1024, payload.size(), payload) == 0);  // dir header, file header, data
  EXPECT_EQ(take_share_snapshot(*share.session).completed_downloads, 1u);
  // Only file data is counted, not tar headers or the closing blocks.
  EXPECT_EQ(share.session->transferred_bytes.load(), payload.size());
}

TEST(ShareServer, StopEndsOpenTransfers) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "big.bin", test::pattern_bytes(24 << 20, 4));
  auto share = f.share({dir / "big.bin"});
  ASSERT_TRUE(share.session);
  SlowClient client(share.port, get(share.download));
  ASSERT_TRUE(client.read_some(4096));
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_share_session(f.app(), f.state(), share.snapshot["sessionId"].get<std::string>()));
  client.read_all();
  // Three seconds is below the client's five-second read timeout, so a stop that left the
  // connection hanging would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_LT(client.data.size(), std::size_t(24 << 20));
  // The snapshot is taken once the transfer has wound up, so a late write by its thread would show
  // in it.
  EXPECT_TRUE(wait_until([&] { return share.session->active_downloads.load() == 0; }));
  auto snap = take_share_snapshot(*share.session);
  EXPECT_EQ(snap.phase, "stopped");
  // A stop asked for by the user is not recorded as an interrupted transfer, and the partial
  // download is not counted.
  EXPECT_EQ(snap.error_code, std::nullopt);
  EXPECT_EQ(snap.completed_downloads, 0u);
}

TEST(ShareServer, FileChangingSizeMidArchiveEndsTheStreamWithAnError) {
  // A tar header states the file's size before its data, so neither a shorter nor a longer file
  // can be carried on correctly. The first pass cuts the file to 1000000 bytes, the second appends
  // four.
  for (bool grow : {false, true}) {
    ShareFixture f;
    test::TempDir scratch;
    auto dir = scratch.path();
    auto root = dir / "folder";
    test::write_file(root / "a.bin", test::pattern_bytes(24 << 20, 5));
    auto share = f.share({root});
    ASSERT_TRUE(share.session);
    SlowClient client(share.port, get(share.download));
    ASSERT_TRUE(client.read_some(4096));
    if (grow) {
      // The temporary stream is flushed and closed at the end of this statement, so the file has
      // grown before the client reads on.
      std::ofstream(root / "a.bin", std::ios::app) << "more";
    } else {
      fs::resize_file(root / "a.bin", 1000000);
    }
    EXPECT_FALSE(client.read_all()) << grow;  // reset, not a clean end
    EXPECT_TRUE(wait_until([&] { return share.session->active_downloads.load() == 0; }));
    auto snap = take_share_snapshot(*share.session);
    EXPECT_EQ(snap.completed_downloads, 0u) << grow;
    // The failure ends one transfer, not the share: it is ready again, with the error code kept
    // and the archive slot free.
    EXPECT_EQ(snap.phase, "ready");
    EXPECT_EQ(snap.error_code, "TRANSFER_INTERRUPTED");
    EXPECT_FALSE(f.state().archive_busy);
  }
}

// A file's body, whole or ranged, waits while the share is paused and goes on
// with the very bytes it left off at; a file cut short mid-body resets the
// connection and counts nothing.
TEST(ShareServer, FileBodiesPauseAndEndEarlyWholeOrRanged) {
  const auto payload = test::pattern_bytes(24 << 20, 6);
  // The second pass starts at 12 MiB, byte 12582912, and asks for the remaining 12582912 bytes. An
  // offset of 0 sends no Range header at all.
  for (std::uint64_t first : {std::uint64_t{0}, std::uint64_t{12 << 20}}) {
    ShareFixture f;
    test::TempDir scratch;
    auto file = scratch.path() / "big.bin";
    test::write_file(file, payload);
    auto share = f.share({file});
    ASSERT_TRUE(share.session);
    auto id = share.snapshot["sessionId"].get<std::string>();
    std::string range = first ? "Range: bytes=" + std::to_string(first) + "-\r\n" : "";

    SlowClient held(share.port, get(share.download, range));
    ASSERT_TRUE(held.read_some(4096)) << first;
    ASSERT_TRUE(pause_share_session(f.app(), f.state(), id));
    // Gives the sending thread time to run into the pause; an immediate resume might pass
    // unnoticed.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(resume_share_session(f.app(), f.state(), id));
    ASSERT_TRUE(held.read_all()) << first;
    EXPECT_EQ(status_line(held.data), first ? "HTTP/1.1 206 Partial Content" : "HTTP/1.1 200 OK");
    // Comparing the whole body shows that no byte was lost or sent twice around the pause.
    EXPECT_TRUE(body_of(held.data) == payload.substr(first)) << first;
    EXPECT_TRUE(wait_until([&] { return share.session->completed_downloads.load() == 1; })) << first;
    EXPECT_EQ(share.session->transferred_bytes.load(), payload.size() - first) << first;

    SlowClient cut(share.port, get(share.download, range));
    ASSERT_TRUE(cut.read_some(4096)) << first;
    // The file now ends 1000000 bytes into the requested part, at 13582912 on the second pass. The
    // held client has read everything by then, so this cut affects only the new one.
    fs::resize_file(file, first + 1'000'000);
    EXPECT_FALSE(cut.read_all()) << first;  // reset, not a clean end
    EXPECT_TRUE(wait_until([&] { return share.session->active_downloads.load() == 0; })) << first;
    auto snap = take_share_snapshot(*share.session);
    // The one completed download is the held client's.
    EXPECT_EQ(snap.completed_downloads, 1u) << first;
    EXPECT_EQ(snap.error_code, "TRANSFER_INTERRUPTED") << first;
  }
}

TEST(ShareServer, SeveralSourcesStreamAsNumberedRoots) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "report.txt", "r");
  test::write_file(dir / "photos/p.jpg", "p");
  auto share = f.share({dir / "report.txt", dir / "photos"});
  ASSERT_TRUE(share.session);
  // Several sources have no common folder to list, so the page answers 409, and a path into them
  // finds nothing. An empty path counts as none and yields the archive.
  EXPECT_EQ(status_line(raw_exchange(share.port, get(share.page))), "HTTP/1.1 409 Conflict");
  EXPECT_EQ(status_line(raw_exchange(share.port, get(share.download + "?path=x"))), "HTTP/1.1 404 Not Found");
  auto tar = dir / "all.tar";
  shell("curl -s -o " + tar.string() + " '" + share.base + share.download + "?path='");
  auto listing = shell("tar -tf " + tar.string());
  // The numbers follow the order of selection and keep entries apart even if two sources share a
  // name.
  EXPECT_EQ(listing.out, "001-report.txt\n002-photos\n002-photos/p.jpg\n");
}

TEST(ShareServer, ExitStopsEveryShareAndJoinsItsThreads) {
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "a.txt", "a");
  // Declared outside the block, the session and port can still be looked at after the application
  // is gone.
  std::shared_ptr<LocalShareSession> session;
  int port = 0;
  {
    ShareFixture f;
    auto share = f.share({dir / "a.txt"});
    session = share.session;
    port = share.port;
    std::atomic<int> stopped{0};
    f.app().listen("local-share-state-changed", [&](const std::string&, const Json& p) {
      if (p["phase"] == "stopped") ++stopped;
    });
    // A peer in the middle of its request holds a connection thread.
    int held = test::connect_from("127.0.0.1", port);
    (void)!::send(held, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
    // The request lacks its closing blank line, so the server keeps waiting for the rest. Seeing
    // the connection registered first makes sure that the exit meets a busy thread.
    ASSERT_TRUE(wait_until([&] { return session->connections.size() == 1; }));
    // The peer's socket stays open until after the exit, so the server has to end this connection
    // from its own side.
    ASSERT_TRUE(f.app().request_exit(0));  // quit with a code: every share stops
    ASSERT_TRUE(f.run().wait_exit(5s));
    // Nothing of the share server outlives the application's run.
    EXPECT_EQ(f.state().threads.running(), 0u);
    EXPECT_EQ(stopped.load(), 1);
    EXPECT_TRUE(session->stopped);
    ::close(held);
    // The exit also drops the handles of picked sources, which the state holds apart from the
    // sessions.
    std::lock_guard lock(f.state().source_handles_mutex);
    EXPECT_TRUE(f.state().source_handles.empty());
  }
  EXPECT_EQ(raw_exchange(port, get("/")), "connect failed");
}

}  // namespace
}  // namespace norlet::local_share
