// The month widget's window in the real application: its build size, its
// states with their flags and events, and the three page commands.
#include <gtest/gtest.h>

#include "month_app.h"
#include "widgets/month_commands.h"
#include "widgets/month_wnd_proc.h"
#include "window_kit/window_helpers.h"
#include "widgets/promotion.h"
#include "widgets/window_styles.h"

namespace norlet::widgets::testing {
namespace {

// Adds control over the day widget, since the month takes its height and its place from it.
struct Month : MonthApp {
  // A day widget whose page is `inner` physical pixels high: the whole
  // window, the sizing border the model's client area leaves out included.
  void day_inner(int inner) {
    open_day();
    auto w = day();
    w->set_position(1444, 20);
    w->set_size(468, inner);
    flush();
  }
  void close_day() {
    // The closure holds its own shared pointer, so the window object outlives the close on the
    // main thread.
    if (auto w = day()) on_main([w] { w->close(); });
  }
  int build_height() {
    return on_main([&] { return month_build_height(app()); });
  }
};

// The height is in logical pixels while the day widget's is physical, so the scale divides it:
// 1350 / 1.5 = 900. A result below the floor is raised, as 300 becomes 420, and without a day
// widget the fixed 700 applies.
TEST(MonthLifecycle, BuildHeightFollowsTheDayWidget) {
  struct Row {
    const char* name;
    double scale;
    int day_inner;  // physical; 0: no day widget
    int want;
  };
  const Row rows[] = {
      {"no day widget", 1, 0, 700},
      {"a short day widget gives the floor", 1, 300, 420},
      {"a tall day widget", 1, 900, 900},
      {"the resizable widget's whole page, not its client area", 1, 860, 860},
      {"scale 1.5 divides the physical height", 1.5, 1350, 900},
  };
  for (const auto& r : rows) {
    Month m;
    // The monitor and its scale are set before the day widget gets its size, so its physical
    // height is read under the row's scale.
    m.d().set_monitors({{{0, 0, 2880, 1620}, {0, 0, 2880, 1580}, r.scale, true}});
    if (r.day_inner) m.day_inner(r.day_inner);
    else m.close_day();
    EXPECT_EQ(m.build_height(), r.want) << r.name;
  }
}

// Checks one open from the window options down to the native window: placement, focus, styles,
// subclass, timer, log and event. The second open then has to reuse the same window.
TEST(MonthLifecycle, OpenBuildsBesideTheDayShowsAndSubclasses) {
  Month m;
  m.day_inner(900);
  // Another application takes the foreground first; without it the test could not tell whether
  // showing the month steals the focus.
  Hwnd fg = m.shell->open_app({});
  m.open_month();
  auto month = m.month();
  ASSERT_TRUE(month);
  Hwnd h = month->hwnd();
  auto& rt = m.rt();
  auto& o = month->options();
  EXPECT_EQ(o.url, "desktop-month.html");
  EXPECT_EQ(o.title, "桌面月视图");
  EXPECT_FALSE(o.minimizable || o.maximizable || o.decorations || o.focused);
  EXPECT_EQ(o.min_width, 360);
  EXPECT_EQ(o.min_height, 420);
  // Flush left of the day widget, top-aligned, as tall as its window.
  EXPECT_EQ(*month->outer_rect(), (Rect{1444 - 680, 20, 1444, 20 + 900}));
  EXPECT_EQ(m.d().foreground(), fg) << "shown without the focus";
  EXPECT_TRUE(m.d().is_visible(h));
  EXPECT_FALSE(rt.month_hidden.load());
  EXPECT_TRUE(m.has(h, kWsExNoActivate));
  EXPECT_EQ(m.d().get_prop(h, "QuonDeskWidget"), 1);
  EXPECT_EQ(m.d().style(h) & 0x00CB0000u, 0u);
  EXPECT_EQ(m.d().window_proc(h), rt.month_proc);
  EXPECT_TRUE(m.d().get_prop(h, kMonthOldProcProp));
  EXPECT_TRUE(m.d().has_timer(h, kMonthTimerId));
  EXPECT_EQ(m.d().dwm_get_attribute(h, kDwmwaWindowCornerPreference).value_or(0), kDwmwcpDoNotRound);
  EXPECT_EQ(m.lines->count("install_month_no_minimize_hook OK"), 1);
  EXPECT_EQ(m.lines->count("stage=INSTALL msg=INSTALL(0x0000)"), 1);
  EXPECT_EQ(m.err_count("[desktop-month] force wake: topmost flicker + SW_SHOWNA"), 1);
  EXPECT_EQ(m.take_events(), std::vector<std::string>{"desktop-month-visibility=true"});

  // A second open builds nothing and shows the one there is.
  m.open_month();
  EXPECT_EQ(m.month(), month);
  EXPECT_EQ(m.lines->count("install_month_no_minimize_hook OK"), 1) << "the subclass goes on once per window";
}

// Follows one month through hide, show, destroy and reopen. Hiding keeps the window and its
// embedded mode, destroying drops both and is remembered as the user's choice, and the flags must
// agree with the events at each stage.
TEST(MonthLifecycle, StatesFlagsAndEvents) {
  Month m;
  m.open_month();
  auto& rt = m.rt();
  Hwnd h = m.month()->hwnd();
  m.take_events();
  // The states are set directly instead of being reached by commands, so no events or window
  // changes come with them and the hide alone accounts for what is cleared.
  rt.month_elevated.store(true);
  rt.month_follows_day.store(true);
  rt.month_input_active.store(true);
  rt.month_maximized.store(true);
  rt.month_restore_rect.set(Rect{1, 2, 3, 4});
  rt.month_embedded.store(true);

  EXPECT_EQ(m.invoke("close_desktop_month_view", {{"userInitiated", false}}), "null");
  EXPECT_FALSE(m.d().is_visible(h)) << "hidden, kept";
  EXPECT_TRUE(rt.month_hidden.load());
  EXPECT_FALSE(rt.month_elevated.load() || rt.month_follows_day.load() || rt.month_input_active.load() ||
               rt.month_maximized.load());
  EXPECT_TRUE(rt.month_embedded.load()) << "only destroying leaves embedded mode";
  EXPECT_TRUE(rt.month_restore_rect.get()) << "the maximized rectangle is kept";
  EXPECT_EQ(m.invoke("get_desktop_month_embedded"), "false") << "hidden counts as not embedded";
  EXPECT_EQ(m.take_events(), std::vector<std::string>{"desktop-month-visibility=false"});

  EXPECT_EQ(m.invoke("toggle_desktop_month_view"), "null");
  EXPECT_TRUE(m.d().is_visible(h));
  EXPECT_EQ(m.month()->hwnd(), h);
  // Nothing embedded the month again: the flag survived the hide, and the answer depends on both
  // that flag and the month being shown.
  EXPECT_EQ(m.invoke("get_desktop_month_embedded"), "true");
  EXPECT_EQ(m.take_events(), std::vector<std::string>{"desktop-month-visibility=true"});

  // userInitiated chooses between the two closes: false hides the window and keeps it, true
  // destroys it and sets month_view_closed.
  EXPECT_EQ(m.invoke("close_desktop_month_view", {{"userInitiated", true}}), "null");
  EXPECT_FALSE(m.month()) << "destroyed";
  EXPECT_TRUE(rt.month_view_closed.load() && rt.month_hidden.load());
  EXPECT_FALSE(rt.month_embedded.load());
  EXPECT_EQ(rt.month_follower_hwnd.load(), 0u);
  EXPECT_EQ(m.take_events(),
            (std::vector<std::string>{"desktop-month-visibility=false", "desktop-month-embedded-changed=false"}));

  // ensure respects month_view_closed and builds nothing, whereas the toggle is an explicit wish
  // and clears the flag. After that, ensure works again.
  EXPECT_EQ(m.invoke("ensure_desktop_month_view"), "null");
  EXPECT_FALSE(m.month()) << "a user's close holds against the start-up restore";
  EXPECT_EQ(m.invoke("toggle_desktop_month_view"), "null");
  ASSERT_TRUE(m.month()) << "the toggle opens it";
  EXPECT_FALSE(rt.month_view_closed.load());
  m.on_main([&] { (void)refresh_desktop_month_visibility(m.app()); });
  EXPECT_EQ(m.invoke("ensure_desktop_month_view"), "null");
  EXPECT_TRUE(m.d().is_visible(m.month()->hwnd())) << "ensure shows a hidden month";
}

// Covers a close with no window, a hide that the framework refuses and arguments that don't parse.
// In each case the flags and events must still match what the user sees.
TEST(MonthLifecycle, FailuresAndAbsentWindows) {
  Month m;
  // Destroy without a window still tells the pages.
  EXPECT_EQ(m.invoke("close_desktop_month_view", {{"userInitiated", true}}), "null");
  EXPECT_EQ(m.take_events(),
            (std::vector<std::string>{"desktop-month-visibility=false", "desktop-month-embedded-changed=false"}));
  EXPECT_EQ(m.invoke("close_desktop_month_view", {{"userInitiated", false}}), "null") << "nothing to hide is no error";

  m.open_month();
  m.take_events();
  m.month()->mark_closed();  // every framework request on it now fails
  EXPECT_EQ(m.invoke("close_desktop_month_view", {{"userInitiated", false}}),
            "err window `desktop-month` could not be hidden");
  EXPECT_FALSE(m.rt().month_hidden.load()) << "the pages keep showing it";
  // The hide announces false before it is known to succeed, so a failure has to be followed by
  // true, or the pages would believe the month gone.
  EXPECT_EQ(m.take_events(),
            (std::vector<std::string>{"desktop-month-visibility=false", "desktop-month-visibility=true"}));

  // A missing key and a value of the wrong type give different messages, and both are refused
  // before the command does anything.
  for (auto [args, want] : std::vector<std::pair<Json, std::string>>{
           {Json::object(), "err invalid args `userInitiated` for command `close_desktop_month_view`: command "
                            "close_desktop_month_view missing required key userInitiated"},
           {{{"userInitiated", "yes"}}, "err invalid args `userInitiated` for command `close_desktop_month_view`: "
                                        "invalid type: string \"yes\", expected a boolean"},
       }) {
    EXPECT_EQ(m.invoke("close_desktop_month_view", args), want);
  }
  EXPECT_FALSE(m.rt().month_hidden.load()) << "a refused call changes nothing";
}

// The day is promoted before the month exists, so the first toggle both builds the month and
// promotes it along with the day. The second one finds it shown and hides it, which also ends the
// promotion.
TEST(MonthLifecycle, ToggleWithAPromotedDay) {
  Month m;
  m.open_day();
  m.on_main([&] { elevate_widget(m.app(), kDayLabel); });
  EXPECT_EQ(m.invoke("toggle_desktop_month_view"), "null");
  EXPECT_TRUE(m.rt().month_elevated.load()) << "the month follows the promoted day";
  EXPECT_TRUE(m.rt().month_follows_day.load());
  EXPECT_EQ(m.invoke("toggle_desktop_month_view"), "null");
  EXPECT_TRUE(m.rt().month_hidden.load());
  EXPECT_FALSE(m.rt().month_elevated.load()) << "toggling a shown month hides it and never promotes it";
}

// The wait compares the test's clock with its limit, so the test moves time forward itself and
// never sleeps. It ends early once the window exists, and otherwise at exactly 1500 ms: 1499 still
// waits, one more does not.
TEST(MonthLifecycle, TheWaitForALateWindowRunsOnTheClock) {
  {
    Month m;
    MonthWindowWait wait(m.app());
    EXPECT_TRUE(wait.waiting());
    m.clock->advance(400);
    EXPECT_TRUE(wait.waiting()) << "still missing after 400 ms";
    m.open_month();
    EXPECT_FALSE(wait.waiting()) << "found";
  }

  Month none;
  MonthWindowWait never(none.app());
  none.clock->advance(1499);
  EXPECT_TRUE(never.waiting());
  none.clock->advance(1);
  EXPECT_FALSE(never.waiting()) << "given up after 1.5 s";
}

// The same focus message is tried in free mode, where it must do nothing, and in embedded mode,
// where it must make the page's background transparent again.
TEST(MonthLifecycle, FocusWhileEmbeddedResetsTheTransparentSurface) {
  Month m;
  m.open_month();
  auto month = m.month();
  m.on_main([&] { m.d().set_focus(month->hwnd()); });
  EXPECT_EQ(m.lines->count("[month-surface-v1] focus"), 0) << "ignored while free";
  m.rt().month_embedded.store(true);
  m.rt().month_input_active.store(true);  // a grant lets the focus through
  m.on_main([&] {
    // The focus is taken away first because setting it to the window that already has it sends no
    // new focus message.
    m.d().set_focus(0);
    m.d().set_focus(month->hwnd());
  });
  EXPECT_EQ(m.lines->count("[month-surface-v1] focus -> reset transparent background result=Ok(())"), 1);
  EXPECT_EQ(window_kit::webview_background(m.app(), *month), window_kit::kTransparent);
}

}  // namespace
}  // namespace norlet::widgets::testing
