// The reminder queue's one window: build, hand-over, reveal, fallback, the
// idle close, and the show, close, paging and advance commands.
#include "popup_fixture.h"

#include "window_kit/popup_chrome.h"
#include "reminders/popup_state.h"
#include "reminders/reminder_window.h"
#include "core/app_credentials.h"

namespace norlet {
namespace {
using reminders::kQueuePopupLabel;

// Adds the queue behind the commands to the fixture, so a test can compare what a command answered
// with what is queued. Keys are copied out under the queue's mutex, and no reference to an entry
// outlives the lock.
struct ReminderPopup : test::PopupFixture {
  ReminderPopupQueue& queue = *app.state<ReminderPopupQueue>();
  std::vector<std::string> keys() {
    std::lock_guard lock(queue.mutex);
    std::vector<std::string> out;
    for (const auto& e : queue.entries) out.push_back(e.key);
    return out;
  }
  // Calls as the popup's own page and drops the ok flag. Comparing the result with nullptr still
  // catches a failure whose answer is an error text.
  Json reveal(const Json& args) { return call_as(kQueuePopupLabel, "reveal_reminder_popup", args).second; }
};

TEST_F(ReminderPopup, ShowsNavigatesAndAdvancesInOneWindow) {
  // The token is set before the first show because the payload handed to the page carries it.
  app.state<AppCredentials>()->set_token("tok-1");
  for (const char* id : {"A", "B", "C"}) EXPECT_EQ(call("show_reminder_popup", show_args(id)).second, nullptr);
  auto popup = window(kQueuePopupLabel);
  ASSERT_TRUE(popup);
  EXPECT_EQ(keys(), (std::vector<std::string>{"reminder:C", "reminder:B", "reminder:A"}));
  Json data = last_popup_data();
  EXPECT_EQ(data["reminderId"], "C");
  EXPECT_EQ(data["queueIndex"], 1);
  EXPECT_EQ(data["queueTotal"], 3);
  EXPECT_EQ(data["token"], "tok-1");

  // The build: settings, both scripts in order, the property, parked off-screen.
  const auto& o = popup->options();
  EXPECT_EQ(o.url, "reminder-popup.html");
  EXPECT_EQ(o.title, "Norlet");
  EXPECT_TRUE(o.always_on_top && o.skip_taskbar && o.transparent && !o.decorations && !o.resizable && !o.focused);
  auto scripts = popup->init_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find("data-pc-child-global-app-state"), std::string::npos);
  // Built for A; the start-up data follows each hand-over, so a page that was
  // still loading, or reloads, shows the item on screen.
  EXPECT_EQ(test::json_after(scripts[1], "window.__REMINDER_DATA__ = ")["reminderId"], "C");
  EXPECT_EQ(app.desktop().get_prop(popup->hwnd(), "QuonWidgetPopup"), 1);
  // The window is still parked: nothing has revealed it, and the virtual clock has not moved, so
  // the delayed fallback cannot have run.
  EXPECT_EQ(rect(kQueuePopupLabel).left, -9999);

  // C, the newest, is shown at 1 of 3. One step back wraps to the oldest, so A appears as 3 of 3.
  EXPECT_EQ(call("navigate_reminder_popup_queue", {{"direction", -1}}).second, nullptr);
  data = last_popup_data();
  EXPECT_EQ(data["reminderId"], "A");
  EXPECT_EQ(data["queueIndex"], 3);
  EXPECT_EQ(test::json_after(popup->init_scripts()[1], "window.__REMINDER_DATA__ = ")["queueIndex"], 3);

