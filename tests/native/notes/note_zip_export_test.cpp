// The note export against loopback servers: which address each attachment
// comes from, who gets the token, what the zip holds and what is left behind.
#include "notes/note_zip_export.h"

#include <cstdio>
#include <fstream>
#include <thread>

#include "core/app_credentials.h"
#include "core/debug_log.h"
#include "loopback_server.h"
#include "notes/note_zip_import.h"
#include "notes/note_zip_names.h"
#include "platform/file_dialogs.h"
#include "platform/services.h"
#include "popup_fixture.h"
#include "temp_dir.h"
#include "platform/sim/file_dialogs.h"

namespace norlet {
namespace {
namespace fs = std::filesystem;
using test::Reply;
using test::SeenRequest;

TEST(NoteZipNames, DefaultAssetAndBodyNames) {
  // A blank name gets the default; otherwise separators and colons become underscores and a
  // leading space is kept.
  EXPECT_EQ(notes::default_zip_name("  \t"), "note.zip");
  EXPECT_EQ(notes::default_zip_name(" a/b\\c:d.zip"), " a_b_c_d.zip");
  struct Case {
    const char* in;
    const char* asset;
  } assets[] = {{"a\\b..c", "a_b_c"}, {"x...y", "x_.y"}, {"", ""}, {"图.png", "图.png"}, {"....", "__"}};
  // Pairs of dots are replaced from left to right, so three dots give an underscore and a dot, and
  // four give two underscores.
  for (const auto& c : assets) EXPECT_EQ(notes::clean_asset_name(c.in), c.asset) << c.in;
  struct Body {
    const char* in;
    const char* out;
  } bodies[] = {{"n.md", "n.md"},         {"dir/n.md", "dir/n.md"}, {"/etc/n.md", "etc/n.md"},
                {"..\\..\\n.md", "n.md"}, {"C:/x/./n.md", "x/n.md"}, {"a//b/../c.md", "a/b/c.md"},
                {"..", "note.md"},        {"../../C:/x/../evil.md", "x/evil.md"}, {"./c:evil.md", "evil.md"},
                {"C:/D:/n.md", "n.md"}};
  // Backslashes count as separators. Empty, dot and double-dot parts and drive prefixes are
  // dropped rather than resolved, so a//b/../c.md keeps b. If nothing remains, the name is
  // note.md.
  for (const auto& c : bodies) EXPECT_EQ(notes::safe_md_name(c.in), c.out) << c.in;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct NoteZipExport : test::PopupFixture {
  std::shared_ptr<platform::sim::FileDialogs> dialogs = std::make_shared<platform::sim::FileDialogs>();
  // Read before the constructor body installs the simulated dialogs, so the destructor can put the
  // earlier service back for later tests.
  std::shared_ptr<platform::FileDialogs> saved_dialogs = platform::services().file_dialogs;
  test::TempDir tmp, out;
  // An unset variable and an empty one are treated alike: both end up unset afterwards.
  std::string saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";

  NoteZipExport() {
    platform::services().file_dialogs = dialogs;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
  }
  ~NoteZipExport() override {
    platform::services().file_dialogs = saved_dialogs;
    if (saved_tmpdir.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  }
  fs::path choose(const std::string& name) {
    auto p = out.path() / name;
    // Queues one answer for the save dialog. A save without a queued answer counts as cancelled.
    dialogs->push_answer(std::vector<platform::DialogEntry>{{p.string(), true}});
    return p;
  }
  std::pair<bool, Json> save(const Json& files, const std::string& token = "tok", const std::string& md = "# 笔记") {
    return call("save_note_zip", {{"fileName", "n.zip"}, {"mdName", "n.md"}, {"mdContent", md}, {"files", files},
                                  {"token", token}, {"title", "导出笔记"}});
  }
  // Searches the test's own temporary directory, which TMPDIR points to, for export folders left
  // behind. Because of the error code, a root that cannot be opened gives an empty result instead
  // of an exception.
  std::vector<fs::path> export_folders() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path(), ec)) {
      if (e.path().filename().string().starts_with("quon-note-export-")) found.push_back(e.path());
    }
    return found;
  }
  static Json entry(const std::string& name, const std::string& url, const std::string& fallback) {
    return {{"name", name}, {"url", url}, {"fallbackUrl", fallback}};
  }
};

TEST_F(NoteZipExport, FallbackAfterAFailureAndTheTokenOnlyToTheService) {
  test::LoopbackServer other([](const SeenRequest& r) {
    // Promises 100 bytes and sends seven, so the download breaks off after a 200 status.
    return r.target == "/cut" ? Reply{200, {{"Content-Length", "100"}}, "partial", false} : Reply{200, {}, "other"};
  });
  test::LoopbackServer service([&](const SeenRequest& r) {
    if (r.target == "/direct") return Reply{403, {}, "no"};
    // Sends the client on to the other server, to show whether the token follows the redirect.
    if (r.target == "/away") return Reply{302, {{"Location", other.origin() + "/landed"}}, ""};
    return Reply{200, {}, "from " + r.target};
  });
  app.state<AppCredentials>()->set_server(service.origin());
  auto dest = choose("n.zip");
  // The first address of a is refused and that of d breaks off, so both use the fallback; b and c
  // have no first address. Entry e has no address at all and f is not a web address; both are left
  // out without failing the export.
  auto answer = save(Json::array({
      entry("a.png", service.origin() + "/direct", service.origin() + "/fallback"),
      entry("b.png", "", other.origin() + "/elsewhere"),
      entry("c.png", "  ", service.origin() + "/away"),
      entry("d.png", other.origin() + "/cut", service.origin() + "/again"),
      entry("e.png", "", "  "),
      entry("f.png", "file:///etc/passwd", ""),
  }));
  ASSERT_TRUE(answer.first) << answer.second;
  EXPECT_EQ(answer.second, dest.string());

  auto zip = notes::read_note_zip(read_file(dest));
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(zip->md_content, "# 笔记");
  // Keyed by name, since the order in the zip depends on which download finishes first.
  std::map<std::string, std::string> got;
  for (const auto& f : zip->files) got[f.name] = f.data;
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"a.png", "from /fallback"}, {"b.png", "other"}, {"c.png", "other"}, {"d.png", "from /again"}}));

  for (const auto& r : service.requests()) {
    // The first address is fetched without the token even on the service's own origin; the token
    // goes with the fallback requests to the service.
    EXPECT_EQ(r.header("Authorization"), r.target == "/direct" ? std::nullopt : std::optional<std::string>("Bearer tok"))
        << r.target;
  }
  // This covers /landed too, where the redirect from the service ends.
  for (const auto& r : other.requests()) EXPECT_FALSE(r.header("Authorization")) << r.target;
  EXPECT_TRUE(export_folders().empty());
}

