/*
 * Checks how a share is created, changes phase and reports itself, both by direct calls and
 * through the commands that a page invokes. Picked files become handles, a successful creation
 * trades them for a session, and later commands find that session by its id. Phase changes raise a
 * sequence number and send an event, which the log here collects so that tests can count them.
 * Much of the file pins exact error codes and JSON text, as these are what the page receives.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "lib/command_table.h"
#include "platform/services.h"
#include "share_fixture.h"
#include "platform/sim/file_dialogs.h"

namespace norlet::local_share {
namespace {

using test::await;
using test::ShareFixture;

// Collects the state events of one application for as long as it lives. The handler may run on
// another thread, so both sides take the mutex and readers get a copy. It must be destroyed before
// the application, which is why tests declare it after the fixture.
struct EventLog {
  explicit EventLog(framework::App& app) : app_(app) {
    // Subscribing in the constructor's body means that the mutex and the list already exist when
    // the first event arrives.
    id_ = app.listen("local-share-state-changed", [this](const std::string&, const Json& p) {
      std::lock_guard lock(mutex);
      events.push_back(p);
    });
  }
  ~EventLog() { app_.unlisten(id_); }
  std::vector<Json> all() {
    std::lock_guard lock(mutex);
    return events;
  }
  framework::App& app_;
  std::uint64_t id_ = 0;
  std::mutex mutex;
  std::vector<Json> events;
};

TEST(ShareState, PhaseChangesRaiseTheSequenceOnce) {
  ShareFixture f;
  EventLog log(f.app());
  // A bare session without listener or registration is enough here. It starts as "ready", with no
  // error and sequence 1.
  LocalShareSession s;
  s.snapshot.session_id = "id";
  set_share_phase(s, f.app(), "ready", std::nullopt);  // already stored: nothing
  EXPECT_EQ(take_share_snapshot(s).sequence, 1u);
  // The same phase with another error code is a change, and so is clearing that code: the sequence
  // goes from 1 to 2 to 3, with one event for each step.
  set_share_phase(s, f.app(), "ready", std::string("TRANSFER_INTERRUPTED"));
  set_share_phase(s, f.app(), "ready", std::nullopt);
  EXPECT_EQ(take_share_snapshot(s).sequence, 3u);
  auto events = log.all();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["errorCode"], "TRANSFER_INTERRUPTED");
  // A missing error code is sent as null; the key itself stays in the event.
  EXPECT_EQ(events[1]["errorCode"], nullptr);
  std::vector<std::string> keys;
  // Walks the keys in stored order, so moving a field in the event fails the test as much as
  // dropping one.
  for (auto it = events[0].begin(); it != events[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "name", "sourceKind", "phase", "url", "bindAddress",
                                            "expiresAt", "maxDownloads", "completedDownloads", "accessCodeRequired",
                                            "transferredBytes", "sequence", "errorCode"}));
  // The sequence stays at its maximum instead of wrapping to 0, which would make newer events look
  // older.
  s.snapshot.sequence = UINT64_MAX;
  set_share_phase(s, f.app(), "paused", std::nullopt);
  emit_share_progress(s, f.app(), 5, true);
  EXPECT_EQ(take_share_snapshot(s).sequence, UINT64_MAX);
  s.transferred_bytes = UINT64_MAX - 1;
  // The byte count saturates as well: wrapping arithmetic would turn the maximum minus 1, plus 10,
  // into 8.
  emit_share_progress(s, f.app(), 10, false);
  EXPECT_EQ(s.transferred_bytes.load(), UINT64_MAX);
}

TEST(ShareCommands, CreateChecksPolicyInOrder) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "a.txt", "hello");
  auto handle = f.pick(dir / "a.txt");
  struct Case { ShareCreateInput input; std::string code; };
  auto in = [&](std::vector<std::string> h, std::optional<std::uint64_t> e, std::optional<std::uint32_t> d,
                std::optional<std::string> c) { return ShareCreateInput{std::move(h), e, d, std::move(c)}; };
  // The first case also has a bad expiry and limit, yet the empty selection is reported. The later
  // ones probe the edges: an expiry of 1440 passes and 1441 does not, a limit of 1000 passes and
  // 1001 does not, and codes of 5 and 33 characters are refused. The handle is looked up once
  // these checks have passed.
  const Case cases[] = {
      {in({}, 0, 0, ""), "EMPTY_SHARE_SOURCE"},
      {in({handle}, 0, std::nullopt, std::nullopt), "INVALID_SHARE_EXPIRY"},
      {in({handle}, 1441, std::nullopt, std::nullopt), "INVALID_SHARE_EXPIRY"},
      {in({handle}, 1440, 0, std::nullopt), "INVALID_DOWNLOAD_LIMIT"},
      {in({handle}, 1440, 1001, std::nullopt), "INVALID_DOWNLOAD_LIMIT"},
      {in({handle}, std::nullopt, 1000, "abcde"), "INVALID_ACCESS_CODE"},
      {in({handle}, std::nullopt, 1000, std::string(33, 'x')), "INVALID_ACCESS_CODE"},
      {in({"not-a-handle"}, std::nullopt, std::nullopt, std::nullopt), "SOURCE_HANDLE_EXPIRED"},
  };
  for (const auto& c : cases) {
    auto r = f.create(c.input);
    ASSERT_FALSE(r) << c.code;
    EXPECT_EQ(std::get<CommandError>(r.error()).code, c.code);
  }
  // The handle survived every failed creation; six blanks are no access code.
  auto before = unix_now_secs();
  // Trimming leaves nothing of the blanks, so the share is open instead of failing with
  // INVALID_ACCESS_CODE.
  auto made = f.create(in({handle}, std::nullopt, std::nullopt, "      "));
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["accessCodeRequired"], false);
  EXPECT_EQ((*made)["maxDownloads"], 5);
  EXPECT_EQ((*made)["sourceKind"], "file");
  EXPECT_EQ((*made)["name"], "a.txt");
  EXPECT_EQ((*made)["sequence"], 1);
  auto expires = (*made)["expiresAt"].get<std::uint64_t>();
  // With no expiry given the share lasts 1800 seconds. The page gets milliseconds while the
  // session counts in seconds, hence the factor 1000; the clock readings before and after creation
  // bound the result.
  EXPECT_GE(expires, (before + 1800) * 1000);
  EXPECT_LE(expires, (unix_now_secs() + 1800) * 1000);
  // A successful creation uses the handle up, so a second share needs a new selection.
  EXPECT_EQ(std::get<CommandError>(f.create(in({handle}, {}, {}, {})).error()).code, "SOURCE_HANDLE_EXPIRED");

  // Six non-ASCII characters count as six; the digest is of the trimmed code.
  auto h2 = f.pick(dir / "a.txt");
  // The code is 18 bytes in UTF-8 but six characters, and the length rule goes by characters.
  auto coded = f.create(in({h2}, {}, {}, "  密码密码密码  "));
  ASSERT_TRUE(coded);
  EXPECT_EQ((*coded)["accessCodeRequired"], true);
}

TEST(ShareCommands, NamesAndSourceChecks) {
  ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "one/x.txt", "x");
  test::write_file(dir / "b.txt", "b");
  test::write_file(dir / "c.txt", "c");
  // With more than one source the name comes from their count and the kind is "archive", whatever
  // the sources are.
  auto three = f.create({{f.pick(dir / "one"), f.pick(dir / "b.txt"), f.pick(dir / "c.txt")}, {}, {}, {}});
  ASSERT_TRUE(three);
  EXPECT_EQ((*three)["name"], "3-items");
  EXPECT_EQ((*three)["sourceKind"], "archive");

  auto folder = f.pick(dir / "one");
  // The handle remembers the path as picked. With the folder renamed nothing is left there to
  // read, and the failed creation leaves the handle usable for the next check.
  std::filesystem::rename(dir / "one", dir / "moved");
  EXPECT_EQ(std::get<CommandError>(f.create({{folder}, {}, {}, {}}).error()).code, "SOURCE_NOT_READABLE");
  // The old path now works again, through a link to the very same folder. The handle still refuses
  // it because the path no longer leads where it did when picked, while a direct scan rejects the
  // link as such.
  std::filesystem::create_directory_symlink(dir / "moved", dir / "one");
  EXPECT_EQ(std::get<CommandError>(f.create({{folder}, {}, {}, {}}).error()).code, "SOURCE_PATH_CHANGED");
  EXPECT_EQ(scan_share_source(dir / "one").error().code, "SYMLINK_SOURCE_REJECTED");

  // The last argument supplies the addresses to listen on, so a machine without a private network
  // can be imitated by an empty list.
  auto no_lan = create_share_session(f.app(), f.app().state<LocalShareState>(), {{f.pick(dir / "b.txt")}, {}, {}, {}},
                                     [] { return std::vector<Ipv4>{}; });
  EXPECT_EQ(std::get<CommandError>(no_lan.error()).code, "NO_PRIVATE_LAN_INTERFACE");
  // This address is reserved for documentation and belongs to no local interface, so the bind
  // itself fails. The expected text carries the Linux error number 99.
  auto unbindable = create_share_session(f.app(), f.app().state<LocalShareState>(),
                                         {{f.pick(dir / "b.txt")}, {}, {}, {}},
                                         [] { return std::vector<Ipv4>{{192, 0, 2, 1}}; });
  auto err = std::get<CommandError>(unbindable.error());
  EXPECT_EQ(err.code, "SHARE_BIND_FAILED");
  EXPECT_EQ(err.message, "Could not listen on a local network interface: Cannot assign requested address (os error 99)");
}

TEST(ShareCommands, PauseResumeStopThroughThePage) {
  ShareFixture f;
  EventLog log(f.app());
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "a.txt", "hello");
  auto share = f.share({dir / "a.txt"});
  ASSERT_TRUE(share.session);
  auto id = share.snapshot["sessionId"].get<std::string>();
  // Runs a command's body on the main thread and returns its answer. The lambdas refer to locals
  // of this call, so it must wait for both the body and the answer before it returns.
  auto call = [&](const char* cmd, Json args) {
    framework::Call c;
    c.name = cmd;
    c.args = std::move(args);
    std::promise<framework::Answer> p;
    auto fut = p.get_future();
    c.responder = framework::Responder([&p](framework::Answer a) { p.set_value(std::move(a)); });
    f.app().run_on_main([&] { find_command(cmd)->body(f.app(), std::move(c)); }).wait();
    return fut.get();
  };
  auto not_found = call("get_local_share_session", {{"sessionId", "nope"}});
  EXPECT_FALSE(not_found.ok);
  EXPECT_EQ(not_found.json, R"({"code":"SHARE_SESSION_NOT_FOUND","message":"The sharing session was not found."})");
  // A missing argument is answered with a plain JSON string, unlike failures of the command
  // itself, which are objects with a code and a message.
  EXPECT_EQ(call("pause_local_share_session", Json::object()).json,
            Json("invalid args `sessionId` for command `pause_local_share_session`: command "
                 "pause_local_share_session missing required key sessionId").dump());

  // Pausing twice, then resuming, must not leave the share reporting "paused".
  share.session->snapshot.phase = "transferring";
  // No transfer is running; the phase was set by hand. The second pause must not store "paused" as
  // the phase to go back to, or the resume below would leave the share paused for good.
  EXPECT_EQ(Json::parse(call("pause_local_share_session", {{"sessionId", id}}).json)["phase"], "paused");
  EXPECT_EQ(Json::parse(call("pause_local_share_session", {{"sessionId", id}}).json)["phase"], "paused");
  auto resumed = Json::parse(call("resume_local_share_session", {{"sessionId", id}}).json);
  EXPECT_EQ(resumed["phase"], "transferring");
  EXPECT_FALSE(share.session->paused);
  // Resuming a session never paused sets "ready".
  share.session->snapshot.phase = "transferring";
  EXPECT_EQ(Json::parse(call("resume_local_share_session", {{"sessionId", id}}).json)["phase"], "ready");

  auto stopped = call("stop_local_share_session", {{"sessionId", id}});
  EXPECT_EQ(stopped.json, R"({"ok":true})");
  auto events_after_first_stop = log.all().size();
  // Stopping again succeeds without another event, so the page may repeat the command freely.
  EXPECT_EQ(call("stop_local_share_session", {{"sessionId", id}}).json, R"({"ok":true})");
  EXPECT_EQ(log.all().size(), events_after_first_stop);  // the second stop changes nothing
  EXPECT_EQ(call("pause_local_share_session", {{"sessionId", id}}).json,
            R"({"code":"SHARE_SESSION_INACTIVE","message":"This sharing session is no longer active."})");
  // A stopped session can still be looked up, although it no longer accepts a pause.
  EXPECT_EQ(Json::parse(call("get_local_share_session", {{"sessionId", id}}).json)["phase"], "stopped");

  // Past the expiry by the clock, before the listener noticed: inactive.
  auto other = f.share({dir / "a.txt"});
  // Commands compare the clock themselves, so this holds even while the listener has yet to mark
  // the share as expired.
  other.session->expires_at_secs = unix_now_secs();
  EXPECT_EQ(Json::parse(call("resume_local_share_session",
                             {{"sessionId", other.snapshot["sessionId"]}}).json)["code"], "SHARE_SESSION_INACTIVE");
}

TEST(ShareCommands, SelectSourcesThroughTheScriptedPicker) {
  auto dialogs = std::make_shared<platform::sim::FileDialogs>();
  // The services are shared by the whole process, so the scripted picker goes in before the
  // application starts, and a new one replaces it at the end so that no queued answers or requests
  // remain for later tests.
  platform::services().file_dialogs = dialogs;
  test::RunningApp run;
  auto page = run.open_page("tools");
  ASSERT_TRUE(page);
  test::TempDir scratch;
  auto dir = scratch.path();
  test::write_file(dir / "a.txt", "12345");
  test::write_file(dir / "b.txt", "1");
  test::write_file(dir / "sub/c.txt", "1");

  auto bad = page->invoke("select_local_share_sources", {{"kind", "File"}});
  auto b = await(bad);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->json, R"({"code":"INVALID_SOURCE_KIND","message":"Choose either files or a directory."})");
  // The kind is matched exactly, and a wrong one is refused before any dialog opens.
  EXPECT_TRUE(dialogs->requests().empty());

  dialogs->push_answer(std::vector<platform::DialogEntry>{
      {(dir / "a.txt").string(), true}, {"recent://x", false}, {(dir / "b.txt").string(), true}});
  // The middle entry is not a local file and is left out without an error, so three picked entries
  // give two handles.
  auto files = page->invoke("select_local_share_sources", {{"kind", "file-or-directory"}});
  auto fa = await(files);
  ASSERT_TRUE(fa && fa->ok);
  auto list = Json::parse(fa->json);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "a.txt");
  EXPECT_EQ(list[0]["size"], 5);
  EXPECT_EQ(list[0]["kind"], "file");
  EXPECT_NE(list[0]["handle"], list[1]["handle"]);
  EXPECT_EQ(dialogs->requests().back().kind, platform::FileDialogRequest::Kind::OpenFiles);

  dialogs->push_answer(std::vector<platform::DialogEntry>{{(dir / "sub").string(), true}});
  auto folder = page->invoke("select_local_share_sources", {{"kind", "directory"}});
  auto fo = await(folder);
  ASSERT_TRUE(fo && fo->ok);
  EXPECT_EQ(Json::parse(fo->json)[0]["kind"], "directory");
  // A folder reports size 0 even with a file in it; its contents are not added up.
  EXPECT_EQ(Json::parse(fo->json)[0]["size"], 0);
  EXPECT_EQ(dialogs->requests().back().kind, platform::FileDialogRequest::Kind::OpenFolder);

  auto cancelled = page->invoke("select_local_share_sources", {{"kind", "folder"}});  // nothing queued: cancel
  auto c = await(cancelled);
  ASSERT_TRUE(c && c->ok);
  // Cancelling is a successful answer with an empty list, not an error.
  EXPECT_EQ(c->json, "[]");

  // One unreadable entry fails the whole selection and registers nothing.
  auto state = run.app().state<LocalShareState>();
  // The lambda releases the lock as soon as the size is read. Holding it during the next selection
  // would block the code that registers handles.
  auto before = [&] { std::lock_guard l(state->source_handles_mutex); return state->source_handles.size(); }();
  // The readable entry comes first, so registering handles one by one as they are checked would
  // leave one behind.
  dialogs->push_answer(std::vector<platform::DialogEntry>{{(dir / "a.txt").string(), true}, {(dir / "gone").string(), true}});
  auto failing = page->invoke("select_local_share_sources", {{"kind", "files"}});
  auto fl = await(failing);
  ASSERT_TRUE(fl);
  EXPECT_EQ(Json::parse(fl->json)["code"], "SOURCE_NOT_READABLE");
  EXPECT_EQ([&] { std::lock_guard l(state->source_handles_mutex); return state->source_handles.size(); }(), before);

  // Handles are forgotten by stop_all_local_shares.
  stop_all_local_shares(run.app());
  // This handle was never used up by a share, so its loss can only come from the stop above.
  auto made = create_share_session(run.app(), state, {{list[0]["handle"].get<std::string>()}, {}, {}, {}},
                                   [] { return std::vector<Ipv4>{{127, 0, 0, 1}}; });
  EXPECT_EQ(std::get<CommandError>(made.error()).code, "SOURCE_HANDLE_EXPIRED");
  platform::services().file_dialogs = std::make_shared<platform::sim::FileDialogs>();
}

TEST(ShareCommands, CreateInputFromThePage) {
  test::RunningApp run;
  auto page = run.open_page("tools");
  ASSERT_TRUE(page);
  struct Case { Json args; std::string json; };
  // Input that does not fit the expected shape is answered with a plain string, input that breaks
  // a sharing rule with an object. The last case passes the fields as an array in their fixed
  // order with null for the optional ones; it gets as far as looking up the handle "x".
  const Case cases[] = {
      {{{"input", Json::object()}},
       Json("invalid args `input` for command `create_local_share_session`: missing field `sourceHandles`").dump()},
      {{{"input", {{"sourceHandles", Json::array()}, {"maxDownloads", -1}}}},
       Json("invalid args `input` for command `create_local_share_session`: invalid value: integer `-1`, expected u32").dump()},
      {{{"input", {{"sourceHandles", Json::array()}}}},
       R"({"code":"EMPTY_SHARE_SOURCE","message":"Select at least one file or directory."})"},
      {{{"input", Json::array({Json::array({"x"}), nullptr, nullptr, nullptr})}},
       R"({"code":"SOURCE_HANDLE_EXPIRED","message":"Select the local files or directory again."})"},
  };
  for (const auto& c : cases) {
    auto f = page->invoke("create_local_share_session", c.args);
    auto a = await(f);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->ok);
    // Compares the raw text, so the wording and the key order of the answers count too.
    EXPECT_EQ(a->json, c.json);
  }
}

}  // namespace
}  // namespace norlet::local_share
