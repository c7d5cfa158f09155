#pragma once
// The real application, headless on a virtual clock, with a caller page and
// helpers to read what the popup window was handed.
#include <gtest/gtest.h>

#include <string>

#include "framework/json.h"
#include "virtual_app.h"

namespace norlet::test {

struct PopupFixture : testing::Test {
  VirtualApp v;
  framework::App& app = v.app();
  std::shared_ptr<framework::ScriptedPage> caller;

  PopupFixture();
  // The answer as {ok, value}; a call that never answers fails the test.
  std::pair<bool, Json> call(const std::string& cmd, const Json& args = Json::object());
  std::pair<bool, Json> call_as(const std::string& label, const std::string& cmd, const Json& args);
  std::shared_ptr<framework::Window> window(const std::string& label) { return app.window(label); }
  // Physical outer rectangle.
  platform::Rect rect(const std::string& label);
  void one_monitor(int width, int height, double scale);
  // The data the popup page was last given: its build script or a hand-over.
  Json last_popup_data();
  std::vector<std::string> popup_evals();
  // Events emitted to every window since the fixture started.
  std::vector<std::pair<std::string, Json>> events(const std::string& name);
  // A delayed step starts its sleep a moment after the call that starts it:
  // advances `first_ms`, then in 10 ms steps up to `max_ms` in all, until `done`.
  bool advance_until(const std::function<bool()>& done, std::uint64_t first_ms, std::uint64_t max_ms);
  Json show_args(const std::string& reminder_id, const std::string& title = "T");

 private:
  std::mutex events_mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// The JSON after `marker` up to the matching close of its object.
Json json_after(const std::string& text, const std::string& marker);

}  // namespace norlet::test
