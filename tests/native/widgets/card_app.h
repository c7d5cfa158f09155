#pragma once
// The widget application with a page of its own that calls commands.
#include <string>

#include "widget_app.h"

namespace norlet::widgets::testing {

struct CardApp : WidgetApp {
  CardApp() { probe = run->open_page("probe"); }
  // The answer's JSON, or "err <message>".
  std::string invoke(const std::string& name, const Json& args = Json::object()) {
    auto f = probe->invoke(name, args);
    auto a = norlet::test::await(f);
    flush();
    if (!a) return "no answer";
    return a->ok ? a->json : "err " + Json::parse(a->json).get<std::string>();
  }
  std::shared_ptr<framework::ScriptedPage> probe;
};

}  // namespace norlet::widgets::testing
