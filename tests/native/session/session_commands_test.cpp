/*
 * Tests login, logout and the account windows by invoking commands from a page, as the front end
 * does, and then looking at windows, events, the tray menu and stored credentials. Window work may
 * be posted to the application's loop after a command has answered, so tests settle the loop
 * before they look. Screen capture and widgets are replaced by fakes that count calls or fail on
 * purpose. Events are seen only through a page that listens, so listening comes before the command
 * that emits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/neighbours.h"
#include "fake_neighbours.h"
#include "shell/tray.h"
#include "reminders/popup_state.h"
#include "core/app_credentials.h"
#include "session/login_window.h"
#include "session/session_switch.h"
#include "window_kit/window_helpers.h"
#include "test_app.h"

namespace norlet {
namespace {

using namespace std::chrono_literals;


Json value(std::future<framework::Answer>& f) {
  auto a = test::await(f);
  if (!a) return "<none>";
  if (!a->ok) return Json{{"error", Json::parse(a->json)}};
  return Json::parse(a->json);
}

// Waits until the loop has run everything posted so far (twice: a posted step may post again).
void settle(framework::App& app) {
  for (int i = 0; i < 3; ++i) app.run_on_main([] {}).wait_for(5s);
}

// Fixture with a running application and one open page, "main", from which the commands are
// invoked. Members are destroyed in reverse order, so the application ends before the neighbours
// are reset.
struct Session : testing::Test {
  NeighbourReset neighbours;
  test::RunningApp run;
  std::shared_ptr<framework::ScriptedPage> page = run.open_page("main");
  framework::App& app = run.app();
  // Null while no login window exists; several tests rely on that to see that it was closed or
  // never opened.
  std::shared_ptr<framework::Window> login() { return app.window("login"); }
  void open_login() {
    auto f = page->invoke("open_login");
    EXPECT_EQ(value(f), nullptr);
    // The answer may come before the window work is done, so the loop is drained before a caller
    // looks.
    settle(app);
  }
  // The window must exist and have a rectangle; neither is checked here.
  int width(const std::string& label) { auto r = *app.window(label)->outer_rect(); return r.right - r.left; }
  int height(const std::string& label) { auto r = *app.window(label)->outer_rect(); return r.bottom - r.top; }
  // Looks for an exact match of name and payload among the events so far, so an old event counts
  // as well. The page must be open.
  bool has_event(const std::string& label, const std::string& name, const Json& payload) {
    for (auto& [n, p] : run.backend().page(label)->events()) if (n == name && p == payload) return true;
    return false;
  }
  std::vector<std::string> tray_menu() {
    std::vector<std::string> ids;
    // at(0) throws when there is no tray, so the test fails instead of reading past the end.
    auto trays = run.backend().desktop_services().trays();
    for (auto& item : trays.at(0).menu.items) ids.push_back(item.id);
    return ids;
  }
};

TEST_F(Session, CredentialsRoundTripAndWarmUpOnce) {
  std::atomic<int> starts{0}, warmups{0};
  auto capture = test::fake_slot<test::FakeScreenCapture>();
  capture->on_start_native_screenshot_service = [&](framework::App&) -> Done {
    // The start fails on purpose: saving credentials must still answer null, so this error does
    // not reach the page.
    ++starts;
    return std::unexpected(std::string("no overlay here"));
  };
  capture->on_prewarm_screen_capture = [&] { ++warmups; };

  auto f = page->invoke("get_credentials");
  EXPECT_EQ(value(f), Json::array({"", "http://127.0.0.1:8000"}));
  f = page->invoke("get_user_info_cached");
  EXPECT_EQ(value(f), "");
  EXPECT_FALSE(is_logged_in(app));

  // An empty token is stored without counting as a login, so the capture service is not started.
  f = page->invoke("save_credentials", {{"token", ""}, {"serverUrl", "http://a"}});
  EXPECT_EQ(value(f), nullptr);
  EXPECT_EQ(starts.load(), 0);
  for (const char* token : {"t1", "t2"}) {
    f = page->invoke("save_credentials", {{"token", token}, {"serverUrl", "http://b"}});
    EXPECT_EQ(value(f), nullptr);
  }
  f = page->invoke("get_credentials");
  EXPECT_EQ(value(f), Json::array({"t2", "http://b"}));
  EXPECT_TRUE(is_logged_in(app));
  EXPECT_EQ(starts.load(), 2) << "the service start is asked every time";
  // The warm-up may run after the answer, so it is given up to 500 short pauses to show. Two
  // logins were saved, yet it must happen once.
  for (int i = 0; i < 500 && warmups.load() == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(warmups.load(), 1);

  // A token of the wrong type is refused with the command and the argument named, and nothing is
  // converted.
  f = page->invoke("save_credentials", {{"token", 5}, {"serverUrl", "x"}});
  EXPECT_EQ(value(f)["error"], "invalid args `token` for command `save_credentials`: invalid type: integer `5`, expected a string");
}

TEST_F(Session, LoginWindowThemeUrlAndBackground) {
  // Dark is recognised in any letter case, but the URL keeps the spelling it was given. An empty
  // theme adds no query, and other names are escaped: "a b&c" becomes a%20b%26c.
  struct Case {
    std::string theme;
    std::string url;
    bool dark;
  } cases[] = {
      {"", "login.html", false},          {"dark", "login.html?theme=dark", true},
      {"DARK", "login.html?theme=DARK", true}, {"Dark", "login.html?theme=Dark", true},
      {"midnight", "login.html?theme=midnight", false}, {"a b&c", "login.html?theme=a%20b%26c", false},
  };
  for (const auto& c : cases) {
    auto o = session::login_window_options(c.theme);
    EXPECT_EQ(o.url, c.url);
    // Only the dark theme gets the fully transparent background; unknown names fall back to the
    // light one.
    EXPECT_EQ(o.background, (c.dark ? framework::Rgba{0, 0, 0, 0} : framework::Rgba{255, 250, 244, 255})) << c.theme;
    EXPECT_EQ(o.width, 400);
    EXPECT_EQ(o.height, 420);
    // One negated chain, so a single flag that is on fails it; the next line needs each of its
    // flags on.
    EXPECT_FALSE(o.resizable || o.maximizable || o.decorations || o.shadow || o.skip_taskbar || o.always_on_top);
    EXPECT_TRUE(o.transparent && o.minimizable && o.center && o.visible && o.focused);
    EXPECT_EQ(o.title, "登录");
  }
}

TEST_F(Session, LoginWindowOpensOnceResizesAndResets) {
  app.state<AppCredentials>()->set_theme("Dark");
  // Without a login window the resize is accepted and does nothing; it must not create one.
  auto f = page->invoke("resize_login_window", {{"height", 600}});
  EXPECT_EQ(value(f), nullptr);
  EXPECT_EQ(login(), nullptr);

  // Two requests close together build one window.
  session::show_login_window(app);
  open_login();
  ASSERT_NE(login(), nullptr);
  EXPECT_EQ(login()->url(), "login.html?theme=Dark");
  EXPECT_TRUE(login()->is_visible());
  // Both backgrounds are set again once the window exists.
  EXPECT_EQ(window_kit::window_background(app, *login()), (framework::Rgba{0, 0, 0, 0}));
  EXPECT_EQ(window_kit::webview_background(app, *login()), (framework::Rgba{0, 0, 0, 0}));
  EXPECT_EQ(app.windows().size(), 3u) << "the test's page, the day widget and one login window";

  // The height is kept between 420 and 800: 300 is raised to 420, 1000 is cut to 800, and 600
  // passes. The width stays at 400.
  for (auto [asked, got] : {std::pair{300, 420}, {1000, 800}, {600, 600}}) {
    f = page->invoke("resize_login_window", {{"height", asked}});
    EXPECT_EQ(value(f), nullptr);
    EXPECT_EQ(width("login"), 400);
    EXPECT_EQ(height("login"), got) << asked;
  }
  auto r = *login()->outer_rect();
  // For a window centred on a 1920 wide screen the two edges add up to 1920: with a width of 400
  // they are 760 and 1160.
  EXPECT_EQ(r.left + r.right, 1920) << "centred";

  app.state<AppCredentials>()->set_theme("light");
  login()->page_listen("theme-changed");
  // The window is still open at 600 from the loop, so this call has to reuse it, bring it back to
  // 420 and send it the new theme.
  open_login();
  EXPECT_EQ(height("login"), 420) << "reopening resets the size";
  EXPECT_TRUE(has_event("login", "theme-changed", "light"));
}

TEST_F(Session, LoginSuccessClosesLoginAndSwitchesTray) {
  int day_opens = 0;
  // Opening the day widget fails, which must not keep the login from closing or the tray from
  // changing.
  test::fake_slot<test::FakeWidgets>()->on_open_desktop_day = [&](framework::App&) -> Done {
    ++day_opens;
    return std::unexpected(std::string("no widget"));
  };
  open_login();
  app.window("main")->page_listen("user-logged-in");
  auto f = page->invoke("on_login_success");
  EXPECT_EQ(value(f), nullptr);
  settle(app);
  EXPECT_EQ(login(), nullptr);
  EXPECT_TRUE(has_event("main", "user-logged-in", nullptr));
  EXPECT_EQ(tray_menu(), (std::vector<std::string>{"screenshot", "quit"}));
  // Without a login window it still does the rest.
  shell::refresh_tray_menu(app, false);
  // The tray was set back to the logged-out menu just before, so the expected menu below can only
  // come from this call.
  f = page->invoke("on_login_success");
  EXPECT_EQ(value(f), nullptr);
  EXPECT_EQ(day_opens, 2);
  EXPECT_EQ(tray_menu(), (std::vector<std::string>{"screenshot", "quit"}));
}

TEST_F(Session, LogoutClosesTheUsersWindowsAndKeepsTheAddress) {
  std::atomic<int> cancels{0}, month_closed{0}, flags_cleared{0};
  test::fake_slot<test::FakeScreenCapture>()->on_cancel_native_screenshot = [&](framework::App&) { ++cancels; };
  auto widgets = test::fake_slot<test::FakeWidgets>();
  widgets->on_announce_desktop_month_closed = [&](framework::App&) { ++month_closed; };
  widgets->on_clear_day_widget_flags = [&] { ++flags_cleared; };

  // A mix of popups, cards, editors and account windows that belong to the user, against windows
  // in the next list that outlive the session.
  const char* closing[] = {"reminder-queue-popup", "edit-todo-12", "note-card-3", "settings", "chat",
                           "desktop-day", "pin-card", "reminder-card-7", "profile", "share-resp-1"};
  const char* staying[] = {"about", "feedback", "team-x", "notes"};
  for (const char* l : closing) run.open_page(l);
  for (const char* l : staying) run.open_page(l);
  app.window("about")->page_listen("desktop-day-visibility");
  app.state<AppCredentials>()->set_token("tok");
  app.state<AppCredentials>()->set_user_info("{\"user_id\":1}");
  app.state<AppCredentials>()->set_server("http://svc");
  // Filled with three entries and a position at the last one, so that the reset of both can be
  // seen.
  auto queue = app.state<ReminderPopupQueue>();
  for (int i = 0; i < 3; ++i) queue->entries.push_back({"reminder:" + std::to_string(i), Json{{"i", i}}});
  queue->current = 2;
  // Starts from the logged-in menu; otherwise finding only "quit" later would prove nothing.
  shell::refresh_tray_menu(app, true);

  auto f = page->invoke("on_logout");
  EXPECT_EQ(value(f), nullptr);
  settle(app);

  for (const char* l : closing) EXPECT_EQ(app.window(l), nullptr) << l;
  for (const char* l : staying) EXPECT_NE(app.window(l), nullptr) << l;
  ASSERT_NE(login(), nullptr);
  EXPECT_TRUE(queue->entries.empty());
  EXPECT_EQ(queue->current, 0u);
  f = page->invoke("get_credentials");
  // The token is gone but the server address stays, so the next login goes to the same server.
  EXPECT_EQ(value(f), Json::array({"", "http://svc"}));
  f = page->invoke("get_user_info_cached");
  EXPECT_EQ(value(f), "");
  EXPECT_FALSE(is_logged_in(app));
  EXPECT_TRUE(has_event("about", "desktop-day-visibility", false));
  EXPECT_EQ(tray_menu(), (std::vector<std::string>{"quit"}));
  EXPECT_EQ(cancels.load(), 1);
  EXPECT_EQ(month_closed.load(), 1);
  EXPECT_EQ(flags_cleared.load(), 1);

  // A second logout with no widgets still announces the day widget hidden.
  f = page->invoke("on_logout");
  EXPECT_EQ(value(f), nullptr);
  settle(app);
  // The month widget is announced closed on each logout, while the day widget's flags were cleared
  // only in the first, when that widget was open.
  EXPECT_EQ(month_closed.load(), 2);
  EXPECT_EQ(flags_cleared.load(), 1);
}

TEST_F(Session, DayWidgetIsToldItIsHiddenBeforeItCloses) {
  // The page handle is held here, so its scripts can still be read after the window has closed.
  auto day = run.open_page("desktop-day");
  auto f = page->invoke("on_logout");
  EXPECT_EQ(value(f), nullptr);
  settle(app);
  auto evals = day->evals();
  // The page's stored visibility is turned off before the window goes, so that it does not claim
  // to be visible later. The try keeps a page without storage from raising an error.
  EXPECT_NE(std::find(evals.begin(), evals.end(), "try{localStorage.setItem('desktop_day_visible','false');}catch(e){}"),
            evals.end());
}

TEST_F(Session, AccountWindowsGoToSettingsSections) {
  // There is no account window of its own: the command opens settings at a section, with the
  // stored theme in the URL when none is given.
  auto a = page->invoke("open_change_password");
  EXPECT_EQ(value(a), nullptr);
  ASSERT_NE(app.window("settings"), nullptr);
  EXPECT_EQ(app.window("settings")->url(), "settings.html?section=security&theme=dark");
  // An open settings window is sent to the section, with the given or the stored theme.
  app.window("settings")->page_listen("settings-section");
  app.window("settings")->page_listen("settings-theme");
  auto b = page->invoke("open_profile_window", {{"theme", "mint"}});
  EXPECT_EQ(value(b), nullptr);
  settle(app);
  EXPECT_TRUE(has_event("settings", "settings-section", "profile"));
  EXPECT_TRUE(has_event("settings", "settings-theme", "mint"));
  // A null theme counts as not given, so the stored "dark" is sent, not the "mint" from the call
  // before.
  auto c = page->invoke("open_devices_window", {{"theme", nullptr}});
  EXPECT_EQ(value(c), nullptr);
  settle(app);
  EXPECT_TRUE(has_event("settings", "settings-section", "devices"));
  EXPECT_TRUE(has_event("settings", "settings-theme", "dark"));

  run.open_page("change-password");
  // No profile window is open here, and closing it still answers null.
  auto d = page->invoke("close_profile_window");
  auto e = page->invoke("close_change_password_window");
  EXPECT_EQ(value(d), nullptr);
  EXPECT_EQ(value(e), nullptr);
  settle(app);
  EXPECT_EQ(app.window("change-password"), nullptr);
  // The page that asked must survive both close commands.
  EXPECT_NE(app.window("main"), nullptr);
}

// Desk cards are told apart from the windows that the logout scan closes. "note-card-1" and
// "note-invite-2" share a beginning but fall on different sides.
TEST(DeskCards, Labels) {
  for (const char* l : {"pin-card", "note-card-1", "anniv-card-x", "reminder-card-7"}) {
    EXPECT_TRUE(session::is_desk_card_label(l)) << l;
    EXPECT_FALSE(session::closed_by_logout_scan(l)) << l;
  }
  for (const char* l : {"reminder-queue-popup", "overdue-1", "task-a", "note-invite-2", "dispatch", "team-task-detail"}) {
    EXPECT_TRUE(session::closed_by_logout_scan(l)) << l;
  }
  // Not matched by the scan, which does not mean that they survive a logout: "settings" is closed
  // there too, by another step. "pin-cards" and "team" show that a near match is not enough.
  for (const char* l : {"login", "about", "pin-cards", "team", "settings"}) EXPECT_FALSE(session::closed_by_logout_scan(l)) << l;
}

}  // namespace
}  // namespace norlet
