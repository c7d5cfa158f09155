// Desk cards, the edit-to-do popup and the chime card.
#include "popup_fixture.h"

#include "reminders/chime_popup.h"
#include "core/app_credentials.h"

namespace norlet {
namespace {

struct DeskPopups : test::PopupFixture {};

// Negative coordinates ask for automatic placement. The second card is placed relative to the
// first, so the order of the opens matters.
TEST_F(DeskPopups, CardsGoBelowTheLowestCardOrCentredNearTheTop) {
  one_monitor(1920, 1080, 1.5);
  EXPECT_EQ(call("open_reminder_card", {{"id", "1"}, {"data", "{\"title\":\"a\"}"}, {"x", -1}, {"y", -1}}).second,
            nullptr);
  auto first = rect("reminder-card-1");
  EXPECT_EQ(first.left, 745);
  EXPECT_EQ(first.top, 120);
  call("open_reminder_card", {{"id", "2"}, {"data", "not json"}, {"x", -1}, {"y", -1}});
  auto second = rect("reminder-card-2");
  EXPECT_EQ(second.left, 745);
  EXPECT_EQ(second.top, first.bottom + 24);
  auto scripts = window("reminder-card-2")->init_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  // Text that does not parse reaches the page as null data, while the id is still passed on. Index
  // 1 is the script that carries the card's data, hence the assert on the size first.
  EXPECT_EQ(test::json_after(scripts[1], "window.__REMINDER_CARD__ = "), (Json{{"id", "2"}, {"data", nullptr}}));
  EXPECT_TRUE(window("reminder-card-2")->is_visible());

  // A refresh with a negative coordinate does not move, but re-renders.
  call("open_reminder_card", {{"id", "1"}, {"data", "{\"title\":\"b\"}"}, {"x", -1}, {"y", 500}});
  // One negative coordinate is enough to keep the place: y 500 is ignored because x is -1.
  EXPECT_EQ(rect("reminder-card-1"), first);
  auto evals = v.backend().page("reminder-card-1")->evals();
  // The marker without spaces around = belongs to the evaluated refresh. The init script writes
  // the same variable with spaces, so the spelling tells the two apart.
  EXPECT_EQ(test::json_after(evals.back(), "window.__REMINDER_CARD__=")["data"]["title"], "b");
  call("open_reminder_card", {{"id", "1"}, {"data", "{}"}, {"x", 10}, {"y", 20}});
  // Given coordinates are used as they are: 10 stays 10 and is not multiplied by the 1.5 scale.
  EXPECT_EQ(rect("reminder-card-1").left, 10);

  EXPECT_EQ(call("close_reminder_card", {{"id", "1"}}).second, nullptr);
  EXPECT_EQ(call("close_reminder_card", {{"id", "none"}}).second, nullptr);
  v.flush_main();
  EXPECT_FALSE(window("reminder-card-1"));
}

TEST_F(DeskPopups, EditPopupReuseReloadsWithThisCallsData) {
  app.state<AppCredentials>()->set_token("tok");
  auto todo = [](const char* title, const char* mode) {
    Json t = {{"id", 5}, {"title", title}};
    if (mode) t["_open_mode"] = mode;
    return t.dump();
  };
  EXPECT_EQ(call("show_edit_todo_popup", {{"todoId", "5"}, {"todoJson", todo("first", nullptr)}}).second, nullptr);
  auto popup = window("edit-todo-5");
  ASSERT_TRUE(popup);
  EXPECT_EQ(app.desktop().window_text(popup->hwnd()), "编辑待办");
  call("show_edit_todo_popup", {{"todoId", "5"}, {"todoJson", todo("second", "detail")}});
  EXPECT_EQ(window("edit-todo-5"), popup);
  EXPECT_EQ(app.desktop().window_text(popup->hwnd()), "待办详情");
  // The slot the reloaded page reads holds the second call's data.
  Json data = test::json_after(popup->init_scripts()[1], "window.__EDIT_TODO_DATA__ = ");
  EXPECT_EQ(data["todo"]["title"], "second");
  EXPECT_EQ(data["token"], "tok");
  auto evals = v.backend().page("edit-todo-5")->evals();
  // The reload is the last script evaluated. It has to follow the replacement of the init script,
  // or the page would load the first call's data again.
  EXPECT_NE(evals.back().find("location.reload()"), std::string::npos);
  EXPECT_TRUE(popup->is_visible() && popup->is_focused());
}

TEST_F(DeskPopups, ReplacingClosesTheOthersAMomentAfterTheNewOneShows) {
  call("show_edit_todo_popup", {{"todoId", "A"}, {"todoJson", "{}"}});
  call("show_edit_todo_popup", {{"todoId", "C"}, {"todoJson", "{}"}});
  v.advance(50);
  int base = v.sleepers();
  call("show_edit_todo_popup", {{"todoId", "B"}, {"todoJson", "{}"}, {"replaceExisting", true}});
  EXPECT_TRUE(window("edit-todo-A") && window("edit-todo-C"));
  EXPECT_TRUE(window("edit-todo-B")->is_visible());
  // The delayed close must be waiting on the test clock before time moves. Advancing earlier would
  // use up the delay before anything waits for it.
  ASSERT_TRUE(v.wait_sleepers(base + 1));
  // Moves 50 ms, then steps of 10 up to 100, so the test does not pin the exact delay.
  EXPECT_TRUE(advance_until([&] { return !window("edit-todo-A") && !window("edit-todo-C"); }, 50, 100));
  EXPECT_TRUE(window("edit-todo-B")->is_focused());

  // Reused with replacement: the others close within the command.
  call("show_edit_todo_popup", {{"todoId", "D"}, {"todoJson", "{}"}});
  v.advance(50);
  call("show_edit_todo_popup", {{"todoId", "B"}, {"todoJson", "{}"}, {"replaceExisting", true}});
  // Only the main thread is drained and no time is advanced: a close that still waited for the
  // delay would leave D open and fail the next check.
  v.flush_main();
  EXPECT_FALSE(window("edit-todo-D"));
  EXPECT_EQ(call("close_edit_todo_popups").second, nullptr);
  v.flush_main();
  EXPECT_FALSE(window("edit-todo-B"));
  EXPECT_EQ(call("close_edit_todo_popups").second, nullptr);
}

TEST_F(DeskPopups, EditPopupThemeTextsAndSizeClamps) {
  // The app theme is light, so a dark result below can come only from the to-do's own _theme.
  app.state<AppCredentials>()->set_theme("light");
  // Case, outer spaces and a repeated theme- prefix do not matter: theme-theme-dark still counts
  // as dark.
  const std::pair<const char*, bool> themes[] = {
      {"theme-dark", true}, {"  DARK ", true}, {"theme-theme-dark", true}, {"theme-", false}, {"light", false},
  };
  int n = 0;
  for (auto [theme, dark] : themes) {
    std::string id = "th" + std::to_string(n++);
    call("show_edit_todo_popup", {{"todoId", id}, {"todoJson", Json{{"_theme", theme}}.dump()}});
    auto w = window("edit-todo-" + id);
    ASSERT_TRUE(w);
    EXPECT_EQ(*w->options().background, dark ? (framework::Rgba{0, 0, 0, 0}) : (framework::Rgba{255, 250, 244, 255}))
        << theme;
  }
  // A to-do that is not JSON still opens, with the edit title and an empty form.
  call("show_edit_todo_popup", {{"todoId", "bad"}, {"todoJson", "\"};window.__pwned=1;//"}});
  EXPECT_EQ(test::json_after(window("edit-todo-bad")->init_scripts()[1], "window.__EDIT_TODO_DATA__ = ")["todo"], nullptr);

  // Height is held to 220..720 and width to 260..420; when no width is given, 380 is used.
  struct Size {
    Json args;
    int width, height;
  } sizes[] = {
      {{{"height", 100}}, 380, 220}, {{{"height", 2000}}, 380, 720},
      {{{"height", 300}, {"width", 500}}, 420, 300}, {{{"height", 300}, {"width", 10}}, 260, 300},
  };
  for (auto s : sizes) {
    s.args["todoId"] = "th0";
    EXPECT_EQ(call("resize_edit_todo_popup", s.args).second, nullptr);
    auto r = rect("edit-todo-th0");
    EXPECT_EQ(r.width(), s.width) << s.args.dump();
    EXPECT_EQ(r.height(), s.height) << s.args.dump();
    // Resizing keeps the popup centred on the 1920-wide screen: width 260 gives (1920 - 260) / 2 =
    // 830, width 420 gives 750.
    EXPECT_EQ(r.left, (1920 - s.width) / 2);
  }
  EXPECT_EQ(call("resize_edit_todo_popup", {{"todoId", "none"}, {"height", 300}}).second, nullptr);
}

// Names match case-sensitively: Top-Label gets the default 248 x 100 and not the 248 x 110 of
// top-label.
TEST(ChimeSize, NamedLayoutsThenSuffixesThenTheDefault) {
  const std::tuple<const char*, int, int> cases[] = {
      {"top-label", 248, 110},  {"date-split", 260, 98},        {"pc-info-bar", 248, 94},
      {"watchface-compact", 188, 188}, {"glow-vertical", 248, 100}, {"calendar-side", 248, 100},
      {"calendar-left", 252, 108}, {"capsule-lines", 248, 84}, {"minimal-vertical", 220, 112},
      {"warm-home", 248, 100},  {"big-senior", 248, 94},        {"desk-work", 248, 94},
      {"glass", 248, 100},      {"", 248, 100},                 {"Top-Label", 248, 100},
  };
  for (auto [style, w, h] : cases) EXPECT_EQ(reminders::chime_size(style), (reminders::ChimeSize{w, h})) << style;
}

TEST_F(DeskPopups, ChimeCardOnThePrimaryScreenReplacingTheLastOne) {
  // The secondary screen is listed first and lies at negative x, so taking the first monitor
  // instead of the primary one would fail the position checks.
  app.desktop().set_monitors({{{-1920, 0, 0, 1080}, {-1920, 0, 0, 1040}, 1.0, false},
                              {{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1.5, true}});
  EXPECT_EQ(call("show_chime_popup", {{"time", "10:00"}, {"sub", "1月1日 周四"}, {"style", "glow-vertical"}}).second,
            nullptr);
  auto first = window("chime-popup");
  ASSERT_TRUE(first);
  // At scale 1.5 the 248 x 100 card measures 372 x 150: 2158 + 372 = 2530 leaves 30 pixels to the
  // right edge, and 1200 + 150 = 1350 stays above the work area's bottom at 1400.
  EXPECT_EQ(rect("chime-popup").left, 2158);
  EXPECT_EQ(rect("chime-popup").top, 1200);
  EXPECT_TRUE(first->url().starts_with("chime-popup.html?time=10%3A00&sub=1%")) << first->url();
  EXPECT_TRUE(first->url().ends_with("&style=glow-vertical")) << first->url();

  call("show_chime_popup", {{"time", "10:30"}, {"sub", "x"}});
  auto second = window("chime-popup");
  ASSERT_TRUE(second);
  // Unlike the edit popup, the chime is built anew under the same label and not reused.
  EXPECT_NE(second, first);
  EXPECT_NE(second->url().find("style=glass"), std::string::npos);
  // The options hold the size before scaling, so the width is 248 although the screen's scale is
  // 1.5.
  EXPECT_EQ(second->options().width, 248);
  EXPECT_EQ(second->options().height, 100);

  call("show_chime_popup", {{"time", "11:00"}, {"sub", "x"}, {"style", "watchface-compact"}});
  auto watch = window("chime-popup");
  auto region = app.desktop().window_region(watch->hwnd());
  ASSERT_TRUE(region);
  EXPECT_EQ(region->kind, platform::Region::Kind::Ellipse);
  EXPECT_EQ(app.desktop().dwm_get_attribute(watch->hwnd(), platform::kDwmwaWindowCornerPreference).value(),
            platform::kDwmwcpDoNotRound);
  EXPECT_TRUE(watch->is_visible());

  EXPECT_EQ(call("close_chime_popup").second, nullptr);
  EXPECT_EQ(call("close_chime_popup").second, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(call("chime_debug", {{"msg", "two\nlines"}}).second, nullptr);
  // The line break is written as a backslash and an n, so one message stays one log line.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[chime-js] two\\nlines\n"), std::string::npos);
}

}  // namespace
}  // namespace norlet
