// Shortcut texts, rebinding, the handler and the overlay's Escape key.
#include <gtest/gtest.h>

#include "shell/shortcut_state.h"
#include "shell/shortcuts.h"
#include "shell_app.h"
#include "virtual_app.h"

namespace norlet {
namespace {
using framework::Accelerator;
using namespace shell;

// Each row pairs an input with its canonical text or, after "!", the expected error. Good input
// may have spaces, any letter case, aliases and repeated modifiers, and comes out in one fixed
// order. The last two rows pin the order of checks: in "Ctrl+F13+A" the unknown F13 is met first
// and reported as unknown, while in "Ctrl+A+F13" a main key is already there, so F13 counts as one
// too many.
TEST(ParseShortcut, CanonicalFormsAndErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ctrl+Shift+D", "Ctrl+Shift+D"},
      {" shift + ctrl +d ", "Ctrl+Shift+D"},
      {"CONTROL+shift+d", "Ctrl+Shift+D"},
      {"d+ctrl", "Ctrl+D"},
      {"ctrl+ctrl+f12", "Ctrl+F12"},
      {"option+cmd+0", "Alt+Win+0"},
      {"Win+A", "Win+A"},
      {"super+meta+command+z", "Win+Z"},
      {"", "!快捷键为空"},
      {" + + ", "!快捷键为空"},
      {"D", "!至少需要一个修饰键 (Ctrl/Shift/Alt)"},
      {"Ctrl+Shift", "!缺少主键 (字母/数字/F1-F12)"},
      {"Ctrl+A+ b ", "!只允许一个主键: 多了 b"},
      {"Ctrl+F13", "!不识别的主键: F13 (只支持 A-Z / 0-9 / F1-F12)"},
      {"Ctrl+Esc", "!不识别的主键: Esc (只支持 A-Z / 0-9 / F1-F12)"},
      {"Ctrl+F0", "!不识别的主键: F0 (只支持 A-Z / 0-9 / F1-F12)"},
      {"Ctrl+F13+A", "!不识别的主键: F13 (只支持 A-Z / 0-9 / F1-F12)"},
      {"Ctrl+A+F13", "!只允许一个主键: 多了 F13"},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = parse_shortcut(text);
    // The "!" in front keeps an error from being mistaken for a shortcut text.
    std::string got = parsed ? format_shortcut(*parsed) : "!" + parsed.error();
    EXPECT_EQ(got, expected) << "'" << text << "'";
  }
  // Equal parse results matter because bindings are compared as shortcuts, not as the text the
  // user typed.
  EXPECT_EQ(parse_shortcut("shift+ctrl+d"), parse_shortcut("Ctrl+Shift+D"));
  // The parser gives no such value, as it wants a modifier and refuses Esc; built by hand it
  // formats as a question mark.
  EXPECT_EQ(format_shortcut(Shortcut{0, "Escape"}), "?");
}

// Starts the application while Ctrl+Alt+X is already held elsewhere, so a test can make one
// registration fail by asking for that combination. `v` is declared first because `app` and
// `bindings` both refer into it.
struct Shortcuts : testing::Test {
  test::VirtualApp v{[](framework::HeadlessBackend& b) {
    b.desktop_services().hold_elsewhere({framework::kModCtrl | framework::kModAlt, "X"});
  }};
  framework::App& app = v.app();
  ShortcutBindings& bindings = *app.state<ShortcutBindings>();

