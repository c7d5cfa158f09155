/*
 * Tests the updater from the bottom up: version order, manifest parsing, minisign checks and
 * unpacking first, then the whole command against a loopback server. `UpdateService` answers the
 * manifest and package requests, a test key signs the package, and a simulated installer records
 * what would be started. The fixture has to start the server before an application is built, since
 * the endpoint in the settings contains its port. `HoldingServer` covers servers that fall silent
 * or send too much, and the last test starts a real script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "local_share/local_share_state.h"
#include "eventually.h"
#include "loopback_server.h"
#include "platform/services.h"
#include "shell/minisign.h"
#include "shell/update_manifest.h"
#include "shell/updater.h"
#include "shell_app.h"
#include "test_signing_key.h"
#include "platform/sim/installer.h"

namespace norlet {
namespace {

using shell::Release;
using test::LoopbackServer;
using test::Reply;
using test::SeenRequest;

// Dereferences the parse result unchecked, so it is meant for valid version texts only.
framework::SemVer v(const char* text) { return *framework::SemVer::parse(text); }

TEST(UpdateManifest, SemanticVersionOrder) {
  struct Case {
    const char* left;
    const char* right;
    // The sign of the comparison seen from `left`: 1 for newer, 0 for equal, -1 for older.
    int expected;
  } cases[] = {
      {"1.2.21", "1.2.20", 1},          {"1.2.20", "1.2.20", 0},        {"1.2.19", "1.2.20", -1},
      {"1.10.0", "1.9.9", 1},           {"2.0.0", "1.99.99", 1},        {"1.3.0", "1.3.0-rc.1", 1},
      {"1.3.0-beta.2", "1.3.0-beta.10", -1}, {"1.3.0-1", "1.3.0-alpha", -1}, {"1.3.0-alpha", "1.3.0-alpha.1", -1},
      {"1.2.21+build.7", "1.2.21", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::compare_semver(v(c.left), v(c.right)), c.expected) << c.left << " vs " << c.right;
  }
}

TEST(UpdateManifest, PlaceholdersAndPlatforms) {
  // `%7B%7Barch%7D%7D` is the percent-encoded form of a placeholder; it has to be filled in just
  // like the plain ones, because a URL may have been encoded before it was configured.
  EXPECT_EQ(shell::fill_endpoint("https://h/m?t={{target}}&v={{current_version}}&a=%7B%7Barch%7D%7D&b={{bundle_type}}",
                                 "1.2.20", {}),
            "https://h/m?t=windows&v=1.2.20&a=x86_64&b=nsis");

  // The entry with the bundle type wins over the one without, so u2 is taken although u1 matches
  // as well. With a `platforms` object that has no match the error lists the names tried, in that
  // order.
  struct Case {
    const char* manifest;
    std::string expected;  // url, or the error text
  } cases[] = {
      {R"({"version":"1.2.21","url":"u0","signature":"s"})", "u0"},
      {R"({"version":"1.2.21","platforms":{"windows-x86_64":{"url":"u1","signature":"s"}}})", "u1"},
      {R"({"version":"1.2.21","platforms":{"windows-x86_64":{"url":"u1","signature":"s"},
          "windows-x86_64-nsis":{"url":"u2","signature":"s"}}})", "u2"},
      {R"({"version":"1.2.21","platforms":{"linux-x86_64":{"url":"u3","signature":"s"}}})",
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
       "`platforms` object"},
      {R"({"version":"1.2.21","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.2.21","url":"u"})", "the `signature` field was not set on the updater response"},
  };
  for (const auto& c : cases) {
    // A good release is reduced to its URL and a bad one to its error, so one column can hold both
    // expectations.
    auto release = shell::parse_manifest(Json::parse(c.manifest), {});
    EXPECT_EQ(release ? release->url : release.error(), c.expected) << c.manifest;
  }
}

TEST(Minisign, AcceptsOnlyTheRightKeyAndTheRightBytes) {
  // Two key pairs with ids of their own: a signature by `other` has to be reported as the wrong
  // key, not as changed bytes.
  test::TestSigningKey key, other;
  auto pub = shell::decode_public_key(key.pubkey_setting());
  ASSERT_TRUE(pub) << pub.error();
  const std::string data = "installer bytes";
  // Accepted are the signature over the digest and the older one over the raw data. A label that
  // claims a digest while the raw data was signed has to fail, which shows that the label decides
  // what is verified.
  struct Case {
    const char* what;
    std::string signature;
    std::string data;
    std::string expected;  // "" for accepted
  } cases[] = {
      {"pre-hashed", key.sign(data), data, ""},
      {"legacy", key.sign(data, false), data, ""},
      {"tampered", key.sign(data), data + "!", shell::kSignatureMismatch},
      {"other key", other.sign(data), data, shell::kWrongKey},
      {"pre-hash label over raw data", key.sign_mislabelled(data), data, shell::kSignatureMismatch},
      {"not base64", "@@@", data, "Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    auto verdict = shell::verify_minisign(c.data, c.signature, *pub);
    EXPECT_EQ(verdict ? "" : verdict.error(), c.expected) << c.what;
  }
}

// Builds a zip archive with one regular file in memory.
std::string zip_of(const std::string& name, const std::string& content) {
  // The spare 4096 bytes leave room for the zip headers around the content; `used` receives the
  // real length.
  std::string out(4096 + content.size(), '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  // The size belongs to the entry's header, so it is set before the header is written.
  archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
  archive_write_header(a, e);
  archive_write_data(a, content.data(), content.size());
  archive_entry_free(e);
  // Closing writes the end of the archive, including its directory, so `used` is final only after
  // this.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

TEST(Updater, InstallerComesOutOfAZipPackage) {
  // The folder inside the archive is dropped from the name, and the query after `.zip` does not
  // hide the file type.
  auto file = shell::installer_from_package(zip_of("dir/Norlet_1.2.21_x64-setup.exe", "MZ-installer"),
                                            "https://h/pkg.zip?sig=1");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->name, "Norlet_1.2.21_x64-setup.exe");
  EXPECT_EQ(file->bytes, "MZ-installer");
  // Without a zip the bytes are the installer itself, and the name is the last part of the URL
  // path without its query: "setup.exe".
  auto plain = shell::installer_from_package("raw", "https://h/files/setup.exe?x=1");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->name, "setup.exe");
}

// A service with a manifest route and a package route.
struct UpdateService {
  int manifest_status = 200;
  std::string version = "1.2.21";
  std::optional<std::string> notes;
  std::string package = std::string(100 * 1024, 'p');
  std::string signature;
  int package_status = 200;
  bool package_length = true;
  std::optional<std::string> announced_length;  // a Content-Length of its own

  // Reads the fields anew for each request, so a test can change them between two calls.
  Reply operator()(const SeenRequest& r, const std::string& origin) const {
    if (r.target.starts_with("/api/app/update-manifest")) {
      Reply reply;
      reply.status = manifest_status;
      // The package URL leads back to the same server, whose port is known only once it runs.
      Json m = {{"version", version}, {"pub_date", "2025-01-01T00:00:00Z"},
                {"platforms", {{"windows-x86_64-nsis", {{"url", origin + "/pkg/setup.exe"}, {"signature", signature}}}}}};
      if (notes) m["notes"] = *notes;
      // A 204 answer carries no body.
      if (manifest_status != 204) reply.body = m.dump();
      return reply;
    }
    Reply reply;
    reply.status = package_status;
    // An announced length replaces the real one; sending both would give the answer two
    // Content-Length headers.
    reply.send_length = package_length && !announced_length;
    if (announced_length) reply.headers.push_back({"Content-Length", *announced_length});
    if (package_status == 200) reply.body = package;
    return reply;
  }
};

// Holds one signed package, the server that offers it and the simulated installer. Tests change
// `service` to get a different answer and read `installer` to see what was started.
struct UpdaterFixture : testing::Test {
  test::TestSigningKey key;
  UpdateService service;
  std::unique_ptr<LoopbackServer> server;
  std::shared_ptr<platform::sim::Installer> installer = std::make_shared<platform::sim::Installer>();

  void SetUp() override {
    // The signature fits the package as it is now; a test that alters the package later gets a
    // mismatch unless it signs again.
    service.signature = key.sign(service.package);
    // `server` is still empty while the lambda is made; it is read only when a request comes in,
    // after the assignment.
    server = std::make_unique<LoopbackServer>([this](const SeenRequest& r) { return service(r, server->origin()); });
    // The installer is looked up in the shared platform services, so it is put there before a test
    // builds its application.
    platform::services().installer = installer;
  }
  // Needs the running server for its origin. The two placeholders are left in the endpoint for the
  // updater to fill in.
  Json settings() const {
    return {{"endpoints", {server->origin() + "/api/app/update-manifest?target={{target}}&current_version={{current_version}}"}},
            {"pubkey", key.pubkey_setting()},
            {"windows", {{"installMode", "passive"}}}};
  }
};

TEST_F(UpdaterFixture, CheckForUpdateAnswers) {
  auto run = test::shell_app(settings());
  auto page = run->open_page("about");
  // Only a newer version is offered; an equal or older one and a 204 answer give null. 1.2.3 is
  // older than 1.2.20, though a comparison as text would put it above. Missing notes become an
  // empty body.
  struct Case {
    int status;
    const char* version;
    std::optional<std::string> notes;
    std::string expected;
  } cases[] = {
      {200, "1.2.21", "fixes", R"(ok {"version":"1.2.21","current_version":"1.2.20","body":"fixes"})"},
      {200, "1.3.0", std::nullopt, R"(ok {"version":"1.3.0","current_version":"1.2.20","body":""})"},
      {200, "1.2.20", "same", "ok null"},
      {200, "1.2.3", "older", "ok null"},
      {204, "1.9.9", std::nullopt, "ok null"},
      {500, "1.9.9", std::nullopt, R"(err "Could not fetch a valid release JSON from the remote")"},
  };
  // One application serves all rows, so each check has to fetch the manifest again instead of
  // keeping an earlier answer.
  for (const auto& c : cases) {
    service.manifest_status = c.status;
    service.version = c.version;
    service.notes = c.notes;
    auto f = page->invoke("check_for_update");
    EXPECT_EQ(test::answer_text(f), c.expected) << c.version << " " << c.status;
  }
  auto seen = server->requests();
  ASSERT_FALSE(seen.empty());
  // The request shows both placeholders filled in, with the running version 1.2.20.
  EXPECT_EQ(seen[0].target, "/api/app/update-manifest?target=windows&current_version=1.2.20");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
}

TEST_F(UpdaterFixture, NoEndpointIsAnError) {
  // The key is valid, so the empty endpoint list is the only thing left to complain about.
  auto run = test::shell_app(Json{{"endpoints", Json::array()}, {"pubkey", key.pubkey_setting()}});
  auto f = run->open_page("about")->invoke("check_for_update");
  EXPECT_EQ(test::answer_text(f), R"(err "Updater does not have any endpoints set.")");
}

// Collects the payloads of one event as the native side emits them.
class EventLog {
 public:
  EventLog(framework::App& app, const std::string& name) {
    app.listen(name, [this](const std::string&, const Json& payload) {
      std::lock_guard lock(mutex_);
      seen_.push_back(payload);
    });
  }
  // Returns a copy made under the lock, as further events may arrive while the test looks at the
  // list.
  std::vector<Json> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Json> seen_;
};

TEST_F(UpdaterFixture, VerifiedPackageStartsTheInstallerAndEndsTheProcess) {
  auto run = test::shell_app(settings());
  EventLog progress(run->app(), "update-download-progress"), finished(run->app(), "update-download-finished");
  // A share session is planted in the state so that the test can see it being stopped before the
  // process ends.
  auto share = std::make_shared<local_share::LocalShareSession>();
  share->snapshot.session_id = "s1";
  run->app().state<local_share::LocalShareState>()->sessions.emplace("s1", share);
  auto page = run->open_page("desktop-day");
  auto f = page->invoke("download_and_install_update");
  // Zero is the normal end of the program, reached here because the installer was started.
  EXPECT_EQ(run->wait_exit(std::chrono::seconds(5)), 0);
  EXPECT_TRUE(share->stopped);

  auto starts = installer->starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].file_name, "setup.exe");
  EXPECT_EQ(starts[0].bytes, service.package);
  // The switches that belong to the "passive" mode in the settings.
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS"}));

  // Each event carries the size of its own chunk and not a running total, so the chunks must add
  // up to the package's 102400 bytes.
  std::uint64_t sum = 0;
  for (const auto& p : progress.seen()) {
    sum += p["chunk"].get<std::uint64_t>();
    EXPECT_EQ(p["total"], service.package.size());
  }
  EXPECT_EQ(sum, service.package.size());
  // Exactly one finished event with a null payload.
  EXPECT_EQ(finished.seen(), std::vector<Json>{nullptr});
  // The manifest is fetched first, so the last request is the one for the package.
  auto package_request = server->requests().back();
  EXPECT_EQ(package_request.header("Accept"), "application/octet-stream");
  EXPECT_EQ(package_request.header("User-Agent"), "norlet-updater/1.2.20");
  // The process ends instead of answering.
  EXPECT_FALSE(test::await(f, std::chrono::milliseconds(50)).has_value());
}

// Each row spoils one thing and names the error the page must see. In no case may the installer
// start or the program end.
TEST_F(UpdaterFixture, RefusedPackagesInstallNothing) {
  test::TestSigningKey stranger;
  struct Case {
    const char* what;
    std::function<void(UpdateService&)> change;
    std::string expected;
    // Whether the download got as far as delivering bytes. A bad signature shows only after the
    // whole package has arrived, whereas a 404, a missing update or an announced length over the
    // limit stops before the first chunk.
    bool progress;
  } cases[] = {
      {"tampered", [](UpdateService& s) { s.package[10] ^= 1; }, shell::kSignatureMismatch, true},
      {"signed by another key", [&](UpdateService& s) { s.signature = stranger.sign(s.package); },
       shell::kWrongKey, true},
      {"missing package", [](UpdateService& s) { s.package_status = 404; },
       "Download request failed with status: 404 Not Found", false},
      {"no update", [](UpdateService& s) { s.manifest_status = 204; }, "no update available", false},
      {"announcing 8 GiB", [](UpdateService& s) { s.announced_length = "8589934592"; },
       "Update package is larger than the limit of " + std::to_string(shell::kMaxPackageBytes) + " bytes", false},
  };
  for (const auto& c : cases) {
    // The row's change is undone at the end of the loop, so the next one starts from the good
    // package again.
    UpdateService original = service;
    c.change(service);
    auto run = test::shell_app(settings());
    EventLog progress(run->app(), "update-download-progress"), finished(run->app(), "update-download-finished");
    auto f = run->open_page("desktop-day")->invoke("download_and_install_update");
    EXPECT_EQ(test::answer_text(f), "err " + Json(c.expected).dump()) << c.what;
    EXPECT_EQ(!progress.seen().empty(), c.progress) << c.what;
    // The finished event means that the bytes have arrived, not that they were accepted: it is
    // sent for a package whose signature is then refused.
    EXPECT_EQ(finished.seen().size(), c.progress ? 1u : 0u) << c.what;
    EXPECT_TRUE(installer->starts().empty()) << c.what;
    // A wait of zero only asks whether an exit has been recorded already.
    EXPECT_FALSE(run->wait_exit(std::chrono::milliseconds(0))) << c.what;
    service = original;
  }
}

TEST_F(UpdaterFixture, ProgressWithoutLengthHasNoTotal) {
  // Without a Content-Length the total is unknown; progress is still reported, with null in its
  // place, and the update goes through.
  service.package_length = false;
  auto run = test::shell_app(settings());
  EventLog progress(run->app(), "update-download-progress");
  auto f = run->open_page("desktop-day")->invoke("download_and_install_update");
  EXPECT_EQ(run->wait_exit(std::chrono::seconds(5)), 0);
  ASSERT_FALSE(progress.seen().empty());
  for (const auto& p : progress.seen()) EXPECT_TRUE(p["total"].is_null());
}

TEST_F(UpdaterFixture, FailedInstallerStartIsReportedAndTheProgramGoesOn) {
  // The package itself is good, so the failure comes from the last step, after download and
  // verification.
  installer->fail_with("cannot start the installer: Permission denied");
  auto run = test::shell_app(settings());
  auto f = run->open_page("desktop-day")->invoke("download_and_install_update");
  EXPECT_EQ(test::answer_text(f), R"(err "cannot start the installer: Permission denied")");
  // The program must go on running, as no installer is there to replace it.
  EXPECT_FALSE(run->wait_exit(std::chrono::milliseconds(0)));
}

// A raw server on loopback that answers every connection with `head`, then
// `body_bytes` bytes, then holds the connection open until it stops.
class HoldingServer {
 public:
  // The port is left at zero, so the system picks a free one and `getsockname` reads it back.
  // Listening starts before the thread, so a client can connect as soon as the constructor
  // returns.
  HoldingServer(std::string head, std::size_t body_bytes) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    ::listen(fd_, 8);
    socklen_t len = sizeof sin;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len);
    port_ = ntohs(sin.sin_port);
    thread_ = std::thread([this, head = std::move(head), body_bytes] {
      // The sockets stay open until the end, so that the client meets silence and not the end of
      // the stream.
      std::vector<int> held;
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms limit lets the loop look at `stop_` regularly even when nobody connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        char buf[4096];
        (void)!::recv(c, buf, sizeof buf, 0);
        (void)!::send(c, head.data(), head.size(), MSG_NOSIGNAL);
        std::string chunk(65536, 'x');
        for (std::size_t sent = 0; sent < body_bytes && !stop_;) {
          // A client that gives up closes its end; MSG_NOSIGNAL turns that into an error result
          // instead of a SIGPIPE that would kill the test process.
          auto n = ::send(c, chunk.data(), std::min(chunk.size(), body_bytes - sent), MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        held.push_back(c);
      }
      for (int c : held) ::close(c);
    });
  }
  // The order matters: the flag ends the loop, the join waits for the thread, and only then is the
  // listening socket it polls closed.
  ~HoldingServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An updater with small limits, a package bound of 1 MiB and a stall time-out of 1000 ms, so the
// tests reach both quickly.
shell::Updater updater_for(const std::string& origin) {
  shell::UpdaterSettings settings;
  settings.endpoints = {origin + "/api/app/update-manifest"};
  shell::Updater updater(settings, "1.2.20");
  updater.set_limits({1u << 20, 1000});
  return updater;
}

// A manifest whose server sends its head and then nothing is given up after
// the stall time-out, with an error that says so; one that keeps sending is
// cut at the manifest bound.
TEST(UpdaterBounds, ManifestThatStallsOrNeverEndsFails) {
  {
    // The head promises 100 bytes but a single "{" follows, so the client waits for the rest in
    // vain.
    HoldingServer stalls("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{", 0);
    auto started = std::chrono::steady_clock::now();
    auto checked = updater_for(stalls.origin()).check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "the server sent nothing for 1 s");
    // A generous margin over the time-out of 1 s; it proves that the wait ends without depending
    // on the machine's speed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
  {
    // No length is announced, so the bound can only be noticed while the 8 MiB are coming in.
    HoldingServer endless("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", 8u << 20);
    auto checked = updater_for(endless.origin()).check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "the answer is larger than " + std::to_string(shell::kMaxManifestBytes) + " bytes");
  }
}

// A package with no length that goes on past the bound is refused once its
// bytes reach it, without holding more; a package that stops sending fails.
TEST(UpdaterBounds, PackageWithoutLengthIsCutAtTheBound) {
  // Offers 16 MiB against the bound of 1 MiB, again without a length that would allow an early
  // refusal.
  HoldingServer endless("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n", 16u << 20);
  Release release;
  release.url = endless.origin() + "/pkg/setup.exe";
  std::uint64_t seen = 0;
  shell::DownloadProgress progress;
  progress.on_chunk = [&](std::uint64_t n, std::optional<std::uint64_t>) { seen += n; };
  auto got = updater_for(endless.origin()).download(release, progress);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Update package is larger than the limit of 1048576 bytes");
  // The progress may not run past the bound either: bytes beyond it are not reported as
  // downloaded.
  EXPECT_LE(seen, 1u << 20);

  // 100000 of the announced 500000 bytes arrive, so the stall is met in the middle of a body and
  // not at its start.
  HoldingServer stalls("HTTP/1.1 200 OK\r\nContent-Length: 500000\r\n\r\n", 100000);
  release.url = stalls.origin() + "/pkg/setup.exe";
  auto stalled = updater_for(stalls.origin()).download(release, {});
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "the server sent nothing for 1 s");
}

TEST(LinuxInstaller, StartsTheInstallerWithItsSwitches) {
  test::use_private_runtime_dir();
  auto marker = std::filesystem::path(std::getenv("TMPDIR")) / "installer-ran";
  // A marker left by an earlier run would make the check below pass without the script having run.
  std::filesystem::remove(marker);
  ::setenv("NORLET_TEST_MARKER", marker.c_str(), 1);
  platform::InstallRequest request;
  // The file name contains a step to the parent directory; the start has to succeed with it all
  // the same.
  request.file_name = "../setup.sh";
  // The script writes its arguments to a temporary name and then renames it, so the marker appears
  // with its content complete and the test cannot read a half-written line.
  request.bytes = "#!/bin/sh\necho \"$@\" > \"$NORLET_TEST_MARKER.tmp\" && mv \"$NORLET_TEST_MARKER.tmp\" \"$NORLET_TEST_MARKER\"\n";
  request.args = {"/P", "/R"};
  ASSERT_TRUE(platform::LinuxInstaller().start(request));
  // The installer runs as a process of its own.
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(5)));
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  // The switches arrive as separate arguments in the given order.
  EXPECT_EQ(line, "/P /R");

  // These bytes are neither a script with an interpreter line nor a binary, so the start itself
  // must report the failure.
  request.bytes = "not a program";
  EXPECT_FALSE(platform::LinuxInstaller().start(request));
}

}  // namespace
}  // namespace norlet