  // A is last in C B A, so nothing older can take its place and the queue returns to the newest:
  // C, now 1 of 2, in the same window.
  EXPECT_EQ(call("advance_reminder_popup_queue", {{"queueKey", "reminder:A"}}).second, nullptr);
  data = last_popup_data();
  EXPECT_EQ(data["reminderId"], "C");
  EXPECT_EQ(data["queueIndex"], 1);
  EXPECT_EQ(data["queueTotal"], 2);
  EXPECT_EQ(window(kQueuePopupLabel), popup);
}

TEST_F(ReminderPopup, ARepeatedReminderOnlyFocusesWhenShownAndRebuildsAClosedWindow) {
  call("show_reminder_popup", show_args("A", "first"));
  auto popup = window(kQueuePopupLabel);
  // Focus is taken away first, so that a focused popup below can come from nothing but the
  // repeated show.
  app.desktop().set_foreground(0);
  auto evals = popup_evals().size();
  ASSERT_GT(evals, 0u);
  call("show_reminder_popup", show_args("A", "changed"));
  EXPECT_TRUE(popup->is_focused());
  // An unchanged number of page scripts means that no data was handed over: the title "changed" is
  // dropped.
  EXPECT_EQ(popup_evals().size(), evals);

  call("show_reminder_popup", show_args("B"));
  evals = popup_evals().size();
  app.desktop().set_foreground(0);
  // A is queued but B is on screen. The repeat must neither steal the focus nor switch the item.
  call("show_reminder_popup", show_args("A", "again"));
  EXPECT_FALSE(popup->is_focused());
  EXPECT_EQ(popup_evals().size(), evals);
  EXPECT_EQ(keys(), (std::vector<std::string>{"reminder:B", "reminder:A"}));

  // Closing the window leaves both entries queued. The next show finds B already there and builds
  // a new window from the stored entry, which is why the title is still "T" and not "after close".
  popup->close();
  call("show_reminder_popup", show_args("B", "after close"));
  auto rebuilt = window(kQueuePopupLabel);
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, popup);
  EXPECT_EQ(last_popup_data()["title"], "T");
}

TEST_F(ReminderPopup, PayloadKeySetsOfTheThreeKinds) {
  call("show_reminder_popup", show_args("A"));
  call("show_overdue_popup", {{"todoId", "7"}, {"title", "late"}, {"startTime", "s"}, {"pendingId", "p"},
                              {"isAssignment", nullptr}, {"assignerDisplay", nullptr}});
  call("show_task_popup", {{"todoId", "9"}, {"title", "job"}, {"fromUserDisplay", "Ann"}});
  std::vector<std::vector<std::string>> sets;
  {
    // Entries are newest first: 0 is the task notice, 1 the overdue notice and 2 the reminder. The
    // names are gathered in vectors, so the comparisons below also fix the order of the keys.
    std::lock_guard lock(queue.mutex);
    for (const auto& e : queue.entries) {
      std::vector<std::string> k;
      for (auto& [key, value] : e.payload.items()) k.push_back(key);
      sets.push_back(k);
    }
  }
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0], (std::vector<std::string>{"queueKey", "kind", "todoId", "title", "fromUserDisplay", "body",
                                               "startTime", "mode", "taskMode", "reason", "resultNote", "titleChanged",
                                               "startChanged", "teamId", "eventTime", "label", "token", "serverUrl",
                                               "theme"}));
  EXPECT_EQ(sets[1], (std::vector<std::string>{"queueKey", "kind", "title", "time", "body", "todoId", "reminderId",
                                               "pendingId", "isAssignment", "assignerDisplay", "linkedNoteId", "token",
                                               "serverUrl"}));
  EXPECT_EQ(sets[2].size(), 24u);
  // The task was shown without a mode, and its key falls back to "assigned".
  EXPECT_EQ(keys()[0], "task:assigned:9");
  Json overdue;
  {
    std::lock_guard lock(queue.mutex);
    overdue = queue.entries[1].payload;
  }
  // Both fields were sent as null. The payload replaces them with false and an empty text, so the
  // page gets values of a steady type.
  EXPECT_EQ(overdue["isAssignment"], false);
  EXPECT_EQ(overdue["assignerDisplay"], "");
}

TEST_F(ReminderPopup, RevealHeightsAndTheCornerAtScaleOneAndAHalf) {
  // 1920 x 1080 at 1.5 is a logical screen of 1280 x 720. Requests are in logical units and `rect`
  // is physical, so the width 420 reads 630.
  one_monitor(1920, 1080, 1.5);
  call("show_reminder_popup", show_args("A"));
  // Heights are held between 200 and 380: 150 rises to 200, 260 stays, 500 falls to 380, and a
  // missing height counts as 200. The cases share one window, so each reveal must also replace the
  // size left by the one before.
  struct Case {
    Json args;
    int height;
  } cases[] = {
      {{{"reminderId", "A"}, {"height", 150}}, 200},
      {{{"reminderId", "A"}, {"height", 260}}, 260},
      {{{"reminderId", "A"}, {"height", 500}}, 380},
      {{{"reminderId", "A"}}, 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reveal(c.args), nullptr);
    auto r = rect(kQueuePopupLabel);
    EXPECT_EQ(r.width(), 630) << c.args.dump();
    EXPECT_EQ(r.height(), static_cast<int>(c.height * 1.5)) << c.args.dump();
  }
  reveal({{"reminderId", "A"}, {"height", 260}});
  auto r = rect(kQueuePopupLabel);
  // Logical (840, 400): 1280 - 420 - 20 and 720 - 260 - 60.
  EXPECT_EQ(r.left, 1260);
  // The logical top 400 times 1.5.
  EXPECT_EQ(r.top, 600);
  auto popup = window(kQueuePopupLabel);
  EXPECT_TRUE(popup->is_visible());
  EXPECT_TRUE(app.desktop().ex_style(popup->hwnd()) & platform::kWsExTopmost);

  // This id gets a fixed height: 320 is asked for, but 300 physical pixels are 200 logical ones.
  // An ordinary reminder would have been given 320, which is 480 physical.
  call("show_reminder_popup", show_args("anniv-1"));
  reveal({{"reminderId", "anniv-1"}, {"height", 320}});
  EXPECT_EQ(rect(kQueuePopupLabel).height(), 300);
}