  // Folds the result into one string, "ok" or the error text, so that a failing comparison prints
  // the reason.
  std::string update(const std::string& action, const std::string& key) {
    auto done = update_shortcut(app, action, key);
    return done ? "ok" : done.error();
  }
  std::string bound(const std::string& action) {
    // The map is read under the mutex of the state, since the application shares it.
    std::lock_guard lock(bindings.mutex);
    auto it = bindings.bindings.find(action);
    return it == bindings.bindings.end() ? "-" : format_shortcut(it->second);
  }
  // The parse result is dereferenced unchecked, so `text` has to be a valid shortcut.
  Accelerator acc(const std::string& text) { return to_accelerator(*parse_shortcut(text)); }
};

TEST_F(Shortcuts, DefaultsAreBoundAndListed) {
  // The whole object is compared, so an additional default shortcut would fail here as well as a
  // missing one.
  EXPECT_EQ(get_shortcuts(app), (Json{{"ai-chat", "Ctrl+Shift+A"}, {"bookmark", "Ctrl+Shift+B"},
                                      {"privacy-mask", "Ctrl+Shift+L"}, {"screenshot", "Ctrl+Shift+S"},
                                      {"toggle-day", "Ctrl+Shift+D"}, {"toggle-month", "Ctrl+Shift+M"}}));
  v.open("settings");
  auto page = v.backend().page("settings");
  auto f = page->invoke("get_shortcuts");
  // The same list has to reach a page through the command; one entry is enough to show that.
  EXPECT_NE(test::answer_text(f).find("\"toggle-day\":\"Ctrl+Shift+D\""), std::string::npos);
}

TEST_F(Shortcuts, RebindMovesTheRegistrationAndRefusesConflicts) {
  // The lower-case input still collides with bookmark's Ctrl+Shift+B, so the conflict is found
  // after parsing.
  EXPECT_EQ(update("ai-chat", "ctrl+shift+b"), "该组合键已绑定到「bookmark」, 请换一个");
  // An action may be given the combination it already has; that is no conflict with itself.
  EXPECT_EQ(update("bookmark", "Ctrl+Shift+B"), "ok");
  EXPECT_EQ(update("ai-chat", "Ctrl+Alt+J"), "ok");
  EXPECT_EQ(bound("ai-chat"), "Ctrl+Alt+J");
  // Both sides of the move are checked: the new combination is held and the old one is given back
  // to the desktop.
  EXPECT_TRUE(v.desktop_services().is_registered(acc("Ctrl+Alt+J")));
  EXPECT_FALSE(v.desktop_services().is_registered(acc("Ctrl+Shift+A")));
  // An action name outside the six defaults is accepted too; whether it does something is decided
  // when the shortcut fires.
  EXPECT_EQ(update("my-own", "Alt+F5"), "ok");
  EXPECT_EQ(update("toggle-day", "Ctrl"), "缺少主键 (字母/数字/F1-F12)");

  v.open("settings");
  auto page = v.backend().page("settings");
  // Through the page the error arrives as a JSON string, hence the quotes around the expected
  // text.
  auto f = page->invoke("update_shortcut", {{"action", "ai-chat"}, {"key", "Ctrl+Shift+B"}});
  EXPECT_EQ(test::answer_text(f), "err \"该组合键已绑定到「bookmark」, 请换一个\"");
}

TEST_F(Shortcuts, FailedRebindKeepsTheOldShortcutAlive) {
  // Ctrl+Alt+X parses and is bound to no action here, so it passes the earlier checks and fails at
  // the registration, where the fixture holds it.
  auto done = update_shortcut(app, "toggle-day", "Ctrl+Alt+X");
  ASSERT_FALSE(done);
  // Only the prefix is fixed; the rest is the reason given by the registration.
  EXPECT_TRUE(done.error().starts_with("注册新快捷键失败: ")) << done.error();
  // Both the stored binding and the desktop registration have to survive, or the user would be
  // left with a shortcut that is listed but dead.
  EXPECT_EQ(bound("toggle-day"), "Ctrl+Shift+D");
  EXPECT_TRUE(v.desktop_services().is_registered(acc("Ctrl+Shift+D")));
}

TEST_F(Shortcuts, HandlerGatesOnTheSessionAndActs) {
  // The capture itself is not the point here: its slot says it is missing.
  test::fake_slot<test::FakeScreenCapture>();
  // The listeners record names in order of arrival. The Escape event is listened to as well, so a
  // stray one would show up in the final comparison.
  std::vector<std::string> events;
  for (auto name : {"toggle-privacy-mask", "toggle-bookmark-manager", "notify-center-escape"}) {
    app.listen(name, [&events](const std::string& e, const Json&) { events.push_back(e); });
  }
  testing::internal::CaptureStderr();
  // Fired before the sign-in, this press may only leave the log line checked below.
  v.desktop_services().shortcut_fired(acc("Ctrl+Shift+L"), framework::ShortcutState::Pressed);
  v.sign_in(true);
  // A release does nothing: were it handled like a press, the privacy mask event would be recorded
  // twice.
  v.desktop_services().shortcut_fired(acc("Ctrl+Shift+L"), framework::ShortcutState::Released);
  v.desktop_services().shortcut_fired(acc("Ctrl+Shift+L"), framework::ShortcutState::Pressed);
  v.desktop_services().shortcut_fired(acc("Ctrl+Shift+B"), framework::ShortcutState::Pressed);
  v.desktop_services().shortcut_fired(acc("Ctrl+Shift+S"), framework::ShortcutState::Pressed);
  // Binding an unknown action succeeds, and the handler reports it only when the shortcut is
  // pressed.
  ASSERT_EQ(update("mystery", "Alt+Q"), "ok");
  v.desktop_services().shortcut_fired(acc("Alt+Q"), framework::ShortcutState::Pressed);
  v.desktop_services().shortcut_fired(acc("Alt+W"), framework::ShortcutState::Pressed);  // nobody's
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[shortcuts] 未登录,忽略 action=privacy-mask\n"), std::string::npos);
  EXPECT_NE(err.find("[screenshot] start failed: start_native_screenshot is not built yet\n"), std::string::npos);
  EXPECT_NE(err.find("[shortcuts] 未知 action: mystery\n"), std::string::npos);
  // Five presses and a release while signed in give just these two events; the screenshot and the
  // unknown action end in log lines instead.
  EXPECT_EQ(events, (std::vector<std::string>{"toggle-privacy-mask", "toggle-bookmark-manager"}));

  // Starts as true so that the false expected below can only come from the hook having run.
  bool over_app = true;
  test::fake_slot<test::FakeAssistant>()->on_open_chat_window = [&](framework::App&, bool over) { over_app = over; };
  v.desktop_services().shortcut_fired(acc("Ctrl+Shift+A"), framework::ShortcutState::Pressed);
  EXPECT_FALSE(over_app);  // nothing in the foreground
}

TEST_F(Shortcuts, EscapeIsHeldWhileAnyOverlayWantsIt) {
  const Accelerator escape{0, "Escape"};
  int escapes = 0;
  app.listen("notify-center-escape", [&](const std::string&, const Json&) { ++escapes; });
  // Without a name the owner is the notification centre. The second call adds another owner to the
  // same single Escape registration.
  ASSERT_TRUE(set_notify_center_escape_active(app, true, std::nullopt));
  ASSERT_TRUE(set_notify_center_escape_active(app, true, std::string("team-overlays")));
  EXPECT_TRUE(v.desktop_services().is_registered(escape));

  // Escape reaches the overlays even while signed out.
  v.desktop_services().shortcut_fired(escape, framework::ShortcutState::Pressed);
  EXPECT_EQ(escapes, 1);

  ASSERT_TRUE(set_notify_center_escape_active(app, false, std::string("   ")));  // blanks: the notification centre
  EXPECT_TRUE(v.desktop_services().is_registered(escape));
  // The last owner leaves here, so Escape goes back to the other programs and the registered flag
  // is cleared with it.
  ASSERT_TRUE(set_notify_center_escape_active(app, false, std::string("team-overlays")));
  EXPECT_FALSE(v.desktop_services().is_registered(escape));
  EXPECT_FALSE(app.state<DesktopOverlayEscapeShortcut>()->registered);
  EXPECT_FALSE(notify_center_watch_active(app));
  ASSERT_TRUE(set_notify_center_escape_active(app, false, std::nullopt));  // not an owner: nothing happens

  // No day widget to watch: the watcher flag drops again. (The setup step
  // built one; close it first.)
  if (auto day = app.window("desktop-day")) day->close();
  ASSERT_TRUE(set_notify_center_escape_active(app, true, std::nullopt));
  EXPECT_FALSE(notify_center_watch_active(app));

  // The watcher runs for the day widget while an owner is active.
  std::atomic<int> watching{0};
  test::fake_slot<test::FakeReminders>()->on_watch_notify_center_outside_click = [&](framework::App& a, platform::Hwnd) {
    ++watching;
    // Runs until the escape mode ends, as the real watcher does; bounded here.
    test::eventually([&] { return !notify_center_watch_active(a); }, std::chrono::seconds(10));
  };
  v.open("desktop-day");
  // Switching off and on again gives the watcher a new start now that there is a day widget.
  ASSERT_TRUE(set_notify_center_escape_active(app, false, std::nullopt));
  ASSERT_TRUE(set_notify_center_escape_active(app, true, std::nullopt));
  // Reopening the day widget may already have started (and the reset ended) one.
  EXPECT_TRUE(test::eventually([&] { return watching >= 1; }));
  EXPECT_TRUE(notify_center_watch_active(app));
  // The reopening may have started a watcher of its own, so the second owner is measured against
  // the present count and not against 1.
  const int started = watching;
  ASSERT_TRUE(set_notify_center_escape_active(app, true, std::string("team-overlays")));
  EXPECT_EQ(watching, started) << "a second owner starts no second watcher";
}

TEST_F(Shortcuts, EscapeRegistrationFailureKeepsTheOwner) {
  // Escape is taken only after the start-up, so the failure comes from this call's own
  // registration.
  v.desktop_services().hold_elsewhere({0, "Escape"});
  auto done = set_notify_center_escape_active(app, true, std::nullopt);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("register desktop overlay Escape failed: ")) << done.error();
  // The request is remembered although the call reports an error, so the owner set says who wants
  // Escape and not whether it is held.
  EXPECT_EQ(app.state<DesktopOverlayEscapeShortcut>()->owners, (std::set<std::string>{"notify-center"}));
}

}  // namespace
}  // namespace norlet
