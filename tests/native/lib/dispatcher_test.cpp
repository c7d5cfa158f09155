/*
 * Checks command calls from two sides: through a running app, where a page invokes a command by
 * name and awaits an answer, and directly on the call, state, table and result types with no page
 * open. An answer carries an ok flag and JSON text, and refusals use the same shape as successes.
 * The page tests await each invoke before they read state or output that the command may have
 * changed.
 */
#include <gtest/gtest.h>

#include <set>

#include "command_modes.h"
#include "framework/json.h"
#include "lib/command_table.h"
#include "core/app_credentials.h"
#include "test_app.h"

namespace norlet {
namespace {

using test::await;

// One refused call. `expected` holds the bare message; the loop turns it into a JSON string before
// comparing.
struct RejectCase {
  const char* name;
  Json args;
  std::string expected;
};

TEST(Dispatcher, RejectsWithTheBridgeTexts) {
  test::RunningApp run;
  auto page = run.open_page("main");
  ASSERT_TRUE(page);
  // Names match exactly: a capital or a trailing space makes an unknown command, and the message
  // repeats the name as received, hence the two spaces in the second text. Keys are just as
  // strict, so `userinfo` leaves `userInfo` missing, while a key that is present with null is a
  // type error instead.
  const RejectCase cases[] = {
      {"Pin_log", Json::object(), "Command Pin_log not found"},
      {"pin_log ", Json::object(), "Command pin_log  not found"},
      {"no_such_command", {{"msg", "a"}}, "Command no_such_command not found"},
      {"pin_log", Json::object(),
       "invalid args `msg` for command `pin_log`: command pin_log missing required key msg"},
      {"pin_log", {{"msg", 5}},
       "invalid args `msg` for command `pin_log`: invalid type: integer `5`, expected a string"},
      {"save_user_info", {{"userinfo", "{}"}},
       "invalid args `userInfo` for command `save_user_info`: command save_user_info missing required key userInfo"},
      {"save_user_info", {{"userInfo", nullptr}},
       "invalid args `userInfo` for command `save_user_info`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto f = page->invoke(c.name, c.args);
    auto answer = await(f);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_FALSE(answer->ok) << c.name;
    EXPECT_EQ(answer->json, Json(c.expected).dump()) << c.name;
  }
}

TEST(Dispatcher, CoreCommandsAnswer) {
  test::RunningApp run;
  auto page = run.open_page("note-card-42");
  ASSERT_TRUE(page);

  auto version = page->invoke("get_app_version");
  auto v = await(version);
  ASSERT_TRUE(v && v->ok);
  // The number fits 1 * 1000000 + 2 * 1000 + 20 = 1002020. All three values are literals, so this
  // line has to follow the version that the command reports.
  EXPECT_EQ(v->json, R"(["1.2.20",1002020,"windows"])");

  // Extra keys are ignored; a body without a result answers null.
  testing::internal::CaptureStderr();
  auto log = page->invoke("pin_log", {{"msg", "a"}, {"extra", true}});
  auto l = await(log);
  // The capture ends only after the answer has come, so what the command body printed is already
  // in it.
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(l && l->ok);
  EXPECT_EQ(l->json, "null");
  EXPECT_NE(err.find("[pin-js] a\n"), std::string::npos);

  auto save = page->invoke("save_user_info", {{"userInfo", ""}});
  auto s = await(save);
  ASSERT_TRUE(s && s->ok);
  EXPECT_EQ(s->json, "null");
  EXPECT_EQ(run.app().state<AppCredentials>()->user_info(), "");

  // The argument is a string that happens to hold JSON. It is kept as the same text, unparsed, and
  // replaces what the earlier save stored.
  auto save2 = page->invoke("save_user_info", {{"userInfo", R"({"user_id":7})"}});
  ASSERT_TRUE(await(save2));
  EXPECT_EQ(run.app().state<AppCredentials>()->user_info(), R"({"user_id":7})");
}

// A bytes payload has no keys to look up, so it gets a text of its own rather than the missing-key
// one.
TEST(Dispatcher, BytesPayloadIsRejectedByKey) {
  framework::Call call;
  call.name = "pin_log";
  call.bytes = std::string("\x01\x02", 2);
  auto msg = framework::arg<std::string>(call, "msg");
  ASSERT_FALSE(msg);
  EXPECT_EQ(msg.error(),
            "invalid args `msg` for command `pin_log`: command pin_log expected a value for key msg but the IPC "
            "call used a bytes payload");
}

TEST(Dispatcher, MissingStateIsReported) {
  test::use_private_runtime_dir();
  // A bare builder, not the program's own set-up: nothing here has registered AppCredentials, so
  // the lookup must return an error that names both field and command.
  framework::Builder builder;
  auto backend = std::make_unique<framework::HeadlessBackend>();
  builder.backend(std::move(backend));
  auto app = builder.build(framework::Context{});
  ASSERT_TRUE(app);
  framework::Call call;
  call.name = "save_user_info";
  auto state = state_arg<AppCredentials>(**app, call, "state");
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(),
            "state not managed for field `state` on command `save_user_info`. You must call `.manage()` before "
            "using this command");
}

TEST(CommandTable, EveryEntryRunsInItsMode) {
  std::map<std::string_view, CommandMode> expected(std::begin(test::kCommandModes), std::end(test::kCommandModes));
  std::set<std::string_view> seen;
  for (const auto& entry : command_table()) {
    auto it = expected.find(entry.name);
    // Has to stop the test, since the next check reads through `it`.
    ASSERT_NE(it, expected.end()) << "command not in the command list: " << entry.name;
    EXPECT_EQ(entry.mode, it->second) << entry.name;
    EXPECT_TRUE(seen.insert(entry.name).second) << "listed twice: " << entry.name;
    EXPECT_TRUE(entry.body) << entry.name;
  }
}

// No value travels as null, a plain error as a JSON string, and a CommandError as an object that
// keeps its message key even when the message is empty.
TEST(CommandResult, WireForms) {
  struct Case {
    CommandResult result;
    bool ok;
    std::string json;
  };
  const Case cases[] = {
      {ok(), true, "null"},
      {ok(Json::object()), true, "{}"},
      {fail("boom"), false, "\"boom\""},
      {fail(CommandError{"SHARE_SESSION_INACTIVE", "This sharing session is no longer active."}), false,
       R"({"code":"SHARE_SESSION_INACTIVE","message":"This sharing session is no longer active."})"},
      {fail(CommandError{"X", ""}), false, R"({"code":"X","message":""})"},
  };
  for (const auto& c : cases) {
    framework::Answer got;
    framework::Responder r([&](framework::Answer a) { got = a; });
    r.answer(c.result);
    // Only the first answer may reach the callback. If this one got through, `got.json` would
    // differ from the expected text in every case.
    r.answer(ok(Json("second answer is ignored")));
    EXPECT_EQ(got.ok, c.ok);
    EXPECT_EQ(got.json, c.json);
  }
}

}  // namespace
}  // namespace norlet
