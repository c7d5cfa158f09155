// The assistant window: built once and brought back, its app-state flag, the
// camera visit's placement, and a build that fails.
#include "assistant/chat_window.h"

#include <algorithm>

#include "core/app_credentials.h"
#include "framework/headless/refused_views.h"
#include "platform/sim/desktop_windows.h"
#include "popup_fixture.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"

namespace norlet {
namespace {
using assistant::kChatLabel;

// Widths and results are physical pixels, while the centring is done in logical ones. In the first
// case 1920 / 1.5 is 1280 and 630 / 1.5 is 420, so left is (1280 - 420) / 2 = 430, or 645
// physical, and the top 24 becomes 36. Without a width the logical left of 415 corresponds to a
// window 450 wide, and 622.5 rounds to 623.
TEST(ChatCameraPosition, TopCentreOfTheWholeMonitor) {
  struct Case {
    platform::Monitor monitor;
    std::optional<int> width;
    platform::Point want;  // physical
  } cases[] = {
      // 1920 x 1080 at 1.5: logical (430, 24); unreadable size: (415, 24).
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5, true}, 630, {645, 36}},
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5, true}, std::nullopt, {623, 36}},
      // The work area does not matter; a monitor left of the primary one.
      {{{-1280, 100, 0, 1124}, {-1200, 140, 0, 1124}, 1, false}, 420, {-850, 124}},
      {{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 0, true}, 420, {1070, 24}},  // no scale reads as 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(assistant::camera_position(c.monitor, c.width), c.want) << c.monitor.scale;
  }
}

// The saved camera position lives outside the window and outlasts it, so it is cleared before and
// after each test; otherwise one test's saved place would reach the next.
struct ChatWindow : test::PopupFixture {
  ChatWindow() { assistant::forget_camera_position(); }
  ~ChatWindow() override { assistant::forget_camera_position(); }
  std::shared_ptr<framework::Window> chat() { return window(kChatLabel); }
  // Gives an empty list when the window has no page, so callers that use front() or back() need
  // the window to exist first.
  std::vector<std::string> chat_evals() {
    auto page = v.backend().page(kChatLabel);
    return page ? page->evals() : std::vector<std::string>{};
  }
  std::vector<std::pair<std::string, Json>> page_events(const std::string& label) {
    auto page = v.backend().page(label);
    return page ? page->events() : std::vector<std::pair<std::string, Json>>{};
  }
  platform::Point at() {
    auto r = rect(kChatLabel);
    return {r.left, r.top};
  }
};

TEST_F(ChatWindow, BuiltWithoutThemeThenReusedWithoutThemeEvent) {
  // An empty theme must leave the query off the address altogether, as the url check below shows.
  app.state<AppCredentials>()->set_theme("");
  EXPECT_EQ(call("open_chat"), (std::pair<bool, Json>{true, nullptr}));
  auto w = chat();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->url(), "chat-standalone.html");
  const auto& o = w->options();
  EXPECT_EQ(std::tuple(o.width, o.height, o.title), std::tuple(420, 640, std::string("Norlet · AI 助手")));
  EXPECT_FALSE(o.min_width || o.min_height);
  EXPECT_TRUE(o.center && o.transparent && o.minimizable && o.visible && o.focused);
  EXPECT_FALSE(o.resizable || o.maximizable || o.decorations || o.shadow || o.always_on_top || o.skip_taskbar);
  EXPECT_EQ(o.background, window_kit::kTransparent);
  EXPECT_EQ(o.browser_args, window_kit::kBrowserArgs);
  ASSERT_EQ(w->init_scripts().size(), 1u);
  EXPECT_EQ(w->init_scripts()[0], window_kit::child_app_state_script(false, window_kit::kGlobalStateAttribute));
  EXPECT_TRUE(w->is_visible() && w->is_focused());

  // The page listens before the second opening, so an empty event list cannot be put down to a
  // missing listener.
  w->page_listen("theme-changed");
  EXPECT_EQ(call("open_chat").second, nullptr);
  v.flush_main();
  EXPECT_EQ(chat(), w);
  EXPECT_TRUE(page_events(kChatLabel).empty());
  EXPECT_EQ(chat_evals().back(), assistant::kChatFocusScript);
}

TEST_F(ChatWindow, ReuseSendsTheThemeToChatOnlyAndRunsTheFocusScript) {
  app.state<AppCredentials>()->set_theme("dark");
  call("open_chat");
  auto w = chat();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->url(), "chat-standalone.html?theme=dark");
  w->page_listen("theme-changed");
  // A second window listens for the same event, which shows that the theme is sent to the chat
  // alone and not broadcast.
  window("probe")->page_listen("theme-changed");
  w->minimize();
  // The address still says "dark" from the first build, so the event is how a reused window learns
  // of the change. The space in the new name also shows that the event carries it unescaped.
  app.state<AppCredentials>()->set_theme("sakura night");
  v.flush_main();
  // Marks where the second opening starts, so scripts run by the first one are not counted below.
  const auto before = chat_evals().size();

  EXPECT_EQ(call("open_chat").second, nullptr);
  v.flush_main();
  EXPECT_EQ(chat(), w);
  EXPECT_FALSE(w->is_minimized());
  EXPECT_TRUE(w->is_visible() && w->is_focused());
  EXPECT_EQ(page_events(kChatLabel), (std::vector<std::pair<std::string, Json>>{{"theme-changed", "sakura night"}}));
  EXPECT_TRUE(page_events("probe").empty());
  auto evals = chat_evals();
  ASSERT_FALSE(evals.empty());
  EXPECT_EQ(evals.back(), assistant::kChatFocusScript);
  // Pins the length of the script, so any edit to it has to be made here as well.
  EXPECT_EQ(std::string(assistant::kChatFocusScript).size(), 207u);
  // The app state is applied again before the page is focused (the follower may eval in between).
  const auto state = window_kit::child_app_state_script(false, window_kit::kGlobalStateAttribute);
  ASSERT_GE(evals.size(), before + 2);
  // The range stops one short of the end, where the focus script sits. A match inside it therefore
  // proves that the state was applied during this opening and before the focus.
  EXPECT_GE(std::count(evals.begin() + before, evals.end() - 1, state), 1);
}