TEST_F(ReminderPopup, AStaleRevealOrResizeMovesNothing) {
  call("show_overdue_popup", {{"todoId", "7"}, {"title", "x"}, {"startTime", "s"}, {"pendingId", "p"}});
  call("show_reminder_popup", show_args("A"));
  // A is on screen and the overdue notice waits behind it. The window has not been revealed, so
  // this is the parked rectangle, and a stale call that placed the window would show up at once.
  auto before = rect(kQueuePopupLabel);
  EXPECT_EQ(reveal({{"reminderId", ""}, {"todoId", "7"}, {"height", 300}}), nullptr);
  // B was never queued, while to-do 7 above and below is queued but not shown. Both kinds of
  // mismatch are answered with null and change nothing.
  EXPECT_EQ(call_as(kQueuePopupLabel, "resize_reminder_popup", {{"reminderId", "B"}, {"height", 300}}).second, nullptr);
  EXPECT_EQ(call_as(kQueuePopupLabel, "resize_overdue_popup", {{"todoId", "7"}, {"height", 300}}).second, nullptr);
  EXPECT_EQ(rect(kQueuePopupLabel), before);

  // The current key resizes but never shows a hidden window.
  window(kQueuePopupLabel)->hide();
  call_as(kQueuePopupLabel, "resize_reminder_popup", {{"reminderId", "A"}, {"height", 300}});
  EXPECT_EQ(rect(kQueuePopupLabel).height(), 300);
  EXPECT_FALSE(window(kQueuePopupLabel)->is_visible());
}

TEST_F(ReminderPopup, TheFallbackPlacesAnUnrevealedWindowAndLeavesARevealedOneAlone) {
  // Sleepers are counted before the show so that its own two can be recognised. Advancing the
  // clock before they have started would make their delays run from a later moment and upset the
  // exact times below.
  int base = v.sleepers();
  call("show_reminder_popup", show_args("A"));
  ASSERT_TRUE(v.wait_sleepers(base + 2));  // the chrome repeat and the fallback
  // The fallback is due at 550 ms: after 549 the window must still be parked, and one more
  // millisecond releases it.
  v.advance(549);
  EXPECT_EQ(rect(kQueuePopupLabel).left, -9999);
  v.advance(1);
  // The woken step runs on another thread, so the result is polled for instead of read straight
  // after the advance.
  EXPECT_TRUE(test::eventually([&] { return rect(kQueuePopupLabel).left == 1480; }));
  // The default 420 x 200 window keeps 20 from the right and 60 from the bottom: 1920 - 420 - 20 =
  // 1480 and 1080 - 200 - 60 = 820.
  EXPECT_EQ(rect(kQueuePopupLabel), (platform::Rect{1480, 820, 1900, 1020}));
  auto popup = window(kQueuePopupLabel);
  EXPECT_TRUE(popup->is_visible() && popup->is_focused());
  EXPECT_TRUE(app.desktop().ex_style(popup->hwnd()) & platform::kWsExTopmost);

  call("advance_reminder_popup_queue", {{"queueKey", "reminder:A"}});
  // Gives sleeps left over from A time to end before the new base is counted.
  v.advance(600);
  base = v.sleepers();
  call("show_reminder_popup", show_args("B"));
  ASSERT_TRUE(v.wait_sleepers(base + 2));
  // The height 300 differs from the fallback's 200, so a fallback that ran in spite of the reveal
  // would change the rectangle.
  reveal({{"reminderId", "B"}, {"height", 300}});
  auto revealed = rect(kQueuePopupLabel);
  v.advance(600);
  EXPECT_EQ(rect(kQueuePopupLabel), revealed);
}

