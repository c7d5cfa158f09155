// The queue under load: seeded shows, closes, advances and paging from more
// concurrent callers than the runtime has workers, against a reference of
// what each item's own calls leave behind.
#include "popup_fixture.h"

#include <random>
#include <set>
#include <thread>

#include "reminders/popup_state.h"
#include "reminders/reminder_window.h"

namespace norlet {
namespace {
using reminders::kQueuePopupLabel;

constexpr int kCallers = 3 * 8 + 5;  // above any worker count the runtime picks here
constexpr int kPushes = 1000;
constexpr int kStaleHeight = 379;   // only stale reveals ask for it
constexpr int kLiveHeight = 250;

TEST(QueueLoad, NothingDoubledLostOrShownAfterItWasTakenAway) {
  test::VirtualApp v;
  auto& app = v.app();
  auto caller = v.running().open_page("probe");
  auto& queue = *app.state<ReminderPopupQueue>();

  // The first show builds the window; every later item must go through it.
  auto build = caller->invoke("show_reminder_popup", {{"title", "t"}, {"time", ""}, {"todoId", ""}, {"reminderId", "seed"}});
  ASSERT_TRUE(test::await(build));
  auto popup = app.window(kQueuePopupLabel);
  ASSERT_TRUE(popup);
  const platform::Hwnd hwnd = popup->hwnd();

  std::atomic<bool> done{false};
  std::atomic<int> bad_invariant{0}, stale_sizes{0};
  std::thread sampler([&] {
    while (!done) {
      {
        std::lock_guard lock(queue.mutex);
        std::set<std::string> seen;
        for (const auto& e : queue.entries)
          if (!seen.insert(e.key).second) ++bad_invariant;
        if (!queue.entries.empty() && queue.current >= queue.entries.size()) ++bad_invariant;
      }
      if (auto r = app.desktop().window_rect(hwnd); r && r->height() == kStaleHeight) ++stale_sizes;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  // Each caller owns its keys, so the order of one key's calls is known.
  struct Taken {
    std::string id;
    std::size_t from;  // page scripts recorded before the removal answered
    std::size_t until = SIZE_MAX;  // before its next show, if any
  };
  std::mutex taken_mutex;
  std::vector<Taken> taken;
  std::vector<std::set<std::string>> expected(kCallers);
  auto page_evals = [&] {
    v.flush_main();
    return v.backend().page(kQueuePopupLabel)->evals().size();
  };

  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      std::mt19937 rng(20261216u + c);
      std::vector<std::string> mine;
      std::map<std::string, std::size_t> open_taken;  // id -> index in `taken`
      auto answer = [&](const std::string& cmd, const Json& args) {
        auto f = caller->invoke(cmd, args);
        return test::await(f, std::chrono::seconds(20));
      };
      for (int i = c; i < kPushes; i += kCallers) {
        int op = static_cast<int>(rng() % 10);
        if (op < 5 || mine.empty()) {
          // A new item, or one taken away earlier shown anew.
          std::string id = (op == 0 && !mine.empty()) ? mine[rng() % mine.size()] : "c" + std::to_string(c) + "-" + std::to_string(i);
          if (auto it = open_taken.find(id); it != open_taken.end()) {
            std::lock_guard lock(taken_mutex);
            taken[it->second].until = page_evals();
            open_taken.erase(it);
          }
          if (std::find(mine.begin(), mine.end(), id) == mine.end()) mine.push_back(id);
          if (!answer("show_reminder_popup", {{"title", id}, {"time", ""}, {"todoId", ""}, {"reminderId", id}})) return;
          expected[c].insert(id);
          (void)answer("reveal_reminder_popup", {{"reminderId", id}, {"height", kLiveHeight}});
        } else if (op < 8) {
          std::string id = mine[rng() % mine.size()];
          bool by_close = op == 6;
          auto a = by_close ? answer("close_reminder_popup", {{"reminderId", id}})
                            : answer("advance_reminder_popup_queue", {{"queueKey", "reminder:" + id}});
          if (!a) return;
          if (expected[c].erase(id) && !open_taken.count(id)) {
            std::lock_guard lock(taken_mutex);
            taken.push_back({id, page_evals()});
            open_taken[id] = taken.size() - 1;
          }
          (void)answer("reveal_reminder_popup", {{"reminderId", id}, {"height", kStaleHeight}});
        } else {
          int d = static_cast<int>(rng() % 3) - 1;
          if (!answer("navigate_reminder_popup_queue", {{"direction", d}})) return;
        }
      }
    });
  }
  for (auto& t : callers) t.join();
  done = true;
  sampler.join();
  v.flush_main();

  EXPECT_EQ(bad_invariant.load(), 0);
  EXPECT_EQ(stale_sizes.load(), 0);
  EXPECT_EQ(app.window(kQueuePopupLabel), popup);

  std::multiset<std::string> want = {"reminder:seed"};
  for (const auto& set : expected)
    for (const auto& id : set) want.insert("reminder:" + id);
  std::multiset<std::string> have;
  {
    std::lock_guard lock(queue.mutex);
    for (const auto& e : queue.entries) have.insert(e.key);
  }
  EXPECT_EQ(have, want);

  // A taken item's data reaches the page again only after it was shown anew.
  auto evals = v.backend().page(kQueuePopupLabel)->evals();
  int leaks = 0;
  for (const auto& t : taken) {
    for (std::size_t i = t.from; i < std::min(t.until, evals.size()); ++i) {
      Json data = test::json_after(evals[i], "window.__REMINDER_DATA__=");
      if (data.is_object() && data["reminderId"] == t.id) ++leaks;
    }
  }
  EXPECT_EQ(leaks, 0);
  EXPECT_GT(taken.size(), 100u);
}

}  // namespace
}  // namespace norlet