TEST_F(ChatWindow, TheShortcutOverAnApplicationSetsTheFlagAndCloseClearsIt) {
  v.sign_in(true);
  platform::sim::DesktopWindows desk{app.desktop()};
  // Puts another program's window on the simulated desktop, so that the shortcut fires over an
  // application.
  desk.open_app({.title = "Editor", .class_name = "Notepad", .rect = {0, 0, 600, 400}});
  v.desktop_services().shortcut_fired({framework::kModCtrl | framework::kModShift, "A"}, framework::ShortcutState::Pressed);
  ASSERT_TRUE(test::eventually([&] { return chat() != nullptr; }));
  v.flush_main();
  EXPECT_TRUE(neighbour_flags().chat_opened_over_app.load());
  // The flag reaches the page by two routes, the script installed at build time and the first one
  // evaluated afterwards. Both must carry true.
  EXPECT_EQ(chat()->init_scripts()[0], window_kit::child_app_state_script(true, window_kit::kGlobalStateAttribute));
  EXPECT_EQ(chat_evals().front(), window_kit::child_app_state_script(true, window_kit::kGlobalStateAttribute));

  EXPECT_EQ(call("close_chat_window"), (std::pair<bool, Json>{true, nullptr}));
  EXPECT_FALSE(neighbour_flags().chat_opened_over_app.load());
  EXPECT_FALSE(chat());
  EXPECT_EQ(call("close_chat_window").second, nullptr);  // no window: still null

  // Opened by the command this time, so the new window must start with false and keep nothing from
  // the closed one.
  call("open_chat");
  ASSERT_TRUE(chat());
  EXPECT_EQ(chat()->init_scripts()[0], window_kit::child_app_state_script(false, window_kit::kGlobalStateAttribute));
  EXPECT_FALSE(neighbour_flags().chat_opened_over_app.load());
}

TEST_F(ChatWindow, CameraVisitSavesMovesAndRestoresOnce) {
  // Without a window nothing is saved or moved.
  EXPECT_EQ(call("center_chat_for_camera"), (std::pair<bool, Json>{true, nullptr}));
  // Restoring with neither a window nor a saved place is still a success.
  EXPECT_EQ(call("restore_chat_after_camera"), (std::pair<bool, Json>{true, nullptr}));
  EXPECT_FALSE(assistant::saved_camera_position());

  one_monitor(1920, 1080, 1.5);
  call("open_chat");
  ASSERT_TRUE(chat());
  const auto home = at();
  // Taken in physical pixels before the move, because camera_position expects the width in that
  // unit.
  const int width = rect(kChatLabel).width();
  call("restore_chat_after_camera");  // nothing saved yet
  EXPECT_EQ(at(), home);

  call("center_chat_for_camera");
  const auto centred = assistant::camera_position(app.desktop().monitors()[0], width);
  EXPECT_EQ(at(), centred);
  EXPECT_EQ(assistant::saved_camera_position(), home);
  call("restore_chat_after_camera");
  EXPECT_EQ(at(), home);
  EXPECT_FALSE(assistant::saved_camera_position());
  // Moves the window away from home so that a second restore would be visible: had the place
  // stayed saved, the window would jump back.
  chat()->set_position(5, 6);
  call("restore_chat_after_camera");  // the second restore does nothing
  EXPECT_EQ(at(), (platform::Point{5, 6}));

  // Centring twice saves the centred place the second time.
  call("center_chat_for_camera");
  call("center_chat_for_camera");
  call("restore_chat_after_camera");
  // The second centring overwrote (5, 6) with the centred place, so the restore leaves the window
  // where it already was.
  EXPECT_EQ(at(), centred);

  // Closed between centring and restoring: the saved place waits.
  chat()->set_position(7, 8);
  call("center_chat_for_camera");
  call("close_chat_window");
  call("restore_chat_after_camera");
  // A restore without a window does not use up the saved place. The fixture's destructor clears it
  // after the test.
  EXPECT_EQ(assistant::saved_camera_position(), (platform::Point{7, 8}));
}

TEST_F(ChatWindow, AFailedBuildAnswersItsTextAndSaysSoOnce) {
  // The refusal covers one build only, which is why it is set again below and why the last
  // open_chat succeeds.
  framework::refuse_next_view(kChatLabel, "no web process");
  testing::internal::CaptureStderr();
  auto answer = call("open_chat");
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer.first);
  EXPECT_EQ(answer.second, "window `chat` could not be created: no web process");
  // Comparing the whole of stderr, not searching in it, is what proves the message was printed
  // exactly once. The command's own answer holds the same text without the prefix.
  EXPECT_EQ(err, "[open_chat] 创建 AI 助手窗口失败: window `chat` could not be created: no web process\n");
  EXPECT_FALSE(chat());

  // The shortcut's path only says so; the next opening builds it.
  framework::refuse_next_view(kChatLabel, "again");
  testing::internal::CaptureStderr();
  // Nothing is returned to check on this path, so the captured stderr is the evidence. Its prefix
  // differs from the command's.
  neighbours::assistant()->open_chat_window(app, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ai-chat] 创建 AI 助手窗口失败: window `chat` could not be created: again\n");
  EXPECT_EQ(call("open_chat").second, nullptr);
  EXPECT_TRUE(chat());
}

}  // namespace
}  // namespace norlet
