// The queue's own rules: order, duplicates, removal and paging.
#include <gtest/gtest.h>

#include "reminders/reminder_queue.h"

namespace norlet {
namespace {

// Entries newest first, as "key" letters; the shown one in brackets.
std::string describe(const ReminderPopupQueue& q) {
  std::string out;
  for (std::size_t i = 0; i < q.entries.size(); ++i) {
    const auto& k = q.entries[i].key;
    out += i == q.current ? "[" + k + "]" : k;
  }
  return out.empty() ? "-" : out;
}

// Builds a queue by enqueuing the keys one by one. Each accepted item goes to the front and
// becomes the shown one, so `current` is set after the loop. {"A", "B", "C"} with 1 reads C[B]A.
std::unique_ptr<ReminderPopupQueue> queued(std::initializer_list<const char*> oldest_first, std::size_t current) {
  auto q = std::make_unique<ReminderPopupQueue>();
  for (const char* k : oldest_first) reminder_queue_enqueue(*q, {k, Json::object()});
  q->current = current;
  return q;
}

TEST(QueueRules, EnqueueShowsTheNewestAndRefusesAQueuedKey) {
  auto qp = queued({"A", "B", "C"}, 0);
  auto& q = *qp;
  EXPECT_EQ(describe(q), "[C]BA");
  auto item = reminder_queue_current(q);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->entry.key, "C");
  // Position counts from 1 for display, while `current` is an index from 0.
  EXPECT_EQ(item->position, 1u);
  EXPECT_EQ(item->total, 3u);
  EXPECT_EQ(item->entry.width, 420);
  EXPECT_EQ(item->entry.height, 200);

  // B is shown while C and A are offered again, so a refusal that still moved to the repeated key
  // would be seen.
  for (const char* again : {"C", "A"}) {
    q.current = 1;
    EXPECT_FALSE(reminder_queue_enqueue(q, {again, Json{{"new", true}}})) << again;
    EXPECT_EQ(describe(q), "C[B]A") << again;
  }
  // A new key is shown at once, even though the user had paged to B.
  EXPECT_TRUE(reminder_queue_enqueue(q, {"D", Json::object()}));
  EXPECT_EQ(describe(q), "[D]CBA");
}

TEST(QueueRules, RemovalKeepsOrMovesTheShownItem) {
  struct Case {
    const char* name;
    std::size_t current;  // of C B A
    const char* key;
    const char* after;
    bool removed, was_shown;
  } cases[] = {
      {"shown at 2 of 3: the older one moves up", 1, "B", "C[A]", true, true},
      {"shown at 3 of 3: back to the newest", 2, "A", "[C]B", true, true},
      {"a newer one goes: same item, one place up", 2, "C", "B[A]", true, false},
      {"an older one goes: position stays", 0, "A", "[C]B", true, false},
      {"not queued: nothing", 1, "Z", "C[B]A", false, false},
  };
  for (const auto& c : cases) {
    auto qp = queued({"A", "B", "C"}, c.current);
    auto& q = *qp;
    auto r = reminder_queue_take(q, c.key);
    EXPECT_EQ(describe(q), c.after) << c.name;
    EXPECT_EQ(r.removed, c.removed) << c.name;
    EXPECT_EQ(r.was_shown, c.was_shown) << c.name;
  }
  // Taking the last item leaves the index at 0 with nothing to show, so `current` alone does not
  // prove that an item exists.
  auto onep = queued({"A"}, 0);
  auto& one = *onep;
  auto r = reminder_queue_take(one, "A");
  EXPECT_TRUE(r.removed && r.was_shown);
  EXPECT_EQ(one.current, 0u);
  EXPECT_FALSE(reminder_queue_current(one));
}

TEST(QueueRules, NavigationWrapsBothWays) {
  // Just the sign of the direction counts: from 1, -5 goes one step to 0, whereas a sum modulo 3
  // would give 2. The smallest int32 is included because it cannot be negated without overflow.
  const std::tuple<std::size_t, std::int32_t, std::size_t> cases[] = {
      {0, -1, 2}, {2, 1, 0}, {1, 0, 1}, {1, -5, 0}, {1, 7, 2}, {0, std::numeric_limits<std::int32_t>::min(), 2},
  };
  for (auto [from, d, to] : cases) {
    auto qp = queued({"A", "B", "C"}, from);
    auto& q = *qp;
    reminder_queue_navigate(q, d);
    EXPECT_EQ(q.current, to) << from << " by " << d;
  }
  // With no entries there is no last index to wrap to, so both directions must leave 0.
  ReminderPopupQueue empty;
  reminder_queue_navigate(empty, 1);
  reminder_queue_navigate(empty, -1);
  EXPECT_EQ(empty.current, 0u);
}

}  // namespace
}  // namespace norlet