TEST_F(ReminderPopup, TheIdleCloseWaitsForTheQueueToStayEmpty) {
  call("show_reminder_popup", show_args("A"));
  auto popup = window(kQueuePopupLabel);
  int base = v.sleepers();
  EXPECT_EQ(call("close_reminder_popup", {{"reminderId", "A"}}).second, nullptr);
  // The window is hidden as soon as the queue is empty; destroying it is the delayed part.
  EXPECT_FALSE(popup->is_visible());
  ASSERT_TRUE(v.wait_sleepers(base + 1));
  // B arrives 300 ms into the wait, and 200 more bring the first idle close to 500 ms. It must
  // then find the queue in use and leave the window, which already holds B's data.
  v.advance(300);
  call("show_reminder_popup", show_args("B"));
  v.advance(200);
  EXPECT_EQ(window(kQueuePopupLabel), popup);
  EXPECT_EQ(last_popup_data()["reminderId"], "B");

  v.advance(100);  // the first idle close has looked and gone
  call("close_reminder_popup", {{"reminderId", "B"}});
  // The wait starts afresh with this second emptying: at 450 ms the window still exists.
  v.advance(450);
  EXPECT_TRUE(window(kQueuePopupLabel));
  // The first 50 ms make 500 in all. The further 10 ms steps, up to 600, allow for a sleep that
  // began slightly after the close was answered.
  EXPECT_TRUE(advance_until([&] { return !window(kQueuePopupLabel); }, 50, 150));
}

TEST_F(ReminderPopup, AdvanceChecksItsKeyFirstAndAnnouncesOverdueNotices) {
  call("show_overdue_popup", {{"todoId", "7"}, {"title", "x"}, {"startTime", "s"}, {"pendingId", "p"}});
  // An empty key is refused as an error before the queue is touched, so the notice stays.
  auto [ok, error] = call("advance_reminder_popup_queue", {{"queueKey", ""}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "missing reminder queue key");
  EXPECT_EQ(keys().size(), 1u);

  // A key that is not queued is no error, but nothing was removed and so nothing is announced.
  call("advance_reminder_popup_queue", {{"queueKey", "overdue:8"}});
  EXPECT_TRUE(events("overdue_popup_closed").empty());
  call("advance_reminder_popup_queue", {{"queueKey", "overdue:7"}});
  auto closed = events("overdue_popup_closed");
  ASSERT_EQ(closed.size(), 1u);
  // The event carries the bare to-do id, without the "overdue:" prefix of the queue key.
  EXPECT_EQ(closed[0].second, (Json{{"todoId", "7"}}));

  // Closing always announces, queued or not.
  call("close_overdue_popup", {{"todoId", "99"}});
  // Events are gathered from the start of the fixture, so 2 is the advance above plus this close
  // of an item that was never queued.
  EXPECT_EQ(events("overdue_popup_closed").size(), 2u);
}

TEST_F(ReminderPopup, OverdueResizeKeepsTheFoldedHeight) {
  call("show_overdue_popup", {{"todoId", "7"}, {"title", "x"}, {"startTime", "s"}, {"pendingId", "p"}});
  call_as(kQueuePopupLabel, "resize_overdue_popup", {{"todoId", "7"}, {"height", 320}});
  // The requested 320 is ignored: 1020 - 820 is 200. The call still moves the parked window to its
  // corner, so the resize was accepted for the shown item and just its height was overruled.
  EXPECT_EQ(rect(kQueuePopupLabel), (platform::Rect{1480, 820, 1900, 1020}));
}

TEST_F(ReminderPopup, TaskNoticesAreNeverRefreshedAndCloseByToDo) {
  // An empty theme is a value of its own and must reach the page as "", not as some default.
  app.state<AppCredentials>()->set_theme("");
  call("show_task_popup", {{"todoId", "9"}, {"title", "job"}, {"fromUserDisplay", "Ann"}});
  auto evals = popup_evals().size();
  ASSERT_GT(evals, 0u);
  app.desktop().set_foreground(0);
  // Naming the mode "assigned" gives the same key as leaving it out, so this is a repeat. Unlike a
  // repeated reminder, it does not even focus the window that shows it.
  call("show_task_popup", {{"todoId", "9"}, {"title", "again"}, {"fromUserDisplay", "Ann"}, {"mode", "assigned"}});
  EXPECT_EQ(popup_evals().size(), evals);
  EXPECT_FALSE(window(kQueuePopupLabel)->is_focused());
  call("show_reminder_popup", show_args("R"));
  // The mode is part of the key, so a cancelled notice for the same to-do is a new entry beside
  // the assigned one.
  call("show_task_popup", {{"todoId", "9"}, {"title", "gone"}, {"fromUserDisplay", "Ann"}, {"mode", "cancelled"}});
  EXPECT_EQ(last_popup_data()["theme"], "");
  EXPECT_EQ(keys(), (std::vector<std::string>{"task:cancelled:9", "reminder:R", "task:assigned:9"}));

  // Closing goes by to-do and not by key: both entries for 9 go, from either side of R, and R is
  // handed to the page.
  EXPECT_EQ(call("close_task_popup", {{"todoId", "9"}}).second, nullptr);
  EXPECT_EQ(keys(), (std::vector<std::string>{"reminder:R"}));
  EXPECT_EQ(last_popup_data()["reminderId"], "R");
}

TEST_F(ReminderPopup, TaskWindowRevealClampsAndActsOnTaskLabelsOnly) {
  v.running().open_page("task-assigned-9");
  v.running().open_page("settings");
  auto settings_before = rect("settings");
  // The right and bottom edges stay at 1900 and 1020 while the size varies. Reveal raises width
  // 300 to 360 and lowers height 600 to 500; without a width it uses 420. Resize shares the lower
  // height limit of 200 but lets 900 through, giving a top of 1020 - 900 = 120.
  struct Case {
    const char* cmd;
    Json args;
    platform::Rect expected;
  } cases[] = {
      {"reveal_task_popup", {{"label", "task-assigned-9"}, {"width", 300}, {"height", 600}}, {1540, 520, 1900, 1020}},
      {"reveal_task_popup", {{"label", "task-assigned-9"}, {"height", 100}}, {1480, 820, 1900, 1020}},
      {"resize_task_popup", {{"label", "task-assigned-9"}, {"height", 150}}, {1480, 820, 1900, 1020}},
      {"resize_task_popup", {{"label", "task-assigned-9"}, {"height", 900}}, {1480, 120, 1900, 1020}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.cmd, c.args).second, nullptr);
    EXPECT_EQ(rect("task-assigned-9"), c.expected) << c.cmd << " " << c.args.dump();
  }
  EXPECT_TRUE(window("task-assigned-9")->is_visible());
  // The answer for a window of another kind is null as well, so the unchanged rectangle is the
  // real check.
  EXPECT_EQ(call("reveal_task_popup", {{"label", "settings"}, {"height", 300}}).second, nullptr);
  EXPECT_EQ(rect("settings"), settings_before);
}

