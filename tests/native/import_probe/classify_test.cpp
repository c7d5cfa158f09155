#include <gtest/gtest.h>

#include <sstream>

#include "import_probe/classify.h"
#include "import_probe/source_app.h"

namespace norlet::import_probe {
namespace {

// Wraps the fields as a record whose first member is left empty, since these tests look at the
// fields alone.
ImportSourceRecord rec(RecordFields fields) { return {std::nullopt, std::move(fields)}; }

// Flattens a result to "entity {json}", so one string comparison covers the entity, the payload
// keys and their values, and an unexpected extra key fails the case too.
std::string classified(RecordFields fields) {
  auto c = classify_import_record(rec(std::move(fields)));
  Json payload = Json::object();
  for (const auto& [k, v] : c.payload) payload[k] = v;
  return c.target_entity + " " + payload.dump();
}

// Keys are matched without regard to case and in Chinese too. The fields can outweigh the stated
// kind: the record with kind "task" but a start and an end becomes a schedule.
TEST(Classify, EntitiesAndPayloads) {
  // Unusable values fall back instead of failing the record: hour 25 gives midnight, "Weekly"
  // becomes daily, and a target count of 0, " 2" or one too large to hold becomes 1, while "+3" is
  // read as 3. A time range keeps its start, so "09:00-10:30" gives 09:00:00. A long date text is
  // cut to ten characters, not bytes, which matters for the Chinese one. Reminders "07:30:00" and
  // "7" are left out, but "8:05" is kept as written.
  const std::pair<RecordFields, std::string> cases[] = {
      {{{"Title", "Buy milk"}, {"Status", "Completed"}, {"Due", "2024-05-01"}},
       R"(todo {"start_time":"2024-05-01T00:00:00","status":"completed","title":"Buy milk"})"},
      {{{"type", "Birthday"}, {"name", "Mum"}, {"date", "1960-03-02"}},
       R"(anniversary {"recurrence":"yearly","target_date":"1960-03-02","title":"Mum"})"},
      {{{"DTSTART", "20240501T090000Z"}, {"DTEND", "20240501T093000Z"}, {"SUMMARY", "Standup"}},
       R"(schedule {"end_time":"2024-05-01T09:30:00Z","start_time":"2024-05-01T09:00:00Z","title":"Standup"})"},
      {{{"待办内容", "写周报"}, {"计划日期", "2024-05-01"}, {"计划时间", "9:30"}},
       R"(todo {"start_time":"2024-05-01T09:30:00","title":"写周报"})"},
      {{{"待办内容", "写周报"}, {"计划日期", "2024-05-01"}, {"计划时间", "25:00"}},
       R"(todo {"start_time":"2024-05-01T00:00:00","title":"写周报"})"},
      {{{"title", "a"}, {"date", "2024/5/1"}, {"time", " 09:00-10:30 "}},
       R"(todo {"start_time":"2024/5/1T09:00:00","title":"a"})"},
      {{{"title", "a"}, {"date", "20240501"}, {"time", "+9:+5:77"}},
       R"(todo {"start_time":"2024-05-01T09:05:00","title":"a"})"},
      {{{"title", "a"}, {"start", "2024-05-01 09:30"}}, R"(schedule {"start_time":"2024-05-01T09:30","title":"a"})"},
      {{{"kind", "task"}, {"start", "x"}, {"end", "20240501"}, {"completed", false}},
       R"(schedule {"end_time":"2024-05-01T00:00:00","start_time":"x","status":"pending","title":""})"},
      {{{"category", "Calendar event"}, {"status", " TRUE "}}, R"(schedule {"status":"completed","title":""})"},
      {{{"entity", "Habits"}, {"title", "Run"}, {"frequency", "Weekly"}, {"target_count", 0}},
       R"(habit {"habit_period_kind":"daily","habit_target_count":1,"title":"Run"})"},
      {{{"entity", "habit"}, {"frequency", "ByDay"}, {"target_count", "+3"}, {"icon", "🏃"}, {"color", "#f00"},
        {"reminderTime", "8:05"}},
       R"(habit {"habit_color":"#f00","habit_icon":"🏃","habit_period_kind":"byday","habit_reminders":["8:05"],"habit_target_count":3,"title":""})"},
      {{{"entity", "习惯"}, {"reminderTime", "07:30:00"}, {"target_count", "99999999999999999999"}},
       R"(habit {"habit_period_kind":"daily","habit_target_count":1,"title":""})"},
      {{{"entity", "habit"}, {"reminder_time", "7"}, {"habit_target_count", " 2"}},
       R"(habit {"habit_period_kind":"daily","habit_target_count":1,"title":""})"},
      {{{"type", "纪念日"}, {"纪念日", "2024年05月01日"}, {"备注", "note"}},
       R"(anniversary {"description":"note","recurrence":"yearly","target_date":"2024-05-01","title":""})"},
      {{{"type", "anniversary"}, {"date", "5月1日生日快乐啊朋友们哈"}},
       R"(anniversary {"recurrence":"yearly","target_date":"5月1日生日快乐啊朋","title":""})"},
      {{{"title", "   "}, {"name", "next"}}, R"(todo {"title":"next"})"},  // a blank value moves on to the next name
      {{{"title", "   "}}, R"(todo {"title":""})"},
  };
  for (const auto& [fields, expected] : cases) EXPECT_EQ(classified(fields), expected) << expected;
}

TEST(Classify, NormalizeTexts) {
  // Shape decides, not meaning: "abcd-ef-gh" has its dashes in the right places and gets a
  // midnight time, while "2024x05x01" and the time without seconds pass through unchanged.
  const std::pair<std::string, std::string> datetimes[] = {
      {"20240501T093000", "2024-05-01T09:30:00"}, {"20240501T093000Zjunk", "2024-05-01T09:30:00"},
      {"20240501T0930", "20240501T0930"},       {"2024-05-01", "2024-05-01T00:00:00"},
      {"2024x05x01", "2024x05x01"},             {"20240501", "2024-05-01T00:00:00"},
      {"abcd-ef-gh", "abcd-ef-ghT00:00:00"},    {"", ""},
  };
  for (const auto& [in, out] : datetimes) EXPECT_EQ(normalize_datetime_text(in), out) << in;
  // The Z is taken from the very end of the text: "junkZ" keeps it, whereas "Zjunk" above loses
  // it.
  EXPECT_EQ(normalize_datetime_text("20240501T093000junkZ"), "2024-05-01T09:30:00Z");
  EXPECT_EQ(normalize_date_text("2024/5/1"), "2024/5/1");
  EXPECT_EQ(normalize_date_text("1960-03-02T10:00"), "1960-03-02");
}

// Renders the detected app and its score as one string for comparison.
std::string detected(std::vector<std::string> names, RecordFields first) {
  auto app = detect_source_app(names, rec(std::move(first)));
  std::ostringstream out;
  // 17 digits show a double exactly enough to tell neighbours apart, so the expected texts carry
  // rounding tails such as 0.79999999999999993. Changing the order in which scores are added can
  // change them.
  out.precision(17);
  out << app.id << " " << app.confidence;
  return out.str();
}

TEST(SourceAppDetection, ScoresNamesAndFirstKeys) {
  EXPECT_EQ(detected({"tasks.json"}, {{"wellknownListName", 1}, {"todoTaskList", 2}}), "ms_todo 0.88");
  EXPECT_EQ(detected({"todoist-ticktick.csv"}, {{"x", 1}}), "todoist 0.79999999999999993");
  EXPECT_EQ(detected({"a.csv"}, {{"Kind", 1}, {"Title", 1}, {"Status", 1}, {"Tags", 1}}), "other 0.55000000000000004");
  EXPECT_EQ(detected({"a.txt"}, {{"korvia_calendar", true}, {"待办内容", "x"}}), "korvia_calendar 0.88");
  // The name match ignores case, and together with two typical keys it scores higher than a name
  // match alone, 0.96 against 0.8.
  EXPECT_EQ(detected({"NOTION Export.csv"}, {{"multi_select", 1}, {"collection_view", 1}}), "notion 0.95999999999999996");
  EXPECT_EQ(detected({"a", "滴答清单"}, {}), "ticktick 0.79999999999999993");
  EXPECT_EQ(detected({"CalendarList.ics"}, {}), "calendar_list 0.79999999999999993");
  // The key text is comma-joined in sorted order, so a header can match only that way.
  EXPECT_EQ(detected({"x"}, {{"content", 1}, {"description", 1}, {"labels", 1}, {"priority", 1}}), "other 0.55000000000000004");
  EXPECT_EQ(detected({"x"}, {{"kind", 1}, {"status", 1}, {"tags", 1}, {"title", 1}}), "other 0.55000000000000004");
}

TEST(Classify, UnresolvedTitlesAndLocalRecords) {
  // The middle record has no usable title, which makes the title unresolved for the whole import.
  // It also carries values that must not become candidates: a list, a blank text and a key with a
  // tab in it.
  std::vector<ImportSourceRecord> records = {
      rec({{"title", "A"}, {"note", "n"}}),
      rec({{"title", ""}, {"memo", "m"}, {"flag", true}, {"list", Json::array()}, {"bad\tkey", "x"}, {"blank", " "}}),
      rec({{"title", "C"}, {"memo", 3}}),
  };
  // The cancel flag stays false and the hook is empty, so classification runs to its end.
  std::atomic<bool> flag{false};
  CheckpointHook none;
  ImportProbeResult result;
  ASSERT_TRUE(classify_records(records, CancelPoint(flag, none), result));
  EXPECT_EQ(result.structure_kind, "task");
  ASSERT_EQ(result.unresolved_required_fields.size(), 1u);
  const auto& f = result.unresolved_required_fields[0];
  // Two of the three records, A and C, have a title.
  EXPECT_EQ(f.non_empty_count, 2u);
  // Candidates are gathered over the whole set of records, without duplicates and sorted; "memo"
  // occurs twice and is listed once.
  EXPECT_EQ(f.candidate_fields, (std::vector<std::string>{"flag", "memo", "note", "title"}));
  ASSERT_TRUE(result.local_records);
  Json local = Json::array();
  for (const auto& r : *result.local_records) {
    Json o = Json::object();
    for (const auto& [k, v] : r) o[k] = v;
    local.push_back(o);
  }
  // The local copies keep scalar types, so memo stays the number 3, and drop the blank title and
  // the other unusable fields.
  EXPECT_EQ(local.dump(), R"([{"note":"n","title":"A"},{"flag":true,"memo":"m"},{"memo":3,"title":"C"}])");

  // 100 distinct scalar keys: the first 64 met, sorted.
  RecordFields wide;
  // The keys have equal length, so their text order is also their number order.
  for (int i = 0; i < 100; ++i) wide["k" + std::to_string(1000 + i)] = i;
  ImportProbeResult many;
  ASSERT_TRUE(classify_records({rec(wide)}, CancelPoint(flag, none), many));
  auto& c = many.unresolved_required_fields.at(0).candidate_fields;
  ASSERT_EQ(c.size(), 64u);
  EXPECT_EQ(c.front(), "k1000");
  // 64 keys starting at k1000 end at k1063; the other 36 are dropped.
  EXPECT_EQ(c.back(), "k1063");

  ImportProbeResult titled;
  ASSERT_TRUE(classify_records({rec({{"title", "x"}}), rec({{"title", "y"}, {"start", "s"}})}, CancelPoint(flag, none), titled));
  EXPECT_TRUE(titled.unresolved_required_fields.empty());
  EXPECT_FALSE(titled.local_records);
  EXPECT_EQ(titled.structure_kind, "mixed");
}

}  // namespace
}  // namespace norlet::import_probe
