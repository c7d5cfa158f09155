/*
 * Drives the import commands through a page of a running app and checks the exact JSON of their
 * answers and events. A test queues what the simulated picker returns, invokes a command and waits
 * for its answer, then looks at the recorded events and at the table of active probes in the app
 * state. The picker's answer has to be queued before the command is invoked. Events may arrive
 * from the scan thread, so the list that collects them has its own mutex.
 */
#include <gtest/gtest.h>

#include <regex>

#include "import_probe/import_probe_state.h"
#include "platform/services.h"
#include "test_app.h"
#include "temp_dir.h"
#include "platform/sim/file_dialogs.h"

namespace norlet::import_probe {
namespace {

using norlet::test::await;

class ProbeCommands : public testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = std::make_shared<platform::sim::FileDialogs>();
    // The fixture keeps its own pointer to the dialogs it installs, so a test can queue answers
    // and later read the requests that reached them.
    platform::services().file_dialogs = dialogs_;
    page_ = run_.open_page("tools");
    ASSERT_TRUE(page_);
    for (const char* name : {"import-probe-progress", "import-probe-completed"}) {
      // Both event names go into one list, which keeps their order relative to each other; the
      // completion test relies on that.
      run_.app().listen(name, [this](const std::string& event, const Json& payload) {
        std::lock_guard lock(events_mutex_);
        events_.emplace_back(event, payload);
      });
    }
  }

  // Waits for the command to answer. A missing answer is recorded as a failure and replaced by a
  // default one, so the caller can go on comparing without touching an empty optional.
  framework::Answer call(const std::string& cmd, const Json& args) {
    auto f = page_->invoke(cmd, args);
    auto answer = await(f);
    EXPECT_TRUE(answer) << cmd << " did not answer";
    return answer.value_or(framework::Answer{});
  }
  void choose(const std::filesystem::path& path) { dialogs_->push_answer(std::vector<platform::DialogEntry>{{path.string(), true}}); }
  // Counts the probes still registered, under the state's own mutex. Zero after an answer shows
  // that the command took its entry out again, whichever way it ended.
  std::size_t probes_running() {
    auto state = run_.app().state<ImportProbeState>();
    std::lock_guard lock(state->mutex);
    return state->probes.size();
  }
  // Returns a copy, so the caller can walk the events without holding the lock.
  std::vector<std::pair<std::string, Json>> probe_events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }

  norlet::test::RunningApp run_;
  std::shared_ptr<platform::sim::FileDialogs> dialogs_;
  std::shared_ptr<framework::ScriptedPage> page_;
  norlet::test::TempDir dir_;
  std::mutex events_mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Answers are compared as text, so the order of the keys counts as well as their values.
std::string error_json(const char* code, const char* message) {
  return Json{{"code", code}, {"message", message}}.dump();
}

TEST_F(ProbeCommands, RejectsBadInputBeforeAnyDialog) {
  // Malformed arguments are answered with a plain JSON string, while a well-formed but unknown
  // kind gives an object with a code and a message. The kind is matched exactly: "File" and "
  // file" are refused, without folding case or trimming. An overlong source_hint does not change
  // which error is reported.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), Json("invalid args `input` for command `probe_import_file`: command probe_import_file missing required key input").dump()},
      {{{"input", Json::object()}}, Json("invalid args `input` for command `probe_import_file`: missing field `kind`").dump()},
      {{{"input", {{"kind", 1}}}}, Json("invalid args `input` for command `probe_import_file`: invalid type: integer `1`, expected a string").dump()},
      {{{"input", {{"kind", "file"}, {"probe_id", false}}}}, Json("invalid args `input` for command `probe_import_file`: invalid type: boolean `false`, expected a string").dump()},
      {{{"input", "file"}}, Json("invalid args `input` for command `probe_import_file`: invalid type: string \"file\", expected struct ImportProbeInput").dump()},
      {{{"input", {{"kind", "File"}}}}, error_json("INVALID_IMPORT_SOURCE_KIND", "Choose an import file or directory.")},
      {{{"input", {{"kind", " file"}}}}, error_json("INVALID_IMPORT_SOURCE_KIND", "Choose an import file or directory.")},
      {{{"input", {{"kind", "files"}, {"source_hint", std::string(5000, 'h')}}}}, error_json("INVALID_IMPORT_SOURCE_KIND", "Choose an import file or directory.")},
  };
  for (const auto& [args, expected] : cases) {
    auto a = call("probe_import_file", args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, expected) << args.dump();
  }
  // One check after the loop covers all the cases, because the simulated dialogs keep every
  // request made during the test.
  EXPECT_TRUE(dialogs_->requests().empty());
}

