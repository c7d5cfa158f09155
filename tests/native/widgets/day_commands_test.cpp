// The day widget's page commands through the real bridge: size and place
// clamps, the docked month, the wide layout, keys in and out, toggle and the
// file-dialog lock.
#include <gtest/gtest.h>

#include <limits>

#include "widget_app.h"
#include "widgets/day_commands.h"
#include "widgets/day_lifecycle.h"
#include "widgets/window_styles.h"

namespace norlet::widgets::testing {
namespace {

// Drives the day widget's commands by name from a scripted page and then reads the result off the
// simulated desktop: window rectangles, styles, z-order, runtime flags and log lines. Commands
// makes sure the day window is open, keeps a handle to it and opens the page that asks. Each test
// sets up monitors, companions or flags first, then calls invoke, which waits for the answer and
// flushes, so that what the command posted has run before the checks read anything. The tests also
// pin the exact error texts for bad arguments and for a closed widget.
struct Commands : WidgetApp {
  Commands() {
    if (!app().window(kDayLabel)) open_desktop_day(app());
    flush();
    day = app().window(kDayLabel);
    probe = run->open_page("probe");
  }
  // The answer's JSON, or "err <message>", asked from a page of its own.
  std::string invoke(const std::string& name, const Json& args = Json::object()) {
    // The order matters: the future is awaited first, then the flush lets follow-up work finish,
    // so callers can check window state straight after this returns.
    auto f = probe->invoke(name, args);
    auto a = norlet::test::await(f);
    flush();
    if (!a) return "no answer";
    // An error travels as a JSON string, so parsing it drops the quotes and escapes; a success
    // keeps its raw JSON, which is why a command without a result compares equal to "null".
    return a->ok ? a->json : "err " + Json::parse(a->json).get<std::string>();
  }
  Rect rect() { return *day->outer_rect(); }
  // Moves the window directly, not through a command, so the command's clamps don't apply and a
  // test can start from places a command would refuse.
  void place(Rect r) {
    day->set_position(r.left, r.top);
    day->set_size(r.width(), r.height());
    flush();
  }
  // Builds a companion at an exact outer rectangle. Gives null when the build fails, and callers
  // use the result unchecked.
  std::shared_ptr<framework::Window> window(const std::string& label, Rect r) {
    framework::WindowOptions o;
    o.label = label;
    o.x = r.left, o.y = r.top, o.width = r.width(), o.height = r.height();
    o.focused = false;
    auto built = app().build_window(o);
    flush();
    return built ? *built : nullptr;
  }
  // Taken once in the constructor. After close() and a reopening it still means the first window,
  // so a test that needs the new one looks it up by label.
  std::shared_ptr<framework::Window> day;
  std::shared_ptr<framework::ScriptedPage> probe;
};

// Replaces the monitors with one primary screen given in physical pixels, with a strip of 40
// logical pixels left out of the work area at the bottom. At scale 1.5 the work area ends at 1040
// * 1.5 = 1560.
void use_scale(Desktop& d, double s) {
  auto px = [s](int v) { return static_cast<int>(v * s); };
  d.set_monitors({{{0, 0, px(1920), px(1080)}, {0, 0, px(1920), px(1040)}, s, true}});
}

TEST(DayCommands, SizeKeepsTheFloorsAndTheRoomBelow) {
  struct Row {
    double scale;
    int top;  // physical
    // Logical pixels, as the page sends them. In the 1.5 row a width of 100 becomes 150 physical,
    // below the floor of 320 * 1.5 = 480, and the height is cut to 1560 - 30 - 30 = 1500.
    double width, height;
    int want_w, want_h;  // physical
  };
  const Row rows[] = {
      {1, 20, 100, 100, 320, 400},
      {1, 20, 500, 5000, 500, 1000},   // bottom 20 above the work area's
      {1, 800, 500, 900, 500, 400},    // no room: never below 400
      {1.5, 30, 100, 5000, 480, 1500},
  };
  for (const auto& r : rows) {
    Commands c;
    use_scale(c.d(), r.scale);
    c.place({1000, r.top, 1400, r.top + 600});
    EXPECT_EQ(c.invoke("set_desktop_day_size", {{"width", r.width}, {"height", r.height}}), "null");
    EXPECT_EQ(c.rect().width(), r.want_w) << r.scale << " " << r.height;
    EXPECT_EQ(c.rect().height(), r.want_h) << r.scale << " " << r.height;
  }
}

TEST(DayCommands, SizeCarriesTheCompanionsButNotAHiddenMonth) {
  for (bool hidden : {false, true}) {
    Commands c;
    c.place({1444, 20, 1912, 620});
    auto month = c.window(kMonthLabel, {0, 0, 300, 300});
    auto bench = c.window("habit-workbench", {0, 400, 300, 500});
    c.rt().month_hidden.store(hidden);
    EXPECT_EQ(c.invoke("set_desktop_day_size", {{"width", 468}, {"height", 800}}), "null");
    // The bench keeps its own width and puts its right edge on the day's left edge: 1444 - 500 =
    // 944. It follows in both rounds, since the flag concerns the month alone.
    EXPECT_EQ(bench->outer_rect(), (Rect{944, 20, 1444, 820})) << "500 wide, the day's height, flush left";
    // A shown month doesn't keep its 300 px: it becomes 680 wide, so its left edge is 1444 - 680 =
    // 764. A hidden one keeps its old rectangle entirely.
    Rect want = hidden ? Rect{0, 0, 300, 300} : Rect{764, 20, 1444, 820};
    EXPECT_EQ(month->outer_rect(), want);
  }
}

TEST(DayCommands, PositionClampsYOnlyAndSaturates) {
  struct Row {
    double scale;
    int x, y;
    int want_x, want_y;
  };
  const Row rows[] = {
      {1, 100, -500, 100, 20},                 // 20 below the work-area top
      {1, 100, 900, 100, 420},                 // bottom 20 above the work-area bottom
      {1, -50000, 300, -50000, 300},           // x far off-screen as given
      {1.5, 10, -5, 10, 30},
      {1.5, 10, 2000, 10, 1560 - 600 - 30},
      {1, 0, std::numeric_limits<int>::min(), 0, 20},
  };
  for (const auto& r : rows) {
    Commands c;
    use_scale(c.d(), r.scale);
    // 600 physical px high at both scales, so the lowest allowed top is 1040 - 20 - 600 = 420 at
    // scale 1 and 1560 - 30 - 600 = 930 at 1.5. The row with the smallest int must still end at 20
    // and not wrap round.
    c.place({1000, 100, 1400, 700});
    EXPECT_EQ(c.invoke("set_desktop_day_position", {{"x", r.x}, {"y", r.y}}), "null");
    EXPECT_EQ(c.rect().left, r.want_x) << r.scale << " " << r.y;
    EXPECT_EQ(c.rect().top, r.want_y) << r.scale << " " << r.y;
  }
}

TEST(DayCommands, ADockedMonthTakesTheSameCorrection) {
  struct Row {
    const char* name;
    // Decides whether the month counts as docked: a gap of 1444 - 1436 = 8 px still does, 9 px
    // doesn't.
    int month_right;  // where the month's right edge stands against the day's left (1444)
    bool embedded, hidden, both_values;
    bool follows;
  };
  const Row rows[] = {
      {"docked", 1444, false, false, true, true},
      {"within the tolerance", 1436, false, false, true, true},
      {"pulled away", 1435, false, false, true, false},
      {"hidden", 1444, false, true, true, false},
      {"embedded", 1444, true, false, true, false},
      {"monthX without monthY", 1444, false, false, false, false},
  };
  for (const auto& r : rows) {
    Commands c;
    c.place({1444, 20, 1912, 620});
    auto month = c.window(kMonthLabel, {r.month_right - 680, 20, r.month_right, 620});
    c.rt().month_embedded.store(r.embedded);
    c.rt().month_hidden.store(r.hidden);
    // The move listener drags a docked month by itself; here only the command may.
    c.rt().day_last_moved_pos.set(std::nullopt);
    // The day asks for y = -100 and is clamped to 20, a correction of +120. The month's y gets the
    // same, -100 + 120 = 20, and its x of 720 plus 680 px of width meets the day's new left edge
    // at 1400.
    Json args = {{"x", 1400}, {"y", -100}, {"monthX", 720}, {"monthY", -100}};
    // Sent as an explicit null, not left out; one coordinate without the other must not move the
    // month.
    if (!r.both_values) args["monthY"] = nullptr;
    EXPECT_EQ(c.invoke("set_desktop_day_position", args), "null") << r.name;
    EXPECT_EQ(c.rect().top, 20) << r.name;
    Rect want = r.follows ? Rect{720, 20, 1400, 620} : Rect{r.month_right - 680, 20, r.month_right, 620};
    EXPECT_EQ(month->outer_rect(), want) << r.name << ": the day's +120 correction reaches the month";
  }
}

TEST(DayCommands, GetPositionAndTheWideLayout) {
  Commands c;
  c.place({1444, 20, 1912, 620});
  EXPECT_EQ(c.invoke("get_desktop_day_position"), "[1444,20]");
  EXPECT_EQ(c.invoke("set_desktop_day_expanded", {{"expanded", true}}), "null");
  // The wide layout is 840 px and grows to the left: the right edge stays at 1912, so the left one
  // is 1912 - 840 = 1072. The height runs to 20 px above the work area's end, 1040 - 20 = 1020.
  EXPECT_EQ(c.rect(), (Rect{1072, 20, 1912, 1020}));
  c.place({-32000, -32000, -31500, -31500});  // on no monitor
  EXPECT_EQ(c.invoke("set_desktop_day_expanded", {{"expanded", false}}), "null");
  EXPECT_EQ(c.rect(), (Rect{-32000, -32000, -31580, -31300})) << "420 x 700, left where it was";
  EXPECT_EQ(c.invoke("set_desktop_day_expanded", {{"expanded", "yes"}}),
            "err invalid args `expanded` for command `set_desktop_day_expanded`: invalid type: string \"yes\", "
            "expected a boolean");
  EXPECT_EQ(c.invoke("set_desktop_day_position", {{"x", 1}}),
            "err invalid args `y` for command `set_desktop_day_position`: command set_desktop_day_position missing "
            "required key y");
  EXPECT_EQ(c.rect().left, -32000) << "a rejected call changes nothing";
  c.day->close();
  c.flush();
  // Of the commands asked here after the close, only this one answers null without a window; the
  // others return an error, and the getter says "not open" where the rest say "not found".
  EXPECT_EQ(c.invoke("set_desktop_day_expanded", {{"expanded", true}}), "null");
  EXPECT_EQ(c.invoke("get_desktop_day_position"), "err desktop-day not open");
  for (const char* name : {"activate_desktop_day_for_input", "deactivate_desktop_day"})
    EXPECT_EQ(c.invoke(name), "err desktop-day not found") << name;
  EXPECT_EQ(c.invoke("set_desktop_day_size", {{"width", 400}, {"height", 400}}), "err desktop-day not found");
  EXPECT_EQ(c.invoke("set_desktop_day_position", {{"x", 1}, {"y", 1}}), "err desktop-day not found");
}

TEST(DayCommands, ActivateBorrowsTheForegroundAndDeactivateSinks) {
  Commands c;
  auto& d = c.d();
  Hwnd editor = c.shell->open_app({});
  Hwnd h = c.day->hwnd();
  ASSERT_EQ(d.foreground(), editor);
  ASSERT_FALSE(d.set_foreground_window(h)) << "the lock holds for a plain request";
  // Read before the activation, while the editor still owns the foreground, for the check below
  // that the two threads' input is no longer joined.
  std::uint32_t editor_thread = d.window_thread_process_id(editor).first;
  framework::Call call;
  call.name = "activate_desktop_day_for_input";
  // Called directly and twice: the second call finds the widget already active and must succeed
  // again without another log line.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(activate_desktop_day_for_input(c.app(), call));
  c.flush();
  EXPECT_EQ(d.foreground(), h);
  EXPECT_FALSE(d.ex_style(h) & kWsExNoActivate);
  EXPECT_FALSE(d.input_attached(current_thread_id(), editor_thread)) << "detached again";
  EXPECT_EQ(c.lines->count("desktop-day input active -> true"), 1) << "only the change is logged";

  // While the widget is elevated, deactivating clears the input flag but leaves the window style
  // as it is.
  c.rt().day_elevated.store(true);
  EXPECT_EQ(c.invoke("deactivate_desktop_day"), "null");
  EXPECT_FALSE(c.rt().day_input_active.load());
  EXPECT_FALSE(d.ex_style(h) & kWsExNoActivate) << "a promoted widget keeps its style";
  EXPECT_EQ(c.lines->count("desktop-day input active -> false"), 1);
  c.rt().day_elevated.store(false);
  // Raised first so that the sinking can be seen. The input flag is already off here, yet the call
  // must still restore the style and the place; only the log line is skipped, so its count stays
  // at 1.
  d.set_window_pos(h, kHwndTop, 0, 0, 0, 0, kKeepPlace);
  EXPECT_EQ(c.invoke("deactivate_desktop_day"), "null");
  EXPECT_TRUE(d.ex_style(h) & kWsExNoActivate);
  auto z = d.z_order();
  EXPECT_EQ(z[z.size() - 2], h) << "at the bottom, above the desktop";
  EXPECT_EQ(c.lines->count("desktop-day input active -> false"), 1);
}

TEST(DayCommands, ToggleRows) {
  Commands c;
  // Listening starts before the first toggle, as the check expects one event for each of the three
  // presses: restored, parked, shown again.
  c.day->page_listen(kDayVisibilityEvent);
  c.d().show_window(c.day->hwnd(), kSwMinimize);
  EXPECT_EQ(c.invoke("toggle_desktop_day_view"), "null");
  EXPECT_FALSE(c.d().is_iconic(c.day->hwnd()));
  EXPECT_EQ(c.invoke("toggle_desktop_day_view"), "null");
  EXPECT_TRUE(c.rt().day_user_hidden.load()) << "a visible widget is parked";
  EXPECT_EQ(c.invoke("toggle_desktop_day_view"), "null");
  EXPECT_FALSE(c.rt().day_user_hidden.load());
  EXPECT_EQ(c.events(kDayLabel, kDayVisibilityEvent), (std::vector<std::string>{"true", "false", "true"}));
  c.day->close();
  c.flush();
  EXPECT_EQ(c.invoke("toggle_desktop_day_view"), "null");
  EXPECT_TRUE(c.app().window(kDayLabel)) << "built again";
}

TEST(FileDialogLock, PushesBothWidgetsDownAndTheLastCallWins) {
  Commands c;
  auto& d = c.d();
  auto month = c.window(kMonthLabel, {0, 0, 300, 300});
  // Both widgets start high, the month topmost and the day at the top of the normal windows, so
  // that the lock has something to undo.
  month->set_always_on_top(true);
  d.set_window_pos(c.day->hwnd(), kHwndTop, 0, 0, 0, 0, kKeepPlace);
  for (bool active : {true, true, false}) {
    EXPECT_EQ(c.invoke("set_native_file_dialog_active", {{"active", active}}), "null");
  }
  EXPECT_FALSE(c.rt().native_file_dialog_active.load()) << "two locks, one release: released";
  EXPECT_FALSE(d.ex_style(month->hwnd()) & kWsExTopmost);
  // Read after the release, so this also shows that ending the lock doesn't raise the widgets
  // again.
  auto z = d.z_order();
  auto at = [&](Hwnd h) { return std::find(z.begin(), z.end(), h) - z.begin(); };
  // The desktop takes the last place and the two widgets the two above it, in either order.
  EXPECT_GE(at(c.day->hwnd()), static_cast<long>(z.size()) - 3);
  EXPECT_GE(at(month->hwnd()), static_cast<long>(z.size()) - 3);
  // Each locking call logs its line, even when the lock is already held.
  EXPECT_EQ(c.lines->count("native file dialog -> widgets locked below applications"), 2);
  EXPECT_EQ(c.lines->count("native file dialog -> widget z-order lock released"), 1);
}

}  // namespace
}  // namespace norlet::widgets::testing
