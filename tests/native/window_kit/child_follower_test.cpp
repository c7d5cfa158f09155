// The child windows' app state on the simulated desktop: what lies beneath a
// window, and the follower turning the page solid and back.
#include <gtest/gtest.h>

#include "framework/window.h"
#include "platform/sim/desktop_windows.h"
#include "window_kit/child_app_state.h"
#include "virtual_app.h"

namespace norlet {
namespace {
using namespace window_kit;
using platform::Rect;

TEST(ChildLabels, ExceptionsByNamePrefixAndDeskCard) {
  // "tas" stops short of the prefix "task-", so it still counts as a child window. Labels unknown
  // to the exception list are children by default.
  for (auto l : {"settings", "about", "chat", "team", "note-editor", "habit-workbench", "ab", "tas"})
    EXPECT_TRUE(is_child_window_label(l)) << l;
  // A bare prefix such as "task-" is already an exception, with nothing needed after the dash.
  for (auto l : {"main", "login", "desktop-day", "desktop-month", "note-menu", "task-", "task-42", "note-invite-1",
                 "share-resp-x", "pin-card", "note-card-3", "mac-screenshot-editor", "reminder-queue-popup"})
    EXPECT_FALSE(is_child_window_label(l)) << l;
}

// The script is checked as text. last_eval_is searches for the same fragments, so a change in
// their wording or spacing has to be made in both places.
TEST(ChildScript, SetsTheSourceAndDerivesTheSolidLook) {
  auto on = child_app_state_script(true, kUnderlayStateAttribute);
  EXPECT_NE(on.find("var enabled = true;"), std::string::npos);
  EXPECT_NE(on.find("var source = 'data-pc-child-underlay-app-state';"), std::string::npos);
  EXPECT_NE(child_app_state_script(false, kGlobalStateAttribute).find("var enabled = false;"), std::string::npos);
}

// Members initialise in this order: app and d come out of v, and shell works on d, so v has to
// stay first. SetUp puts the child at 400,300 with a size of 600x400, which makes its rectangle
// {400, 300, 1000, 700}; the tests choose their rectangles against that.
struct Beneath : testing::Test {
  test::VirtualApp v;
  framework::App& app = v.app();
  platform::Desktop& d = app.desktop();
  platform::sim::DesktopWindows shell{d};
  std::shared_ptr<framework::Window> child;

