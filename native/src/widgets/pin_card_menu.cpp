/*
 * Builds the pin card's context menu, has the shell show it, and acts on the choice. The choice
 * does not return to the command that opened the menu: it arrives later at the listener registered
 * by the plugin's setup, which tells the entries apart by id.
 */
#include "widgets/pin_card_menu.h"

#include "widgets/pin_card_window.h"

namespace norlet::widgets {

framework::Menu pin_card_menu(framework::App& app) {
  bool expanded = false;
  if (auto card = app.window(kPinCardLabel)) {
    // The test is strict: a height of exactly 100 still offers 展开, as does a card that is closed
    // or has no readable rectangle.
    if (auto r = card->outer_rect()) expanded = r->height() > kPinCardExpandedOver;
  }
  framework::Menu menu;
  menu.items.push_back({kPinCardToggleId, expanded ? "收起" : "展开"});
  menu.items.push_back({kPinCardResetId, "回到屏幕中央"});
  menu.items.push_back({"", ""});  // a separator line
  menu.items.push_back({kPinCardCloseId, "关闭"});
  return menu;
}

CommandResult show_pin_card_context_menu(framework::App& app, const framework::Call&) {
  auto menu = pin_card_menu(app);
  auto card = app.window(kPinCardLabel);
  if (!card) return fail("pin-card window not open");
  // The shell pops it on the main thread and hands the choice to the menu listeners.
  if (auto shown = app.backend().desktop_services().popup_menu(menu, card->hwnd()); !shown) return fail(shown.error());
  return ok();
}

void handle_pin_card_menu_event(framework::App& app, const std::string& id) {
  if (id == kPinCardToggleId) {
    // Only announces the choice; the card's size is not changed here.
    app.emit(kPinCardToggleId, nullptr);
  } else if (id == kPinCardResetId) {
    auto card = app.window(kPinCardLabel);
    if (!card) return;
    // Without any monitor to place it on, the card stays where it is.
    if (auto home = pin_card_home(app)) card->set_position(home->x, home->y);
  } else if (id == kPinCardCloseId) {
    if (auto card = app.window(kPinCardLabel)) card->close();
  }
}

framework::Plugin pin_card_menu_plugin() {
  framework::Plugin p;
  p.name = "pin-card-menu";
  p.setup = [](framework::App& app) -> std::expected<void, std::string> {
    // The listener keeps a reference to the application, which must outlive it.
    app.backend().desktop_services().on_menu_event([&app](const std::string& id) { handle_pin_card_menu_event(app, id); });
    return {};
  };
  return p;
}

}  // namespace norlet::widgets