TEST_F(NoteZipExport, NoTokenNoHeaderAndCancelMakesNothing) {
  test::LoopbackServer service([](const SeenRequest&) { return Reply{200, {}, "x"}; });
  app.state<AppCredentials>()->set_server(service.origin());
  choose("n.zip");
  ASSERT_TRUE(save(Json::array({entry("a", "", service.origin() + "/f")}), "").first);
  ASSERT_EQ(service.requests().size(), 1u);
  // An empty token means no header at all, not an empty bearer value.
  EXPECT_FALSE(service.requests()[0].header("Authorization"));

  // No dialog answer is queued, so this is a cancel, reported as a success with null. The request
  // count stays at one, which shows that nothing is downloaded without a chosen target.
  auto cancelled = save(Json::array({entry("a", service.origin() + "/f", "")}));
  EXPECT_EQ(cancelled, (std::pair<bool, Json>{true, nullptr}));
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_TRUE(export_folders().empty());
  // Nothing left in the private folder but the debug log, which any thread may write.
  std::error_code ec;
  // If the folder does not exist, the error code makes this an end iterator and the loop is
  // skipped.
  for (const auto& e : fs::directory_iterator(tmp.path() / ("norlet-" + std::to_string(::getuid())), ec)) {
    EXPECT_EQ(e.path().filename(), kDebugLogName);
  }
}