  void SetUp() override {
    // Set before the window opens, because the page load during opening already measures what lies
    // beneath and needs to find the desktop's list view.
    test::fake_slot<test::FakeWidgets>()->on_find_desktop_list_view = [this](framework::App&) { return shell.list_view(); };
    child = v.open("settings");
    d.set_window_pos(child->hwnd(), platform::kHwndTop, 400, 300, 600, 400, platform::kSwpNoActivate);
  }
  // Puts a window directly beneath the child.
  void below_child(platform::Hwnd h) {
    // The second argument is the window to be placed after in the stacking order. The zeros are
    // ignored because of the no-move and no-size flags.
    d.set_window_pos(h, child->hwnd(), 0, 0, 0, 0, platform::kSwpNoMove | platform::kSwpNoSize | platform::kSwpNoActivate);
  }
  platform::Hwnd app_window(Rect r) {
    auto h = shell.open_app({.title = "Editor", .class_name = "Notepad", .rect = r, .activate = false});
    below_child(h);
    return h;
  }
  // Creates a window with the framework's own class, which is how it differs from app_window. The
  // property marks it as a desk widget, so the tests can tell marked and unmarked own windows
  // apart.
  platform::Hwnd own_window(Rect r, bool desk_widget) {
    platform::CreateParams p;
    p.class_name = framework::kFrameworkWindowClass;
    p.rect = r;
    p.style = platform::kWsPopup | platform::kWsVisible;
    auto h = d.create_window(p);
    if (desk_widget) d.set_prop(h, kDeskWidgetProp, 1);
    below_child(h);
    return h;
  }
  bool covered() { return detect_underlay_app_state(app, child->hwnd()); }
  // Takes memory_mutex itself, so a caller must not already hold it. An unknown label gets a
  // default entry from the lookup.
  std::uint64_t generation_of(const std::string& label) {
    auto& state = child_follow_state(app);
    std::lock_guard lock(state.memory_mutex);
    return state.memory[label].generation;
  }
};

TEST_F(Beneath, OnlyAnotherProgramsWindowCounts) {
  EXPECT_FALSE(covered());  // the desktop icons alone

  // One sample point in the lower-left corner is enough.
  auto editor = app_window({0, 600, 440, 1000});
  EXPECT_TRUE(covered());
  d.show_window(editor, platform::kSwMinimize);
  EXPECT_FALSE(covered());
  d.show_window(editor, platform::kSwRestore);
  // Restoring can raise the editor above the child. It goes back beneath, so that the next false
  // comes from the cloak and not from the stacking order.
  below_child(editor);
  d.set_cloaked(editor, platform::kDwmCloakedShell);
  EXPECT_FALSE(covered());
  // Removing the cloak alone brings the answer back, with position and stacking unchanged.
  d.set_cloaked(editor, 0);
  EXPECT_TRUE(covered());
  d.destroy_window(editor);

  // The program's own widgets and cards do not count; an own window without the mark neither.
  own_window({400, 300, 1000, 700}, true);
  EXPECT_FALSE(covered());
  // The marked window is still there; the unmarked one now lies between it and the child.
  own_window({400, 300, 1000, 700}, false);
  EXPECT_FALSE(covered());

  // Input-method windows and the taskbar are no application.
  auto ime = shell.open_ime_window({500, 400, 900, 600});
  below_child(ime);
  below_child(shell.taskbar());
  EXPECT_FALSE(covered());
}

TEST_F(Beneath, AnotherFollowedChildAndTheEmbeddedMonthCount) {
  auto team = v.open("team");
  // Passing the child as the insert-after window puts the team window right beneath it, with the
  // same rectangle.
  d.set_window_pos(team->hwnd(), child->hwnd(), 400, 300, 600, 400, platform::kSwpNoActivate);
  EXPECT_TRUE(covered());
  team->close();
  auto month = own_window({400, 300, 1000, 700}, true);
  EXPECT_FALSE(covered());
  // The same marked window did not count a moment ago. It starts to count once the flags name its
  // handle as the embedded month.
  widget_flags().embedded_month = month;
  widget_flags().month_embedded = true;
  EXPECT_TRUE(covered());
}

// Walks the scripts from newest to oldest and lets the first one that mentions the source decide,
// since scripts for both sources reach the same page. False can also mean that no script for that
// source was sent.
bool last_eval_is(test::VirtualApp& v, const std::string& label, bool enabled, const char* source) {
  auto evals = v.backend().page(label)->evals();
  for (auto it = evals.rbegin(); it != evals.rend(); ++it) {
    if (it->find(source) == std::string::npos) continue;
    return it->find(enabled ? "var enabled = true;" : "var enabled = false;") != std::string::npos;
  }
  return false;
}

TEST_F(Beneath, FollowerTurnsTheWindowSolidOverAnApplicationAndBack) {
  // The page load already measured the start: nothing beneath.
  EXPECT_TRUE(last_eval_is(v, "settings", false, kUnderlayStateAttribute));
  EXPECT_EQ(last_underlay_state(app, "settings"), false);
  // Virtual time must not move until both loops are asleep, or the advance could pass before the
  // follower has set its timer.
  ASSERT_TRUE(v.wait_sleepers(2));  // the follower and the safety net

  // Covers the child's whole rectangle, 400 to 1000 by 300 to 700.
  auto editor = app_window({300, 200, 1200, 900});
  v.advance(kFollowerPeriodMs);
  EXPECT_TRUE(test::eventually([&] { return last_eval_is(v, "settings", true, kUnderlayStateAttribute); }));

  // A steady desktop costs no further scripts.
  auto count = v.backend().page("settings")->evals().size();
  v.advance(kFollowerPeriodMs);
  EXPECT_EQ(v.backend().page("settings")->evals().size(), count);

  // A reload keeps the solid look: the page-load hook puts the measured state back.
  app.page_loaded(*child, framework::PageLoadPhase::Finished);
  v.flush_main();
  EXPECT_TRUE(last_eval_is(v, "settings", true, kUnderlayStateAttribute));

  d.show_window(editor, platform::kSwHide);
  v.advance(kFollowerPeriodMs);
  EXPECT_TRUE(test::eventually([&] { return last_eval_is(v, "settings", false, kUnderlayStateAttribute); }));
}

TEST_F(Beneath, RaisedWidgetGivesTheGlobalState) {
  EXPECT_TRUE(last_eval_is(v, "settings", false, kGlobalStateAttribute));
  widget_flags().day_elevated = true;
  app.page_loaded(*child, framework::PageLoadPhase::Finished);
  v.flush_main();
  EXPECT_TRUE(last_eval_is(v, "settings", true, kGlobalStateAttribute));
  // Cleared first, so that the answers for the assistant below depend on its own flag.
  widget_flags().day_elevated = false;

  // The assistant only when its shortcut summoned it over an application.
  EXPECT_FALSE(global_app_state_for("chat"));
  neighbour_flags().chat_opened_over_app = true;
  EXPECT_TRUE(global_app_state_for("chat"));
  EXPECT_FALSE(global_app_state_for("about"));
  EXPECT_FALSE(global_app_state_for("desktop-day"));
}

TEST_F(Beneath, ClosingTheWindowEndsItsFollowerAndDropsQueuedWork) {
  ASSERT_TRUE(v.wait_sleepers(2));
  auto& state = child_follow_state(app);
  auto generation = generation_of("settings");
  child->close();
  v.advance(kFollowerPeriodMs);
  // The lock is taken afresh on each poll and released in between, which lets the follower get at
  // the map to remove its entry.
  EXPECT_TRUE(test::eventually([&] {
    std::lock_guard lock(state.followed_mutex);
    return !state.followed.count("settings");
  }));
  EXPECT_FALSE(is_current_child_generation(app, "settings", generation));
  // Work queued before the close carries the old generation and has to be refused, even though its
  // label is well formed.
  EXPECT_FALSE(update_child_underlay_state(app, "settings", generation, true));
}

TEST_F(Beneath, ReopenedUnderTheSameLabelStartsANewGeneration) {
  // Read before the close, because the memory is keyed by label and the reopened window uses the
  // same key.
  auto first = generation_of("settings");
  child->close();
  v.open("settings");
  auto second = generation_of("settings");
  EXPECT_GT(second, first);
  v.advance(kFollowerPeriodMs);
  std::lock_guard lock(child_follow_state(app).followed_mutex);
  // After a full period the label must lead to the reopened window's handle, neither missing nor
  // still the closed one's.
  EXPECT_EQ(child_follow_state(app).followed["settings"], app.window("settings")->hwnd());
}

}  // namespace
}  // namespace norlet