TEST_F(ProbeCommands, CancelledPickerLeavesNoTrace) {
  // Nothing has been queued yet, so the picker returns no selection.
  auto a = call("probe_import_file", {{"input", {{"kind", "directory"}, {"source_hint", nullptr}}}});
  EXPECT_EQ(a.json, error_json("IMPORT_SELECTION_CANCELLED", "No import source was selected."));
  // An entry whose second value is false is answered just like a cancelled picker, though
  // something was picked.
  dialogs_->push_answer(std::vector<platform::DialogEntry>{{"recent://virtual", false}});
  auto b = call("probe_import_file", {{"input", {{"kind", "file-or-directory"}}}});
  EXPECT_EQ(b.json, error_json("IMPORT_SELECTION_CANCELLED", "No import source was selected."));

  auto requests = dialogs_->requests();
  ASSERT_EQ(requests.size(), 2u);
  // "directory" opens the folder picker, while "file-or-directory" opens the file picker.
  EXPECT_EQ(requests[0].kind, platform::FileDialogRequest::Kind::OpenFolder);
  EXPECT_EQ(requests[1].kind, platform::FileDialogRequest::Kind::OpenFile);
  // The owner must be the window whose page invoked the command, here "tools".
  EXPECT_EQ(requests[1].owner, run_.app().window("tools")->hwnd());
  EXPECT_TRUE(requests[1].title.empty() && requests[1].filters.empty() && requests[1].start_dir.empty());
  // Even the "selected" event is held back until there is a usable selection.
  EXPECT_TRUE(probe_events().empty());
  EXPECT_EQ(probes_running(), 0u);
}