TEST_F(NoteZipExport, ADuplicateNameFailsAndKeepsTheEarlierFile) {
  test::LoopbackServer service([](const SeenRequest& r) { return Reply{200, {}, r.target}; });
  auto dest = choose("n.zip");
  { std::ofstream(dest) << "earlier"; }
  // The name a..b is cleaned to a_b, which is also the second attachment's name, and the export
  // fails instead of renaming or dropping one.
  auto answer = save(Json::array({entry("a..b", service.origin() + "/1", ""), entry("a_b", service.origin() + "/2", "")}));
  ASSERT_FALSE(answer.first);
  EXPECT_TRUE(answer.second.get<std::string>().starts_with("打包失败: ")) << answer.second;
  EXPECT_EQ(read_file(dest), "earlier");
  // A single entry means that no half-written zip is left beside the earlier file.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(export_folders().empty());
}

TEST_F(NoteZipExport, AttachmentsComeInTheOrderTheyFinished) {
  test::LoopbackServer slow([](const SeenRequest&) {
    // The delay makes the first attachment finish last, which can happen only if the downloads
    // overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Reply{200, {}, "slow"};
  });
  test::LoopbackServer fast([](const SeenRequest&) { return Reply{200, {}, "fast"}; });
  auto dest = choose("n.zip");
  ASSERT_TRUE(save(Json::array({entry("1", slow.origin() + "/", ""), entry("2", fast.origin() + "/", "")})).first);
  auto zip = notes::read_note_zip(read_file(dest));
  ASSERT_TRUE(zip);
  ASSERT_EQ(zip->files.size(), 2u);
  EXPECT_EQ(zip->files[0].name, "2");
  EXPECT_EQ(zip->files[1].name, "1");
}

TEST(NoteZipWriter, HeadersAsAnotherReaderSeesThemAndARoundTrip) {
  test::TempDir dir;
  std::string big(300'000, '\0');
  // The bytes depend on their position, so lost or swapped blocks would show in the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 7));
  // The files on disk are plainly numbered; the names in the zip come from the list given to the
  // writer.
  auto a = dir.write("t/0", big), b = dir.write("t/1", "tiny");
  auto dest = dir.path() / "n.zip";
  ASSERT_TRUE(notes::note_zip_write_task(dest, "folder/笔记.md", "# 正文", {{"图.png", a}, {"x\\y", b}}));

  auto zip = notes::read_note_zip(read_file(dest));
  ASSERT_TRUE(zip);
  // The entry is stored under folder/, but the reader returns just the last part of its name.
  EXPECT_EQ(zip->md_name, "笔记.md");
  ASSERT_EQ(zip->files.size(), 2u);
  EXPECT_EQ(zip->files[0].data, big);
  EXPECT_EQ(zip->files[1].name, "x_y");

  // Flags (UTF-8 only for non-ASCII names), time, host, mode, method.
  std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist():\n"
      "  print(i.filename, i.flag_bits & 0x800, i.date_time, i.create_system, oct(i.external_attr >> 16), "
      "i.compress_type)\n"
      "print(z.testzip())\n";
  auto py = dir.write("check.py", script);
  // Python's zipfile serves as an independent reader, so this test needs python3 on the path.
  std::string cmd = "python3 " + py.string() + " " + dest.string();
  // The deleter closes the pipe even if an assertion leaves the test early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string printed;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe.get())) printed += buf;
  // 2048 is the UTF-8 name flag, and it is 0 for the plain ASCII name. 3 stands for a Unix host
  // and 8 for deflate. The 1980 date is the earliest the format can hold, so the output does not
  // depend on the clock. None from testzip means no entry failed its checksum.
  EXPECT_EQ(printed,
            "folder/笔记.md 2048 (1980, 1, 1, 0, 0, 0) 3 0o100644 8\n"
            "assets/图.png 2048 (1980, 1, 1, 0, 0, 0) 3 0o100644 8\n"
            "assets/x_y 0 (1980, 1, 1, 0, 0, 0) 3 0o100644 8\n"
            "None\n");
}

}  // namespace
}  // namespace norlet
