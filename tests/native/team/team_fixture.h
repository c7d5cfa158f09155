#pragma once
// The real application, headless on a virtual clock, with helpers for the
// team feature's windows: a stand-in day widget, events the pages heard.
#include <mutex>

#include "popup_fixture.h"
#include "team/team_windows.h"

namespace norlet::test {

struct TeamFixture : PopupFixture {
  // The day widget (the program opens it at start) with an inner size of
  // `w` x `h` physical pixels; a plain window under its label when it is not open.
  std::shared_ptr<framework::Window> day_widget(int x, int y, int w, int h) {
    if (auto day = window(kDayLabel)) {
      day->set_size(w, h);
      day->set_position(x, y);
      v.flush_main();
      return day;
    }
    framework::WindowOptions o;
    o.label = kDayLabel;
    o.x = x, o.y = y, o.width = w, o.height = h;
    o.decorations = false;
    o.focused = false;
    auto built = app.build_window(o);
    EXPECT_TRUE(built);
    v.flush_main();
    return built ? *built : nullptr;
  }
  void no_day_widget() {
    if (auto day = window(kDayLabel)) day->close();
    v.flush_main();
  }
  // Collects `name` as emitted to every window from now on.
  void collect(const std::string& name) {
    app.listen(name, [this](const std::string& e, const Json& p) {
      std::lock_guard lock(mutex);
      heard.emplace_back(e, p);
    });
  }
  std::vector<Json> heard_of(const std::string& name) {
    std::lock_guard lock(mutex);
    std::vector<Json> out;
    for (auto& [e, p] : heard)
      if (e == name) out.push_back(p);
    return out;
  }
  // What the page of `label` was emitted (it listens to `names` first).
  std::vector<std::pair<std::string, Json>> page_events(const std::string& label) {
    auto page = v.backend().page(label);
    return page ? page->events() : std::vector<std::pair<std::string, Json>>{};
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> heard;
};

}  // namespace norlet::test
