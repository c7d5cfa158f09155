/*
 * Drives commands through scripted pages opened in a running test app and checks which calls are
 * dropped, refused or answered. A call with a wrong key, token or origin gets no answer at all,
 * one with malformed attached bytes or outside the capability gets an error as a JSON string, and
 * an accepted one is checked by its answer, by another page's events or by what reached the shell.
 * Effects that land after the answer need one more round trip before they are read.
 */
#include <gtest/gtest.h>

#include "framework/capability.h"
#include "test_app.h"

namespace norlet {
namespace {

using test::await;
using namespace std::chrono_literals;

// Each case overrides one credential and leaves the others as the page would send them, so the
// logged reason can be tied to that one check.
TEST(Bridge, DropsCallsWithoutTheKeyTokenOrOrigin) {
  test::RunningApp run;
  auto page = run.open_page("main");
  ASSERT_TRUE(page);
  struct Case {
    const char* what;
    framework::ScriptedPage::Overrides o;
    // Fragment that must appear in stderr. A wrong key and an empty key share the same one.
    const char* log;
  };
  const Case cases[] = {
      {"wrong invoke key", {.key = std::string(20, 'x')}, "wrong invoke key"},
      {"no invoke key", {.key = std::string()}, "wrong invoke key"},
      {"iframe without the window token", {.token = std::string("0000")}, "without the window token"},
      {"foreign origin", {.origin = std::string("https://example.invalid")}, "foreign origin"},
      {"origin prefix", {.origin = std::string("norlet://localhost.evil")}, "foreign origin"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    auto f = page->invoke("get_app_version", Json::object(), c.o);
    // A dropped call leaves its future without an answer, so the wait has to be bounded; an empty
    // result after 300 ms counts as dropped.
    bool answered = await(f, 300ms).has_value();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answered) << c.what;
    EXPECT_NE(err.find(c.log), std::string::npos) << c.what << ": " << err;
  }
  // The same command without overrides is answered, which shows that the drops came from the
  // overrides and that the page still works after them.
  auto ok = page->invoke("get_app_version");
  EXPECT_TRUE(await(ok));
}

TEST(Bridge, PostedCallsPassTheSameChecksAndTheirBytesMustAddUp) {
  test::RunningApp run;
  auto page = run.open_page("main");
  ASSERT_TRUE(page);
  // Announces one part named "data" of 3 bytes, which matches the attached "abc" exactly.
  const Json one = Json::array({Json::array({"data", 3})});
  struct Dropped {
    const char* what;
    framework::ScriptedPage::Overrides o;
  };
  const Dropped dropped[] = {
      {"wrong invoke key", {.key = std::string(20, 'x')}},
      {"without the window token", {.token = std::string("0000")}},
      {"foreign origin", {.origin = std::string("https://example.invalid")}},
  };
  for (const auto& c : dropped) {
    testing::internal::CaptureStderr();
    auto f = page->post("get_app_version", Json::object(), one, "abc", c.o);
    bool answered = await(f, 300ms).has_value();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answered) << c.what;
  }
  // These calls carry valid credentials, so unlike the dropped ones they are answered, with an
  // error. The listed lengths must sum to the attached size: 3 against "ab" or "abcd" fails, and a
  // repeated key fails even though 1 + 2 equals the three bytes sent.
  struct Malformed {
    const char* what;
    Json list;
    std::string attached;
  };
  const Malformed malformed[] = {
      {"no list", Json(nullptr), "abc"},
      {"empty list", Json::array(), "abc"},
      {"fewer bytes than listed", one, "ab"},
      {"more bytes than listed", one, "abcd"},
      {"a key twice", Json::array({Json::array({"a", 1}), Json::array({"a", 2})}), "abc"},
      {"a negative length", Json::array({Json::array({"a", -1})}), "abc"},
      {"a length that is no number", Json::array({Json::array({"a", "3"})}), "abc"},
  };
  for (const auto& c : malformed) {
    testing::internal::CaptureStderr();
    auto f = page->post("get_app_version", Json::object(), c.list, c.attached);
    auto a = await(f);
    // The capture ends before the assertion below, because a failing ASSERT leaves the test at
    // once and would keep stderr redirected.
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(a) << c.what;
    EXPECT_FALSE(a->ok) << c.what;
    EXPECT_EQ(a->json, "\"malformed attached bytes\"") << c.what;
  }
  auto good = page->post("get_app_version", Json::object(), one, "abc");
  auto ok = await(good);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->ok) << ok->json;
}

