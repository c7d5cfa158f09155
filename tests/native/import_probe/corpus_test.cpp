/*
 * Runs each listed fixture through the probe and compares the whole outcome, as indented JSON
 * text, with a stored expectation. A failed probe is turned into an object with code and message,
 * so errors are pinned the same way as results. In update mode the expectations are written and
 * nothing is compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "probe_harness.h"

namespace norlet::import_probe {
namespace {

const std::filesystem::path kInputs = std::filesystem::path(NORLET_PROBE_FIXTURES) / "inputs";
const std::filesystem::path kExpected = std::filesystem::path(NORLET_PROBE_FIXTURES) / "expected";

// Every hand-made export with the exact result record or error it must give.
// NORLET_PROBE_UPDATE=1 rewrites the expectations (review the diff after).
const char* const kCorpus[] = {
    "csv_utf8.csv", "csv_bom.csv", "csv_utf16le.csv", "csv_utf16be.csv", "tabs.tsv", "commas.tsv",
    "json_habits.json", "json_tasks.json", "json_items.json", "json_events.json", "json_records.json",
    "json_data.json", "tasks.jsonl", "events.ics", "bundle.zip", "table.xls", "korvia_days.xls",
    "TickTick backup.csv", "todoist-export.csv", "ms_todo.json", "Notion Export.csv", "korvia_day_list.txt",
    "日历清单.ics",
    // Malformed input.
    "bad_utf8.csv", "odd_utf16.csv", "unbalanced.csv", "deep.json", "doctype_entity.xls", "binary.xls",
    "ics_without_end.ics", "traversal.zip", "bomb.zip", "truncated.zip",
};

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FixtureCorpus, EachExportGivesItsRecord) {
  // Only the variable's presence counts, so setting it to 0 also rewrites the files.
  bool update = std::getenv("NORLET_PROBE_UPDATE") != nullptr;
  for (const char* name : kCorpus) {
    auto run = test::probe({kInputs / name});
    Json got = run.result ? *run.result : Json::object();
    if (!run.result) {
      // The harness joins errors as "CODE: message". Splitting at the first ": " keeps any later
      // colon in the message.
      auto colon = run.error.find(": ");
      got["code"] = run.error.substr(0, colon);
      got["message"] = run.error.substr(colon + 2);
    }
    // The full name is kept, as in events.ics.json, so inputs differing only in extension do not
    // collide.
    auto expected_path = kExpected / (std::string(name) + ".json");
    std::string text = got.dump(2) + "\n";
    if (update) {
      std::ofstream(expected_path, std::ios::binary) << text;
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(expected_path)) << expected_path;
    EXPECT_EQ(text, read_text(expected_path)) << name;
  }
}

}  // namespace
}  // namespace norlet::import_probe