TEST_F(ReminderPopup, ChromeRoundOnlyForTheQueuePopupAndAgain200msLater) {
  for (const char* label : {kQueuePopupLabel, "chime-popup"}) {
    auto page = v.running().open_page(label);
    auto w = window(label);
    // Counted before the call, so that the wait below is sure to see the sleep of the second pass.
    int base = v.sleepers();
    const bool queue = std::string(label) == kQueuePopupLabel;
    window_kit::apply_popup_chrome(app, *w, label, queue ? window_kit::PopupCorners::Round : window_kit::PopupCorners::Square);
    auto corner = [&] { return app.desktop().dwm_get_attribute(w->hwnd(), platform::kDwmwaWindowCornerPreference).value(); };
    std::uint32_t want = std::string(label) == kQueuePopupLabel ? platform::kDwmwcpRound : platform::kDwmwcpDoNotRound;
    EXPECT_EQ(corner(), want) << label;
    EXPECT_EQ(app.desktop().dwm_get_attribute(w->hwnd(), platform::kDwmwaBorderColor).value(), platform::kDwmwaColorNone);
    // Wipes the first pass's value. Otherwise the corner would already be as wanted and the repeat
    // could be missing unnoticed.
    app.desktop().dwm_set_attribute(w->hwnd(), platform::kDwmwaWindowCornerPreference, platform::kDwmwcpDefault);
    ASSERT_TRUE(v.wait_sleepers(base + 1));
    // One millisecond short of the repeat the wiped value must still be there, which rules out an
    // earlier second pass.
    v.advance(199);
    EXPECT_EQ(corner(), platform::kDwmwcpDefault) << label;
    v.advance(1);
    EXPECT_TRUE(test::eventually([&] { return corner() == want; })) << label;
    w->close();
  }
}

}  // namespace
}  // namespace norlet
