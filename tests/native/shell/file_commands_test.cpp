/*
 * Checks the page commands that save text, images and attachments or hand addresses and files to
 * the system, along with the naming and open-policy functions they depend on. The fixture installs
 * simulated file dialogs before it starts the app; a test queues a dialog answer with choose(),
 * then runs the command and compares its "ok <json>" or "err <json>" text. Downloads come from
 * loopback servers whose recorded requests show what was sent. Tests that open something also
 * install a simulated opener, which records what it was given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>

#include "loopback_server.h"
#include "platform/services.h"
#include "core/app_credentials.h"
#include "shell/file_names.h"
#include "shell/open_policy.h"
#include "shell_app.h"
#include "platform/sim/file_dialogs.h"
#include "platform/sim/opener.h"

namespace norlet {
namespace {

using test::LoopbackServer;
using test::Reply;
using test::SeenRequest;
namespace fs = std::filesystem;

// A name made only of white space, including the ideographic and no-break spaces, is replaced by
// the fallback. In other names the outer spaces stay, and each slash, backslash or colon becomes
// one underscore: "C:\Users\x.txt" gives "C__Users_x.txt", since the colon and the backslash after
// it each count.
TEST(CleanFileName, Table) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"   ", "fallback.bin"},
      {"", "fallback.bin"},
      {"\t\u3000\u00a0", "fallback.bin"},
      {" a/b:c\\d ", " a_b_c_d "},
      {"报告.pdf", "报告.pdf"},
      {"..", ".."},
      {"C:\\Users\\x.txt", "C__Users_x.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::clean_file_name(c.name, "fallback.bin"), c.expected) << c.name;
  // regex_match must cover the whole name, so the number has to be positive, without leading zeros
  // and directly before the extension.
  EXPECT_TRUE(std::regex_match(shell::default_photo_name(), std::regex("quon-photo-[1-9][0-9]*\\.jpg")));
  EXPECT_TRUE(std::regex_match(shell::default_attachment_name(), std::regex("wym-attachment-[1-9][0-9]*\\.bin")));
}

TEST(OpenPolicy, OnlyAddressesAndFoldersPass) {
  auto dir = fs::temp_directory_path();
  struct Case {
    std::string text;
    bool allowed;
  } cases[] = {
      {"https://example.org/a?b", true},   {"HTTP://example.org", true},     {"mailto:a@b.c", true},
      {"tel:+123", true},                  {dir.string(), true},             {"file://" + dir.string(), true},
      {"/etc/passwd", false},              {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
      {"smb://host/share", false},         {"relative/dir", false},          {"", false},
      {"/no/such/folder", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::may_open_external(c.text), c.allowed) << c.text;

  // The check ignores case, as in "run.SH", and trailing dots and spaces, as in "evil.exe. ".
  for (const char* name : {"setup.exe", "run.SH", "x.desktop", "a.lnk", "tool.AppImage", "evil.exe. "}) {
    EXPECT_TRUE(shell::executable_kind(name)) << name;
  }
  for (const char* name : {"report.pdf", "photo.jpg", "wym-attachment-1.bin", "notes.md"}) {
    EXPECT_FALSE(shell::executable_kind(name)) << name;
  }
  // The content check goes by the first bytes. The literal is split because E is a hex digit and
  // would otherwise be read as part of the \x7f escape.
  EXPECT_TRUE(shell::executable_content("\x7f" "ELF\x02\x01"));
  EXPECT_TRUE(shell::executable_content("#!/bin/sh\n"));
  EXPECT_FALSE(shell::executable_content("%PDF-1.7"));
}

// Runs the file commands from a scripted page with simulated dialogs, and gives each test a folder
// of its own for the files it saves.
struct FileCommands : testing::Test {
  std::shared_ptr<platform::sim::FileDialogs> dialogs = std::make_shared<platform::sim::FileDialogs>();
  std::unique_ptr<test::RunningApp> run;
  std::shared_ptr<framework::ScriptedPage> page;
  fs::path dir;

  void SetUp() override {
    platform::services().file_dialogs = dialogs;
    run = test::shell_app();
    page = run->open_page("main");
    // The process id and test name keep the folders apart, so a file from one test cannot satisfy
    // a check in another.
    dir = fs::path(std::getenv("TMPDIR")) / ("files-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // Queues the answer for one dialog and returns the path the command should report. Call it
  // before each save that is meant to go through: with no answer queued the dialog counts as
  // cancelled.
  std::string choose(const std::string& name) {
    auto path = (dir / name).string();
    dialogs->push_answer(std::vector<platform::DialogEntry>{{path, true}});
    return path;
  }
  std::string call(const std::string& cmd, const Json& args) {
    auto f = page->invoke(cmd, args);
    return test::answer_text(f);
  }
  // Binary mode and iterators keep zero bytes, which the image check needs.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(FileCommands, SaveTextAndImage) {
  auto path = choose("out.md");
  EXPECT_EQ(call("save_text_as", {{"content", "# 标题\n"}, {"fileName", " a/b "}, {"title", nullptr}}),
            "ok " + Json(path).dump());
  EXPECT_EQ(read(path), "# 标题\n");
  EXPECT_EQ(call("save_text_as", {{"content", "x"}, {"fileName", "n.md"}, {"title", ""}}), "ok null");  // cancelled
  path = choose("photo.jpg");
  // An empty image still produces a file, of zero length. The blank file name leads to a generated
  // photo name, checked below on the third dialog request.
  EXPECT_EQ(call("save_image_bytes_as", {{"data", Json::array()}, {"fileName", "   "}}), "ok " + Json(path).dump());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  path = choose("bytes.bin");
  EXPECT_EQ(call("save_image_bytes_as", {{"data", {0, 1, 255}}, {"fileName", "p.jpg"}}), "ok " + Json(path).dump());
  // The length is given because the literal begins with a zero byte, which would otherwise end the
  // string at once.
  EXPECT_EQ(read(path), std::string("\x00\x01\xff", 3));

  auto asked = dialogs->requests();
  // Four dialogs were shown, as the cancelled save counts too.
  ASSERT_EQ(asked.size(), 4u);
  // A null title selects the default one, while the empty title of the second request is passed on
  // unchanged.
  EXPECT_EQ(asked[0].title, "导出笔记");
  EXPECT_EQ(asked[0].default_name, " a_b ");
  EXPECT_EQ(asked[0].kind, platform::FileDialogRequest::Kind::Save);
  EXPECT_TRUE(asked[0].filters.empty());
  EXPECT_EQ(asked[1].title, "");
  EXPECT_EQ(asked[2].title, "保存照片");
  EXPECT_TRUE(asked[2].default_name.starts_with("quon-photo-"));

  // A folder that does not exist cannot take the file.
  dialogs->push_answer(std::vector<platform::DialogEntry>{{(dir / "missing" / "x.md").string(), true}});
  // The title is left out here, so it is optional; the content left out in the next call is not.
  EXPECT_EQ(call("save_text_as", {{"content", "x"}, {"fileName", "x.md"}}),
            R"x(err "保存失败: No such file or directory (os error 2)")x");
  EXPECT_EQ(call("save_text_as", {{"fileName", "x.md"}}),
            R"(err "invalid args `content` for command `save_text_as`: command save_text_as missing required key content")");
}

// Serves /file with a fixed body, /redirect?to=<url> with a 302, /status/<n>
// with that status, and /json-detail, /detail-list with JSON bodies.
Reply service_reply(const SeenRequest& r) {
  if (r.target == "/file") return {200, {}, "attachment-bytes"};
  // The prefix "/redirect?to=" is 13 characters long, so the rest of the target is the address to
  // redirect to.
  if (r.target.starts_with("/redirect?to=")) return {302, {{"Location", r.target.substr(13)}}, "moved"};
  if (r.target == "/detail") return {404, {{"Content-Type", "application/json"}}, R"({"detail":"附件不存在"})"};
  // The detail is a list, not a string, so the save command cannot use it as a message and shows
  // the HTTP status instead.
  if (r.target == "/detail-list") return {403, {}, R"({"detail":["a"]})"};
  if (r.target == "/html") return {403, {}, "<html>nope</html>"};
  if (r.target == "/elf") return {200, {}, "\x7f" "ELF rest"};
  return {404, {}, "missing"};
}

// The token may go only to the configured service, and this is decided anew for each request in a
// redirect chain. When the service redirects away, it sees the token and the foreign server does
// not; when the foreign server redirects to the service, only the second request carries it.
TEST_F(FileCommands, SaveAttachmentSendsTheTokenOnlyToTheService) {
  LoopbackServer service(service_reply), foreign(service_reply);
  // The configured address ends in a slash that the origin lacks, and attachment addresses must
  // still match it.
  run->app().state<AppCredentials>()->set_server(service.origin() + "/");

  struct Case {
    const char* what;
    std::string url;
    Json token;
    bool service_sees_token;
    bool foreign_sees_token;
  } cases[] = {
      {"service", service.origin() + "/file", "tok", true, false},
      {"empty token", service.origin() + "/file", "", false, false},
      {"null token", service.origin() + "/file", nullptr, false, false},
      {"foreign host", foreign.origin() + "/file", "tok", false, false},
      {"service redirects away", service.origin() + "/redirect?to=" + foreign.origin() + "/file", "tok", true, false},
      {"foreign redirects to service", foreign.origin() + "/redirect?to=" + service.origin() + "/file", "tok", true,
       false},
  };
  // requests() keeps growing across the cases. These counts mark where the current case begins, so
  // an earlier token is not mistaken for a new one.
  std::size_t seen_service = 0, seen_foreign = 0;
  // Reports whether any request from the given index on carried an Authorization header, and
  // checks the exact value of each one it finds.
  auto had_token = [](const std::vector<SeenRequest>& all, std::size_t from) {
    bool any = false;
    for (std::size_t i = from; i < all.size(); ++i) {
      if (auto h = all[i].header("Authorization")) {
        EXPECT_EQ(*h, "Bearer tok");
        any = true;
      }
    }
    return any;
  };
  for (const auto& c : cases) {
    auto path = choose(std::string(c.what) + ".bin");
    Json args = {{"url", c.url}, {"fileName", "a.bin"}};
    if (!c.token.is_null() || std::string(c.what) == "null token") args["token"] = c.token;
    EXPECT_EQ(call("save_attachment_as", args), "ok " + Json(path).dump()) << c.what;
    EXPECT_EQ(read(path), "attachment-bytes") << c.what;
    EXPECT_EQ(had_token(service.requests(), seen_service), c.service_sees_token) << c.what;
    EXPECT_EQ(had_token(foreign.requests(), seen_foreign), c.foreign_sees_token) << c.what;
    seen_service = service.requests().size();
    seen_foreign = foreign.requests().size();
  }

  // Cancelled in the dialog: nothing is requested.
  EXPECT_EQ(call("save_attachment_as", {{"url", service.origin() + "/file"}, {"fileName", "a"}}), "ok null");
  // The count is still the one from the last case, so the dialog comes before the download.
  EXPECT_EQ(service.requests().size(), seen_service);
  EXPECT_EQ(dialogs->requests().back().title, "保存附件");

  // A token cannot smuggle in a header of its own.
  choose("unused.bin");
  // The line break makes the token an invalid header value. The command fails before sending, as
  // the unchanged request count then shows.
  EXPECT_EQ(call("save_attachment_as", {{"url", service.origin() + "/file"}, {"fileName", "a"}, {"token", "t\r\nX-Evil: 1"}}),
            R"(err "下载失败: invalid header value")");
  EXPECT_EQ(service.requests().size(), seen_service);
}

// Saving shows the service's own message when the JSON body has a string detail and otherwise
// falls back to the status line. Opening reports only the status, and without the colon. The last
// case has the harmless name a.bin and is refused for its downloaded content.
TEST_F(FileCommands, DownloadErrorTexts) {
  LoopbackServer service(service_reply);
  const std::string o = service.origin();
  struct Case {
    const char* command;
    std::string url;
    std::string expected;
  } cases[] = {
      {"save_attachment_as", o + "/detail", "下载失败: 附件不存在"},
      {"save_attachment_as", o + "/detail-list", "下载失败: HTTP 403 Forbidden"},
      {"save_attachment_as", o + "/html", "下载失败: HTTP 403 Forbidden"},
      {"save_attachment_as", o + "/nothing", "下载失败: HTTP 404 Not Found"},
      {"open_attachment_externally", o + "/detail", "下载失败 HTTP 404 Not Found"},
      {"open_attachment_externally", o + "/html", "下载失败 HTTP 403 Forbidden"},
      {"open_attachment_externally", o + "/elf", "打开失败: refusing to open a program or script attachment (ELF)"},
  };
  for (const auto& c : cases) {
    // Saving needs a chosen path before it downloads anything; opening an attachment shows no
    // dialog.
    if (std::string(c.command) == "save_attachment_as") choose("unused.bin");
    EXPECT_EQ(call(c.command, {{"url", c.url}, {"fileName", "a.bin"}}), "err " + Json(c.expected).dump()) << c.url;
  }
  // No connection and an address that does not parse fail before any answer.
  for (const char* command : {"save_attachment_as", "open_attachment_externally"}) {
    // The first address relies on nothing listening on port 1 of this machine.
    for (std::string url : {std::string("http://127.0.0.1:1/x"), std::string("not a url")}) {
      if (std::string(command) == "save_attachment_as") choose("unused.bin");
      auto text = call(command, {{"url", url}, {"fileName", "a.bin"}});
      // Only the start is compared, so the wording of the underlying failure is free to differ.
      EXPECT_TRUE(text.starts_with("err \"下载失败: ")) << command << " " << url << " " << text;
    }
  }
}

// The served body is plain text, so these refusals rest on the file name alone.
TEST_F(FileCommands, ProgramAttachmentsAreNotOpened) {
  LoopbackServer service(service_reply);
  for (const char* name : {"setup.exe", "install.sh", "app.desktop", "link.lnk"}) {
    auto text = call("open_attachment_externally", {{"url", service.origin() + "/file"}, {"fileName", name}});
    EXPECT_TRUE(text.starts_with("err \"打开失败: refusing to open")) << name << " " << text;
  }
  // No request was made, so the name is checked before the download starts.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(FileCommands, OpenExternalUrlHandsOnlyAddressesAndFoldersToTheSystem) {
  auto opener = std::make_shared<platform::sim::Opener>();
  platform::services().opener = opener;
  using Opened = platform::sim::Opener::Opened;
  EXPECT_EQ(call("open_external_url", {{"url", "https://example.org/x"}}), "ok null");
  EXPECT_EQ(call("open_external_url", {{"url", "mailto:a@b.c"}}), "ok null");
  EXPECT_EQ(call("open_external_url", {{"url", dir.string()}}), "ok null");  // shown in the file manager
  // These cover a regular file in both spellings, a scheme that is not allowed and a folder that
  // does not exist.
  for (std::string refused : {std::string("/etc/passwd"), std::string("file:///etc/passwd"), std::string("ftp://h/x"),
                              (dir / "missing").string()}) {
    EXPECT_EQ(call("open_external_url", {{"url", refused}}), "err " + Json("Not allowed to open url " + refused).dump());
  }
  // The folder arrives as a path and the addresses as urls, in call order. The refused ones are
  // absent, so they never reached the opener.
  EXPECT_EQ(opener->opened(), (std::vector<Opened>{{"url", "https://example.org/x"}, {"url", "mailto:a@b.c"},
                                                   {"path", dir.string()}}));
  // The opener's message reaches the page unchanged here, whereas opening an attachment puts its
  // own prefix before it.
  opener->fail_with("no application for https://example.org/");
  EXPECT_EQ(call("open_external_url", {{"url", "https://example.org/"}}), R"(err "no application for https://example.org/")");
}

// Opens the same attachment twice under one name and checks the place, names, content and
// permissions of the files, then what the opener was given.
TEST_F(FileCommands, OpenAttachmentWritesAPrivateFileAndOpensIt) {
  auto opener = std::make_shared<platform::sim::Opener>();
  platform::services().opener = opener;
  LoopbackServer service(service_reply);
  auto first = call("open_attachment_externally", {{"url", service.origin() + "/file"}, {"fileName", "报告:v1.pdf"}});
  auto second = call("open_attachment_externally", {{"url", service.origin() + "/file"}, {"fileName", "报告:v1.pdf"}});
  auto private_dir = fs::path(std::getenv("TMPDIR")) / ("norlet-" + std::to_string(::getuid()));
  ASSERT_TRUE(first.starts_with("ok ")) << first;
  // The first three characters are "ok "; the rest is the path as a JSON string.
  std::string a = Json::parse(first.substr(3)), b = Json::parse(second.substr(3));
  EXPECT_EQ(fs::path(a).parent_path(), private_dir);
  // The colon in the requested name has become an underscore.
  EXPECT_EQ(fs::path(a).filename(), "报告_v1.pdf");
  // The second copy gets a number before its extension instead of replacing the first.
  EXPECT_EQ(fs::path(b).filename(), "报告_v1 (1).pdf");  // the first may still be open in its viewer
  EXPECT_EQ(read(a), "attachment-bytes");
  struct stat st{};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  // The mask drops the file type bits. What remains must let the owner read and write and give
  // nobody else access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(opener->opened(), (std::vector<platform::sim::Opener::Opened>{{"path", a}, {"path", b}}));

  opener->fail_with("no application for this file");
  // The blank name is accepted and the command gets as far as the opener, whose failure then comes
  // back with the prefix.
  EXPECT_EQ(call("open_attachment_externally", {{"url", service.origin() + "/file"}, {"fileName", "   "}}),
            R"(err "打开失败: no application for this file")");
}

}  // namespace
}  // namespace norlet
