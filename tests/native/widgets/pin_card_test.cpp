// The pin card window: where it opens, that a second open leaves it in
// place, its commands without a card, the sizes it refuses, and the native
// menu with its handler.
#include <gtest/gtest.h>

#include "card_app.h"
#include "core/app_credentials.h"
#include "fake_neighbours.h"
#include "framework/headless/headless_backend.h"
#include "widgets/day_lifecycle.h"
#include "widgets/pin_card_menu.h"
#include "widgets/pin_card_window.h"
#include "widgets/window_styles.h"

namespace norlet::widgets::testing {
namespace {

// card() and day() look the window up by its label at each call, so a window that was closed or
// replaced in between is not kept by mistake. card() is empty while no card is open.
struct Pin : CardApp {
  std::shared_ptr<framework::Window> card() { return app().window(kPinCardLabel); }
  // The day widget the application opened at start, or a new one.
  std::shared_ptr<framework::Window> day() {
    // Opened only if missing, and flushed before the lookup so that a window just requested is
    // there to be found.
    if (!app().window(kDayLabel)) open_desktop_day(app());
    flush();
    return app().window(kDayLabel);
  }
  framework::HeadlessDesktopServices& desktop_services() { return run->backend().desktop_services(); }
};

// The left edge centres a card of 380 pixels times the scale, and the top is 16 pixels times the
// scale. At 1.5 on 2560 that is (2560 - 570) / 2 = 995 and 24.
TEST(PinCard, HomeIsCentredAtTheTopOfTheMonitor) {
  struct Row {
    const char* name;
    platform::Monitor m;
    PinCardPoint want;
  };
  // The monitor's own origin is added, so on the left monitor the top is 100 + 20 = 120. A monitor
  // narrower than the card gives (300 - 380) / 2 = -40: the card stays centred and sticks out on
  // both sides.
  const Row rows[] = {
      {"1.5 on 2560 x 1440", {{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1.5, true}, {995, 24}},
      {"1 on 1920", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true}, {770, 16}},
      {"a second monitor on the left", {{-1280, 100, 0, 1124}, {-1280, 100, 0, 1124}, 1.25, false}, {-878, 120}},
      {"narrower than the card", {{0, 0, 300, 200}, {0, 0, 300, 200}, 1.0, true}, {-40, 16}},
  };
  for (const auto& r : rows) EXPECT_EQ(pin_card_home_on(r.m), r.want) << r.name;
}

TEST(PinCard, OpensOnTheDayWidgetsMonitorElsePrimaryElseWhereItWas) {
  const platform::Monitor left{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1.5, true};
  const platform::Monitor right{{2560, 0, 4480, 1080}, {2560, 0, 4480, 1040}, 1.0, false};
  {
    Pin p;
    p.d().set_monitors({left, right});
    // The application may have opened a day at start. It has to go, or its monitor would decide
    // instead of the primary one.
    if (auto day = p.app().window(kDayLabel)) day->close();
    p.flush();
    ASSERT_FALSE(p.app().window(kDayLabel));
    ASSERT_EQ(p.invoke("open_pin_card"), "null");
    auto r = *p.card()->outer_rect();
    EXPECT_EQ(std::pair(r.left, r.top), std::pair(995, 24)) << "no day widget: the primary";
  }
  {
    Pin p;
    p.d().set_monitors({left, right});
    auto day = p.day();
    ASSERT_TRUE(day);
    // 3000 lies between 2560 and 4480, so the day is now on the right monitor. That one has scale
    // 1, so its home differs from the left one's in both coordinates.
    day->set_position(3000, 100);
    p.flush();
    ASSERT_EQ(p.invoke("open_pin_card"), "null");
    auto r = *p.card()->outer_rect();
    EXPECT_EQ(std::pair(r.left, r.top), std::pair(2560 + 770, 16)) << "the day widget's monitor";
  }
}

TEST(PinCard, FirstOpenStylesAndShowsASecondOnlyRethemes) {
  Pin p;
  p.app().state<AppCredentials>()->set_theme("light");
  ASSERT_EQ(p.invoke("open_pin_card"), "null");
  auto card = p.card();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->url(), "pin-card.html?theme=light");
  EXPECT_TRUE(card->is_visible());
  auto h = card->hwnd();
  EXPECT_TRUE(p.d().ex_style(h) & platform::kWsExNoActivate);
  EXPECT_EQ(p.d().get_prop(h, kDeskWidgetProp).value_or(0), 1);
  // The options ask for an invisible window although the card is visible by now. It is created
  // hidden and shown in a separate step, which leaves room to set its styles before it appears.
  const auto& o = card->options();
  EXPECT_TRUE(o.always_on_top && o.skip_taskbar && o.transparent);
  EXPECT_FALSE(o.focused || o.resizable || o.minimizable || o.maximizable || o.decorations || o.visible);

