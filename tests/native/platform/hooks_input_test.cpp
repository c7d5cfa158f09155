/*
 * Sends synthetic mouse and key input into a model desktop and checks what hooks, hot keys and
 * click activation do to it on the way to a window's queue. A test sets up a fresh DesktopFixture,
 * installs its hooks or window procedure, then sends input through sim::Input, whose bool result
 * tells whether the input got through. The effects are read back from the foreground window, the
 * key state and the calling thread's pending messages. One test runs its hooks on a second thread
 * with its own message loop.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fixture.h"
#include "platform/sim/input.h"

namespace norlet::platform {
namespace {

using testing::DesktopFixture;

// Reads the calling thread's queue, so it must run on the thread that created the window.
std::vector<Msg> queued(Desktop& d, Hwnd h) {
  std::vector<Msg> out;
  for (auto& m : d.pending_messages(current_thread_id()))
    if (m.hwnd == h) out.push_back(m.message);
  return out;
}

TEST(Hooks, MouseHookSwallowsAClick) {
  struct Case {
    const char* name;
    bool swallow;
    // Used as a flag, not a handle: non-zero means the click should bring the target to the front.
    Hwnd expect_foreground_is_target;
    std::vector<Msg> target_messages;
  };
  const Case cases[] = {
      {"passed on", false, 1, {kWmLButtonDown, kWmLButtonUp}},
      {"swallowed", true, 0, {}},
  };
  for (const auto& c : cases) {
    DesktopFixture f;
    Hwnd target = f.window("target", {0, 0, 300, 300});
    Hwnd front = f.window("front", {400, 400, 500, 500});
    f.d.set_foreground(front);
    sim::Input input(f.d);
    std::vector<std::pair<WParam, MouseLlInfo>> seen;
    HHook hook = f.d.set_windows_hook(kWhMouseLl, [&](int code, WParam w, LParam l) -> LResult {
      // The record is copied out of lparam, so the checks below can read it after the hook has
      // returned.
      seen.emplace_back(w, *record_of<MouseLlInfo>(l));
      bool button = w == kWmLButtonDown || w == kWmLButtonUp;
      return code == kHcAction && button && c.swallow ? 1 : 0;
    });
    ASSERT_NE(hook, 0u);
    EXPECT_EQ(input.click({50, 60}), !c.swallow) << c.name;
    ASSERT_EQ(seen.size(), 2u) << c.name;
    EXPECT_EQ(seen[0].first, kWmLButtonDown);
    EXPECT_EQ(seen[0].second.pt, (Point{50, 60}));
    EXPECT_TRUE(seen[0].second.flags & kLlmhfInjected) << "hooks see the input as injected";
    EXPECT_EQ(f.d.foreground() == target, c.expect_foreground_is_target != 0) << c.name;
    EXPECT_EQ(queued(f.d, target), c.target_messages) << c.name;
    // Holds in both cases: a completed click leaves the button up, and a swallowed one never shows
    // as held.
    EXPECT_EQ(f.d.async_key_state(kVkLButton), 0);
  }
}

TEST(Hooks, ClickActivationFollowsNoActivateAndMouseActivate) {
  struct Case {
    const char* name;
    std::uint32_t ex_style;
    LResult mouse_activate;
    bool activates;
    bool delivered;
  };
  const Case cases[] = {
      {"ordinary window", 0, kMaActivate, true, true},
      {"no-activate style", kWsExNoActivate, kMaActivate, false, true},
      {"MA_NOACTIVATE", 0, kMaNoActivate, false, true},
      {"MA_NOACTIVATEANDEAT", 0, kMaNoActivateAndEat, false, false},
  };
  for (const auto& c : cases) {
    DesktopFixture f;
    Hwnd w = f.window("w", {0, 0, 100, 100}, c.ex_style);
    // Setting a null procedure first hands back the current one, which the wrapper below needs for
    // the messages it passes on.
    auto prev = f.d.set_window_proc(w, nullptr);
    f.d.set_window_proc(w, make_wnd_proc([&](Hwnd a, Msg m, WParam wp, LParam lp) {
      if (m == kWmMouseActivate) return c.mouse_activate;
      return f.d.call_window_proc(prev, a, m, wp, lp);
    }));
    sim::Input input(f.d);
    // A press without a release is enough, as activation is decided on button-down. With
    // MA_NOACTIVATEANDEAT the queue must stay empty; with MA_NOACTIVATE the press still arrives.
    input.mouse_down({10, 10});
    EXPECT_EQ(f.d.foreground() == w, c.activates) << c.name;
    EXPECT_EQ(!queued(f.d, w).empty(), c.delivered) << c.name;
  }
}

TEST(Hooks, KeyboardHookChainAndHotKeys) {
  DesktopFixture f;
  Hwnd w = f.window("w", {0, 0, 100, 100});
  f.d.set_foreground(w);
  sim::Input input(f.d);
  std::vector<std::string> order;
  HHook first = f.d.set_windows_hook(kWhKeyboardLl, [&](int code, WParam wp, LParam lp) -> LResult {
    order.push_back("first");
    return 0;  // does not call on: later hooks in the chain are skipped, the key still goes through
    (void)code, (void)wp, (void)lp;
  });
  HHook second = f.d.set_windows_hook(kWhKeyboardLl, [&](int code, WParam wp, LParam lp) -> LResult {
    order.push_back("second");
    if (record_of<KbdLlInfo>(lp)->vk_code == kVkBack) return 1;
    return f.d.call_next_hook(0, code, wp, lp);
  });
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(input.key_down(kVkBack)) << "the newest hook runs first and swallows Backspace";
  EXPECT_EQ(order, (std::vector<std::string>{"second"}));
  EXPECT_TRUE(queued(f.d, w).empty());
  EXPECT_TRUE(f.d.unhook_windows_hook(second));
  order.clear();
  EXPECT_TRUE(input.key_down('A'));
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
  EXPECT_EQ(queued(f.d, w), (std::vector<Msg>{kWmKeyDown}));
  EXPECT_TRUE(f.d.async_key_state('A') & 0x8000);

  ASSERT_TRUE(f.d.register_hot_key(w, 20928, kModNoRepeat, kVkEscape));
  // Refused although the id, window and modifiers differ: kModNoRepeat does not make Escape a
  // separate combination.
  EXPECT_FALSE(f.d.register_hot_key(0, 1, 0, kVkEscape)) << "a combination has one owner";
  // Empties the queue of the earlier 'A' key-down, which would otherwise come first and fail the
  // checks on msgs below.
  f.d.pump();
  input.press(kVkEscape);
  auto msgs = f.d.pending_messages(current_thread_id());
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs[0].message, kWmHotKey);
  // The id given at registration comes back as wparam.
  EXPECT_EQ(msgs[0].wparam, 20928u);
  for (auto& m : msgs) EXPECT_NE(m.message, kWmKeyDown) << "the hot key takes the key-down";
}

// The widgets' hook thread: hooks installed there run there, inside its
// message loop, while the input comes from another thread.
TEST(Hooks, HookThreadWithItsOwnLoopSeesInputAndEvents) {
  DesktopFixture f;
  Hwnd app = f.window("app", {0, 0, 100, 100});
  std::atomic<bool> ready{false};
  std::atomic<std::uint32_t> hook_thread{0};
  std::atomic<std::uint32_t> ran_on{0};
  std::atomic<int> foreground_events{0};
  std::atomic<Hwnd> last_foreground{0};
  std::thread t([&] {
    hook_thread = current_thread_id();
    f.d.set_windows_hook(kWhMouseLl, [&](int, WParam w, LParam) -> LResult {
      ran_on = current_thread_id();
      return w == kWmRButtonDown ? 1 : 0;
    });
    f.d.set_win_event_hook(kEventSystemForeground, kEventSystemForeground,
                           [&](HWinEventHook, std::uint32_t, Hwnd h, std::int32_t, std::int32_t, std::uint32_t,
                               std::uint32_t) {
                             last_foreground = h;
                             ++foreground_events;
                           });
    // Set after both hooks are installed, so the test thread cannot send input too early.
    ready = true;
    Message m;
    while (f.d.get_message(m)) f.d.dispatch_message(m);
  });
  while (!ready) std::this_thread::yield();
  sim::Input input(f.d);
  EXPECT_FALSE(input.mouse_down({5, 5}, sim::Button::Right));
  // Can be checked at once, because mouse_down needs the hook's answer before it returns.
  EXPECT_EQ(ran_on, hook_thread);
  EXPECT_TRUE(input.mouse_down({5, 5}));
  // The foreground event may arrive after mouse_down returns, hence the bounded wait. The callback
  // stores the handle before raising the count, so a non-zero count means last_foreground is set.
  for (int spin = 0; spin < 2000000 && foreground_events == 0; ++spin) std::this_thread::yield();
  EXPECT_EQ(last_foreground, app);
  // Quit makes get_message return false and ends the loop; the join must come before the captured
  // locals go away.
  f.d.post_thread_message(hook_thread, kWmQuit, 0, 0);
  t.join();
}

TEST(Hooks, InstallFailuresAreReported) {
  DesktopFixture f;
  f.d.fail_hook_installs(kWhMouseLl, true);
  EXPECT_EQ(f.d.set_windows_hook(kWhMouseLl, [](int, WParam, LParam) -> LResult { return 0; }), 0u);
  // The same switch takes a hook kind or an event id, and the last check shows that failing one
  // event leaves another installable.
  f.d.fail_hook_installs(static_cast<int>(kEventObjectReorder), true);
  EXPECT_EQ(f.d.set_win_event_hook(kEventObjectReorder, kEventObjectReorder, [](auto...) {}), 0u);
  EXPECT_NE(f.d.set_win_event_hook(kEventSystemForeground, kEventSystemForeground, [](auto...) {}), 0u);
}

}  // namespace
}  // namespace norlet::platform
