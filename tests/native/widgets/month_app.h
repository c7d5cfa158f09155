/*
 * Runs the real application and invokes the month widget's commands from a probe page, as one of
 * its own pages would. The listeners append each heard event as name=payload under a mutex, in
 * arrival order. A command's answer is followed by a flush, and take_events flushes again before
 * it empties the list, so each take holds just what was heard since the previous one.
 */
#pragma once
// The real application with the month widget's commands asked from a probe
// page, and the month events every window hears, in order.
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "widget_app.h"
#include "widgets/day_lifecycle.h"
#include "widgets/month_lifecycle.h"

namespace norlet::widgets::testing {

struct MonthApp : WidgetApp {
  MonthApp() {
    probe = run->open_page("probe");
    for (const char* name : {kMonthVisibilityEvent, kMonthEmbeddedEvent, "desktop-month-context-menu-outside-click"}) {
      app().listen(name, [this](const std::string& event, const Json& payload) {
        std::lock_guard lock(mutex);
        heard.push_back(event + "=" + payload.dump());
      });
    }
    flush();
  }
  // The answer's JSON, or "err <message>".
  std::string invoke(const std::string& name, const Json& args = Json::object()) {
    auto f = probe->invoke(name, args);
    auto a = norlet::test::await(f);
    flush();
    if (!a) return "no answer";
    // A success keeps its JSON text, so an empty result reads "null" and a boolean "true"; an
    // error is a JSON string, parsed here to drop its quotes and escapes.
    return a->ok ? a->json : "err " + Json::parse(a->json).get<std::string>();
  }
  std::vector<std::string> take_events() {
    flush();
    std::lock_guard lock(mutex);
    return std::exchange(heard, {});
  }
  std::shared_ptr<framework::Window> month() { return app().window(kMonthLabel); }
  std::shared_ptr<framework::Window> day() { return app().window(kDayLabel); }
  void open_day() {
    if (!day()) on_main([&] { (void)open_desktop_day(app()); });
  }
  void open_month() {
    on_main([&] { (void)open_desktop_month(app()); });
  }
  bool has(Hwnd h, std::uint32_t ex_bit) { return d().ex_style(h) & ex_bit; }
  int err_count(const std::string& part) {
    std::lock_guard lock(lines->mutex);
    int n = 0;
    for (auto& l : lines->err) n += l.find(part) != std::string::npos;
    return n;
  }

  std::shared_ptr<framework::ScriptedPage> probe;
  std::mutex mutex;
  std::vector<std::string> heard;
};

}  // namespace norlet::widgets::testing
