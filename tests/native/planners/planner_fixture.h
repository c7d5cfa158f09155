#pragma once
// The real application on a virtual clock, one 1920 x 1080 monitor, the
// probe page out of the way, and helpers to read the desk windows.
#include <algorithm>

#include "framework/json.h"
#include "popup_fixture.h"

namespace norlet::test {

struct PlannerFixture : PopupFixture {
  PlannerFixture() {
    one_monitor(1920, 1080, 1);
    if (auto probe = window("probe")) probe->hide();
  }
  platform::Hwnd hwnd(const std::string& label) {
    auto w = window(label);
    return w ? w->hwnd() : 0;
  }
  bool topmost(const std::string& label) {
    return app.desktop().ex_style(hwnd(label)) & platform::kWsExTopmost;
  }
  // Whether the window lies below `other` in the z-order.
  bool below(const std::string& label, platform::Hwnd other) {
    auto z = app.desktop().z_order();
    auto a = std::find(z.begin(), z.end(), hwnd(label)), b = std::find(z.begin(), z.end(), other);
    return a != z.end() && b != z.end() && a > b;
  }
  // A plain window of another program.
  platform::Hwnd foreign_window(platform::Rect r) {
    platform::CreateParams p;
    p.class_name = "Notepad";
    p.style = platform::kWsVisible | platform::kWsCaption;
    p.rect = r;
    return app.desktop().create_window(p);
  }
  Json open_card(const std::string& id, int x, int y, const Json& data = Json{{"title", "t"}},
                 const Json& extra = Json::object()) {
    Json args{{"id", id}, {"data", data.is_string() ? data.get<std::string>() : data.dump()}, {"x", x}, {"y", y}};
    args.update(extra);
    return call("open_anniv_card", args).second;
  }
};

}  // namespace norlet::test