  // Moved and hidden, so the second open has a position to leave alone and a visibility to bring
  // back.
  card->set_position(10, 500);
  card->hide();
  // A theme with both kinds of quotes and a closing tag. Pasted into the script unescaped, the
  // double quote would end the string early.
  p.app().state<AppCredentials>()->set_theme("dark\"'</script>");
  ASSERT_EQ(p.invoke("open_pin_card"), "null");
  // The same window object, so the second open did not build a new card.
  EXPECT_EQ(p.card(), card);
  EXPECT_TRUE(card->is_visible());
  auto r = *card->outer_rect();
  EXPECT_EQ(std::pair(r.left, r.top), std::pair(10, 500)) << "not moved back home";
  auto evals = p.page(kPinCardLabel)->evals();
  ASSERT_FALSE(evals.empty());
  EXPECT_EQ(evals.back(), pin_card_retheme_script("dark\"'</script>"));
  EXPECT_NE(evals.back().find(R"(var th="dark\"'</script>";)"), std::string::npos) << "the theme as a JSON string";
  EXPECT_EQ(Json::parse("\"\"").get<std::string>(), "");
  EXPECT_EQ(pin_card_options("").url, "pin-card.html?theme=") << "the query stays for an empty theme";
}

// Commands that need the card answer with an error, and the menu has a wording of its own. Closing
// is the exception: with nothing to close it succeeds, so a caller need not ask first.
TEST(PinCard, CommandsWithoutACard) {
  Pin p;
  EXPECT_EQ(p.invoke("get_pin_card_position"), "err pin-card not open");
  EXPECT_EQ(p.invoke("set_pin_card_position", {{"x", 1}, {"y", 2}}), "err pin-card not open");
  EXPECT_EQ(p.invoke("set_pin_card_size", {{"width", 380}, {"height", 42}}), "err pin-card not open");
  EXPECT_EQ(p.invoke("show_pin_card_context_menu"), "err pin-card window not open");
  EXPECT_EQ(p.invoke("close_pin_card"), "null");
  // The refused menu command must not have shown a popup before it failed.
  EXPECT_TRUE(p.desktop_services().popups().empty());
}

TEST(PinCard, PositionAndSizeAsGivenButNoSizeBelowOnePixel) {
  Pin p;
  ASSERT_EQ(p.invoke("open_pin_card"), "null");
  // Far outside the monitor and still accepted, because the position is passed on without a check.
  EXPECT_EQ(p.invoke("set_pin_card_position", {{"x", -7000}, {"y", 12}}), "null");
  EXPECT_EQ(p.invoke("get_pin_card_position"), "[-7000,12]");
  EXPECT_EQ(p.invoke("set_pin_card_size", {{"width", 5000}, {"height", 3}}), "null");
  auto r = *p.card()->outer_rect();
  EXPECT_EQ(std::pair(r.width(), r.height()), std::pair(5000, 3)) << "no clamping";
  // 0.2 is above zero but less than a pixel, so a check for a positive number alone would let it
  // through.
  for (Json bad : {Json(0), Json(-40), Json(0.2)}) {
    auto answer = p.invoke("set_pin_card_size", {{"width", 380}, {"height", bad}});
    // A prefix test: the message may go on with details after these words.
    EXPECT_EQ(answer.rfind("err invalid pin-card size", 0), 0u) << bad.dump() << " " << answer;
  }
  EXPECT_EQ(p.card()->outer_rect()->height(), 3) << "a refused size changes nothing";
}

// The first menu item offers to expand a low card and to collapse a tall one. The heights 42 and
// 240 must fall on the same sides of the limit whatever the scale, so the limit has to grow with
// it.
TEST(PinCard, ToggleTextFollowsTheOuterHeightAtEveryScale) {
  for (double scale : {1.0, 1.25, 1.5, 2.0}) {
    Pin p;
    // The monitor grows with the scale, so it keeps the same logical size: at 1.25 it is 2400 x
    // 1350 physical pixels.
    auto px = [scale](int v) { return static_cast<int>(v * scale); };
    p.d().set_monitors({{{0, 0, px(1920), px(1080)}, {0, 0, px(1920), px(1040)}, scale, true}});
    // With no card there is no height to read, and the text falls back to that of the collapsed
    // state.
    EXPECT_EQ(pin_card_menu(p.app()).items[0].text, "展开") << "no card";
    ASSERT_EQ(p.invoke("open_pin_card"), "null");
    for (auto [height, text] : {std::pair{42, "展开"}, std::pair{240, "收起"}}) {
      ASSERT_EQ(p.invoke("set_pin_card_size", {{"width", 380}, {"height", height}}), "null");
      ASSERT_EQ(p.invoke("show_pin_card_context_menu"), "null");
      // The popups pile up over the loop, so the newest one is the menu just asked for.
      auto menu = p.desktop_services().popups().back();
      ASSERT_EQ(menu.items.size(), 4u);
      EXPECT_EQ(menu.items[0].id, kPinCardToggleId);
      EXPECT_EQ(menu.items[0].text, text) << scale << " " << height;
      EXPECT_EQ(menu.items[1].text, "回到屏幕中央");
      EXPECT_TRUE(menu.items[2].id.empty() && menu.items[2].text.empty()) << "a separator";
      EXPECT_EQ(menu.items[3].id, kPinCardCloseId);
      EXPECT_EQ(menu.items[3].text, "关闭");
    }
  }
}

TEST(PinCard, MenuHandlerActsOnItsThreeIdsOnly) {
  Pin p;
  ASSERT_EQ(p.invoke("open_pin_card"), "null");
  auto card = p.card();
  // The toggle is passed to the page as an event, and events() can report it only if the page
  // listens. Resetting and closing are done natively.
  card->page_listen(kPinCardToggleId);
  card->set_position(5, 600);
  auto choose = [&](const std::string& id) {
    // Menu choices are delivered on the main thread, where the handler works on the windows.
    p.on_main([&] { p.desktop_services().menu_chosen(id); });
  };
  // The handler also receives ids that belong to other menus. The second one begins like the
  // toggle's id, so comparing only the beginning would wrongly accept it.
  choose("tray_quit_never_mind");
  choose("pin_card_toggle_extra");
  EXPECT_EQ(card->outer_rect()->top, 600);
  EXPECT_TRUE(p.events(kPinCardLabel, kPinCardToggleId).empty());
  choose(kPinCardToggleId);
  EXPECT_EQ(p.events(kPinCardLabel, kPinCardToggleId), std::vector<std::string>{"null"});
  choose(kPinCardResetId);
  auto r = *card->outer_rect();
  // The monitor has scale 1 and is 1920 wide, so the home is (1920 - 380) / 2 = 770 and 16.
  EXPECT_EQ(std::pair(r.left, r.top), std::pair(770, 16)) << "back home";
  choose(kPinCardCloseId);
  p.flush();
  EXPECT_FALSE(p.card());
  // A choice can still arrive after the card has closed. It must neither fail nor open a new card.
  choose(kPinCardCloseId);
  choose(kPinCardResetId);
  EXPECT_FALSE(p.card()) << "nothing to do without a card";
}

TEST(PinCard, ShowTheDayWidgetAnswersTheSlotsMessage) {
  Pin p;
  // The fake takes the place of the code that opens the day, so the command's answer depends only
  // on what the slot returns: its error text, or null on success.
  auto w = test::fake_slot<test::FakeWidgets>();
  w->on_open_desktop_day = [](framework::App&) -> Done { return std::unexpected("day says no"); };
  EXPECT_EQ(p.invoke("show_desktop_day_from_pin"), "err day says no");
  w->on_open_desktop_day = [](framework::App&) -> Done { return {}; };
  EXPECT_EQ(p.invoke("show_desktop_day_from_pin"), "null");
}

}  // namespace
}  // namespace norlet::widgets::testing