TEST(Bridge, GateRefusesWhatTheCapabilityDoesNotGrant) {
  test::RunningApp run;
  auto page = run.open_page("note-card-7");
  ASSERT_TRUE(page);
  // Commands refused to a note card page, among them one of a plugin name that is not known, which
  // gets the same message as a known but ungranted command.
  const char* refused[] = {"plugin:window|set_title", "plugin:window|set_size", "plugin:window|set_position",
                           "plugin:dialog|confirm", "plugin:global-shortcut|register",
                           "plugin:app|default_window_icon", "plugin:nope|x"};
  for (const char* name : refused) {
    auto f = page->invoke(name, {{"value", "x"}});
    auto a = await(f);
    ASSERT_TRUE(a) << name;
    EXPECT_FALSE(a->ok);
    // The error text travels as JSON, so the expected sentence is dumped to get the same quotes
    // and escapes.
    EXPECT_EQ(a->json, Json(std::string("Command ") + name + " not allowed by ACL").dump());
  }
  auto version = page->invoke("plugin:app|version");
  auto v = await(version);
  ASSERT_TRUE(v && v->ok);
  EXPECT_EQ(v->json, "\"1.2.20\"");
}

TEST(Gate, TableAndOpenerScope) {
  const auto& gate = framework::capability_gate();
  // Pins the size of the grant table: adding or removing a row has to change this number too.
  EXPECT_EQ(gate.rows().size(), 143u);
  EXPECT_TRUE(gate.allows("plugin:window|start_dragging", "anything-123", true));
  EXPECT_FALSE(gate.allows("plugin:window|start_dragging", "main", false));
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {{"https://example.com/a?b", true}, {"http://x", true},     {"mailto:a@b.c", true},
                        {"tel:+123", true},                {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
                        {"HTTPS://x", false},              {"ftp://x", false}};
  for (const auto& c : cases) EXPECT_EQ(gate.opener_allows(c.url), c.allowed) << c.url;
  EXPECT_EQ(framework::opener_refusal("file:///x"), "Not allowed to open url file:///x");
}

TEST(Bridge, EventsReachListeningWindows) {
  test::RunningApp run;
  auto a = run.open_page("a");
  auto b = run.open_page("b");
  ASSERT_TRUE(a && b);
  // The listener has to be registered and answered before the emit, or the event would find no one
  // listening in b.
  auto listen = b->invoke("plugin:event|listen", {{"event", "theme-changed"}});
  ASSERT_TRUE(await(listen));
  auto emit = a->invoke("plugin:event|emit", {{"event", "theme-changed"}, {"payload", "mint"}});
  ASSERT_TRUE(await(emit));
  // Delivery is posted to the main loop after the emit answered; a round trip flushes it.
  auto flush = b->invoke("get_app_version");
  ASSERT_TRUE(await(flush));
  auto events = b->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "theme-changed");
  EXPECT_EQ(events[0].second, "mint");
  // The emitting page did not listen itself, so it gets no copy of its own event.
  EXPECT_TRUE(a->events().empty());
}

}  // namespace
}  // namespace norlet

namespace norlet {
namespace {

TEST(Bridge, OpenerAndMessageGoToTheShell) {
  test::RunningApp run;
  auto page = run.open_page("about");
  ASSERT_TRUE(page);
  auto& shell = run.backend().desktop_services();

  auto ok = page->invoke("plugin:opener|open_url", {{"url", "https://example.com/help"}});
  auto a = await(ok);
  ASSERT_TRUE(a && a->ok);
  auto refused = page->invoke("plugin:opener|open_url", {{"url", "file:///etc/passwd"}});
  auto r = await(refused);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->json, Json("Not allowed to open url file:///etc/passwd").dump());
  // Exactly one URL arrived, so the refused file URL was stopped before the shell and not merely
  // reported as an error.
  EXPECT_EQ(shell.opened_urls(), std::vector<std::string>{"https://example.com/help"});

  auto message = page->invoke("plugin:dialog|message", {{"message", "hello"}});
  ASSERT_TRUE(await(message));
  // The answer to the message call may come before the box is shown, so another round trip goes
  // first, as in the event test.
  auto flush = page->invoke("get_app_version");
  ASSERT_TRUE(await(flush));
  auto boxes = shell.messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "hello");
  // The call gave no title, so the application name is filled in.
  EXPECT_EQ(boxes[0].title, "Norlet");
}

}  // namespace
}  // namespace norlet