TEST_F(ProbeCommands, ProbeReportsProgressThenCompletes) {
  // One CSV record and two JSON records make the total of 3 expected below; the object with the
  // blank name still counts.
  dir_.write("d/a.csv", "title,id\nA,1\n");
  dir_.write("d/b.json", R"([{"title": "B"}, {"name": ""}])");
  choose(dir_.path() / "d");
  auto a = call("probe_import_file", {{"input", {{"kind", "folder"}, {"source_hint", nullptr}, {"probe_id", "given"}}}});
  ASSERT_TRUE(a.ok) << a.json;
  Json result = Json::parse(a.json);
  std::vector<std::string> keys;
  for (auto& [k, _] : result.items()) keys.push_back(k);
  // The keys are collected in the order they appear in the answer, so moving one breaks this check
  // as surely as renaming it.
  EXPECT_EQ(keys, (std::vector<std::string>{"probe_id", "source_kind", "adapter_version", "file_name", "file_size",
                                            "source_fingerprint", "format", "structure_kind", "confidence",
                                            "total_records", "entity_counts", "unresolved_required_fields",
                                            "mappings", "ai_samples", "drafts", "local_records"}));
  EXPECT_EQ(result["probe_id"], "given");
  EXPECT_EQ(result["drafts"][1]["source_record_id"], nullptr);
  // The raw text is searched because parsing would hide the spelling: 0.0 and 0 compare equal as
  // numbers.
  EXPECT_NE(a.json.find(R"("confidence":0.55,)"), std::string::npos);
  EXPECT_NE(a.json.find(R"("deterministic_confidence":0.0,)"), std::string::npos);
  EXPECT_NE(a.json.find(R"({"source_row_no":1,"source_record_id":"1","target_entity":"todo","payload":{"title":"A"}})"),
            std::string::npos);

  auto events = probe_events();
  auto bytes = result["file_size"].get<std::uint64_t>();
  // The folder's listing order decides which file is parsed first.
  std::uint64_t first_records = events.size() > 1 ? events[1].second["records"].get<std::uint64_t>() : 0;
  // One "selected" event, one "parsing" event for each of the two files and one completion.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].first, "import-probe-progress");
  EXPECT_EQ(events[0].second.dump(), R"({"probe_id":"given","phase":"selected","records":0,"bytes":0})");
  // The record count is cumulative, 1 or 2 after the first file and 3 after the second, while
  // bytes is the size of the whole source from the first "parsing" event on.
  EXPECT_EQ(events[1].second.dump(), Json({{"probe_id", "given"}, {"phase", "parsing"}, {"records", first_records}, {"bytes", bytes}}).dump());
  EXPECT_EQ(events[2].second.dump(), Json({{"probe_id", "given"}, {"phase", "parsing"}, {"records", 3}, {"bytes", bytes}}).dump());
  EXPECT_EQ(events[3].first, "import-probe-completed");
  EXPECT_EQ(events[3].second.dump(), R"({"probe_id":"given","structure_kind":"task","total_records":3})");
  EXPECT_EQ(probes_running(), 0u);

  // Without an id a fresh version-4 UUID is made.
  choose(dir_.path() / "d/a.csv");
  auto b = call("probe_import_file", {{"input", {{"kind", "file"}}}});
  ASSERT_TRUE(b.ok);
  std::string id = Json::parse(b.json)["probe_id"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
  // For this plain CSV the key is left out altogether, not written as null.
  EXPECT_EQ(Json::parse(b.json).contains("local_records"), false);
}

TEST_F(ProbeCommands, FailedScanRejectsWithoutCompletion) {
  auto sparse = dir_.write("huge.csv", "");
  // Sets the length to 1 GiB (1 << 30 = 1,073,741,824 bytes) without writing that much data; the
  // size alone has to trigger the refusal.
  std::filesystem::resize_file(sparse, std::uint64_t(1) << 30);
  choose(sparse);
  auto a = call("probe_import_file", {{"input", {{"kind", "file"}, {"probe_id", ""}}}});
  EXPECT_EQ(a.json, error_json("FILE_TOO_LARGE", "Import data must not exceed 10 MB."));
  auto events = probe_events();
  // "selected" is sent before the size is checked, so it is the one event a refused file leaves
  // behind.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second["phase"], "selected");
  EXPECT_EQ(events[0].second["probe_id"], "");
  EXPECT_EQ(probes_running(), 0u);
}

TEST_F(ProbeCommands, CancelReachesTheRunningScan) {
  // This command takes its id as probeId at the top level, unlike probe_import_file, which reads
  // probe_id inside input.
  auto unknown = call("cancel_import_probe", {{"probeId", "nope"}});
  EXPECT_EQ(unknown.json, error_json("IMPORT_PROBE_NOT_FOUND", "The import scan is no longer active."));
  auto missing = call("cancel_import_probe", Json::object());
  EXPECT_EQ(missing.json, Json("invalid args `probeId` for command `cancel_import_probe`: command cancel_import_probe missing required key probeId").dump());

  // Two files leave work to do after the first "parsing" event, so a scan that ignored the cancel
  // would go on to the second file and complete.
  dir_.write("d/a.csv", "title\nA\n");
  dir_.write("d/b.csv", "title\nB\n");
  choose(dir_.path() / "d");
  std::vector<std::string> cancel_answers;
  // The first "parsing" event comes from the scan thread; cancelling from
  // inside it stops the scan at its next checkpoint.
  run_.app().listen("import-probe-progress", [&](const std::string&, const Json& p) {
    // Skips "selected" and, once the answers are in, any later "parsing" event, so the cancelling
    // happens once.
    if (p["phase"] != "parsing" || !cancel_answers.empty()) return;
    // The second request finds the probe still registered and must succeed too: cancelling twice
    // is not an error.
    for (int i = 0; i < 2; ++i) {
      auto f = page_->invoke("cancel_import_probe", {{"probeId", "c1"}});
      // Waiting here holds up the scan thread, so the probe cannot finish before both requests are
      // answered. The cancel command therefore must not need that thread.
      cancel_answers.push_back(await(f).value_or(framework::Answer{}).json);
    }
  });
  auto a = call("probe_import_file", {{"input", {{"kind", "directory"}, {"probe_id", "c1"}}}});
  EXPECT_EQ(a.json, error_json("IMPORT_PROBE_CANCELLED", "The import scan was cancelled."));
  EXPECT_EQ(cancel_answers, (std::vector<std::string>{R"({"ok":true})", R"({"ok":true})"}));
  for (auto& e : probe_events()) EXPECT_NE(e.first, "import-probe-completed");
  EXPECT_EQ(probes_running(), 0u);
  // Once the probe has answered, its id is as unknown as one that was never used.
  auto after = call("cancel_import_probe", {{"probeId", "c1"}});
  EXPECT_EQ(after.json, error_json("IMPORT_PROBE_NOT_FOUND", "The import scan is no longer active."));
}

}  // namespace
}  // namespace norlet::import_probe
