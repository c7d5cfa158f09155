/*
 * Drives the popup commands from a probe page and reads back what they did to windows, page
 * scripts and events. A command goes through call() to call_as(), which waits for the answer and
 * drains the main thread, so the helpers can look at windows and scripts right after it. Events
 * are gathered by listeners set up in the constructor and shared with the tests under one mutex.
 * json_after() turns script text back into JSON for the checks.
 */
#include "popup_fixture.h"

#include "reminders/reminder_window.h"

namespace norlet::test {

PopupFixture::PopupFixture() {
  caller = v.running().open_page("probe");
  v.flush_main();
  for (const char* name : {"overdue_popup_closed", "notify-center-outside-click"}) {
    app.listen(name, [this](const std::string& event, const Json& payload) {
      std::lock_guard lock(events_mutex_);
      events_.emplace_back(event, payload);
    });
  }
}

std::pair<bool, Json> PopupFixture::call_as(const std::string& label, const std::string& cmd, const Json& args) {
  auto page = v.backend().page(label);
  if (!page) {
    ADD_FAILURE() << "no page " << label;
    return {false, nullptr};
  }
  auto f = page->invoke(cmd, args);
  auto answer = await(f);
  if (!answer) {
    ADD_FAILURE() << cmd << " did not answer";
    return {false, nullptr};
  }
  // A window the call built reports its load on the main thread, and the
  // scripts that load evaluates are posted again: two rounds see them run.
  v.flush_main();
  v.flush_main();
  return {answer->ok, Json::parse(answer->json)};
}

std::pair<bool, Json> PopupFixture::call(const std::string& cmd, const Json& args) {
  return call_as("probe", cmd, args);
}

platform::Rect PopupFixture::rect(const std::string& label) {
  auto w = window(label);
  // A missing window gives a default rectangle, so the caller's comparison decides and no null is
  // dereferenced.
  if (!w) return {};
  return w->outer_rect().value_or(platform::Rect{});
}

void PopupFixture::one_monitor(int width, int height, double scale) {
  app.desktop().set_monitors({{{0, 0, width, height}, {0, 0, width, height - 40}, scale, true}});
}

std::vector<std::string> PopupFixture::popup_evals() {
  auto page = v.backend().page(reminders::kQueuePopupLabel);
  return page ? page->evals() : std::vector<std::string>{};
}

Json PopupFixture::last_popup_data() {
  auto evals = popup_evals();
  // Newest first, as a later script overrides the data of an earlier one. If none was evaluated,
  // the init script holds the data the page opened with.
  for (auto it = evals.rbegin(); it != evals.rend(); ++it) {
    if (it->find("window.__REMINDER_DATA__=") != std::string::npos) return json_after(*it, "window.__REMINDER_DATA__=");
  }
  auto w = window(reminders::kQueuePopupLabel);
  if (!w) return nullptr;
  auto scripts = w->init_scripts();
  return scripts.size() < 2 ? Json(nullptr) : json_after(scripts[1], "window.__REMINDER_DATA__ = ");
}

std::vector<std::pair<std::string, Json>> PopupFixture::events(const std::string& name) {
  std::lock_guard lock(events_mutex_);
  std::vector<std::pair<std::string, Json>> out;
  for (const auto& e : events_)
    if (e.first == name) out.push_back(e);
  return out;
}

bool PopupFixture::advance_until(const std::function<bool()>& done, std::uint64_t first_ms, std::uint64_t max_ms) {
  v.advance(first_ms);
  // With 50 and 100 the clock moves 50 ms, then at most five steps of 10, testing done before
  // each.
  for (std::uint64_t t = first_ms; !done() && t < max_ms; t += 10) v.advance(10);
  return eventually(done);
}

Json PopupFixture::show_args(const std::string& reminder_id, const std::string& title) {
  return {{"title", title}, {"time", "2026-01-01 09:00"}, {"todoId", "t-" + reminder_id}, {"reminderId", reminder_id}};
}

Json json_after(const std::string& text, const std::string& marker) {
  auto at = text.find(marker);
  if (at == std::string::npos) return nullptr;
  std::string rest = text.substr(at + marker.size());
  // The value ends where a parse of a growing prefix first succeeds at a ';'.
  for (auto semi = rest.find(';'); semi != std::string::npos; semi = rest.find(';', semi + 1)) {
    // For {"a":"x;y"}; the first semicolon lies inside the string, so that prefix fails to parse,
    // and the second one yields the whole value. The false argument makes a failed parse return a
    // discarded value instead of throwing.
    Json v = Json::parse(rest.substr(0, semi), nullptr, false);
    if (!v.is_discarded()) return v;
  }
  return nullptr;
}

}  // namespace norlet::test
