/*
 * Answers the two commands that run and cancel an import probe. A probe call is checked first,
 * then moves to a blocking-pool thread, which shows the picker, scans the chosen path, sends
 * events on the way and answers the call. The scan and a cancel meet in ImportProbeState: the
 * running probe's entry sits in its map under the probe id, and the cancel sets the flag that the
 * scan is reading.
 */
#include "import_probe/import_probe_commands.h"

#include <cstdio>
#include <random>

#include "core/try.h"
#include "core/uuid.h"
#include "import_probe/import_probe_state.h"
#include "import_probe/probe.h"
#include "import_probe/probe_errors.h"
#include "platform/services.h"

namespace norlet {
namespace {

using framework::App;
using framework::Call;
using import_probe::error;

struct ImportProbeInput {
  std::string kind;
  std::optional<std::string> source_hint;
  std::optional<std::string> probe_id;
};

// Reads "input" the way a typed argument is read: a missing `kind` or a
// member of the wrong type rejects the call before anything happens.
std::expected<ImportProbeInput, std::string> read_input(const Call& call) {
  auto value = framework::arg<Json>(call, "input");
  NORLET_TRY(value);
  auto bad = [&](const std::string& reason) { return std::unexpected(framework::arg_error(call, "input", reason)); };
  if (!value->is_object())
    return bad("invalid type: " + framework::describe_json_value(*value) + ", expected struct ImportProbeInput");
  ImportProbeInput input;
  auto kind = value->find("kind");
  if (kind == value->end()) return bad("missing field `kind`");
  if (!kind->is_string()) return bad("invalid type: " + framework::describe_json_value(*kind) + ", expected a string");
  input.kind = kind->get<std::string>();
  for (auto [key, slot] : {std::pair{"source_hint", &input.source_hint}, std::pair{"probe_id", &input.probe_id}}) {
    auto it = value->find(key);
    if (it == value->end() || it->is_null()) continue;
    if (!it->is_string()) return bad("invalid type: " + framework::describe_json_value(*it) + ", expected a string");
    *slot = it->get<std::string>();
  }
  return input;
}

// `file-or-directory` opens the file picker, not the folder one. An unknown kind gives no value,
// which the caller answers with INVALID_IMPORT_SOURCE_KIND before a picker is shown.
std::optional<bool> folder_flag(const std::string& kind) {
  if (kind == "file" || kind == "file-or-directory") return false;
  if (kind == "folder" || kind == "directory") return true;
  return std::nullopt;
}

// A failed event is logged and goes no further, so a scan that has its result still answers the
// call with it.
void emit_quietly(App& app, const std::string& event, const Json& payload) {
  try {
    app.emit(event, payload);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[import-probe] %s not delivered: %s\n", event.c_str(), e.what());
  }
}

void emit_import_probe_progress(App& app, const import_probe::ImportProbeProgress& progress) {
  emit_quietly(app, "import-probe-progress", import_probe::to_json(progress));
}

// Nothing when the picker itself failed; an empty list when nothing was chosen.
std::optional<std::vector<std::filesystem::path>> pick_import_source(App& app, const std::string& owner_label,
                                                                     bool folder) {
  platform::FileDialogRequest request;
  request.kind = folder ? platform::FileDialogRequest::Kind::OpenFolder : platform::FileDialogRequest::Kind::OpenFile;
  try {
    // The window is looked up inside the task, on the main thread, and get() holds this thread
    // until the dialog has been answered.
    auto answer = app.run_on_main([&app, owner_label, request]() mutable {
      if (auto window = app.window(owner_label)) request.owner = window->hwnd();
      return platform::services().file_dialogs->show(request);
    }).get();
    std::vector<std::filesystem::path> paths;
    // Only the first answer is used; one that is not a path leaves the list empty and so counts as
    // a cancelled choice.
    if (answer && !answer->empty() && answer->front().is_path) paths.emplace_back(answer->front().value);
    return paths;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Runs on a blocking-pool thread: the dialog waits on the main thread and the
// scan reads files, and neither may hold up the async workers.
CommandResult run_probe(App& app, const Call& call, const std::shared_ptr<ImportProbeState>& state,
                        const ImportProbeInput& input, bool folder) {
  auto paths = pick_import_source(app, call.window_label, folder);
  if (!paths) return fail(error("IMPORT_SELECTION_FAILED", "The import source picker failed."));
  if (paths->empty()) return fail(error("IMPORT_SELECTION_CANCELLED", "No import source was selected."));

  std::string probe_id = input.probe_id ? *input.probe_id : random_uuid_v4();
  emit_import_probe_progress(app, {probe_id, "selected", 0, 0});

  auto entry = std::make_shared<ImportProbeEntry>();
  {
    // Registered before the scan starts, so that a cancel can find the probe while it runs.
    std::lock_guard lock(state->mutex);
    state->probes[probe_id] = entry;
  }
  // Two layers: an empty optional means the scan threw, while an error inside it is the scan's own
  // refusal, passed on as it is.
  std::optional<std::expected<import_probe::ImportProbeResult, CommandError>> outcome;
  try {
    outcome = import_probe::run_import_probe(probe_id, *paths, entry->cancelled,
                                             [&app](const auto& p) { emit_import_probe_progress(app, p); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[import-probe] scan failed: %s\n", e.what());
  }
  {
    // Reached after a caught exception as well, so a scan that failed that way does not leave its
    // entry behind.
    std::lock_guard lock(state->mutex);
    state->probes.erase(probe_id);
  }
  if (!outcome) return fail(error("IMPORT_PROBE_FAILED", "The import scan failed."));
  if (!*outcome) return fail(outcome->error());
  const auto& result = **outcome;
  Json completed = Json::object();
  completed["probe_id"] = result.probe_id;
  completed["structure_kind"] = result.structure_kind;
  completed["total_records"] = result.total_records;
  emit_quietly(app, "import-probe-completed", completed);
  return import_probe::to_json(result);
}

void probe_import_file(App& app, Call call) {
  auto input = read_input(call);
  if (!input) return call.responder.reject_message(input.error());
  auto state = state_arg<ImportProbeState>(app, call, "state");
  if (!state) return call.responder.reject_message(state.error());
  auto folder = folder_flag(input->kind);
  if (!folder)
    return call.responder.answer(fail(error("INVALID_IMPORT_SOURCE_KIND", "Choose an import file or directory.")));
  // This function returns before the probe ends, so the task owns its call, state and input. `app`
  // is held by reference and has to outlive the task.
  app.runtime().spawn_blocking([&app, call = std::move(call), state = *state, input = *input, f = *folder]() mutable {
    call.responder.answer(run_probe(app, call, state, input, f));
  });
}

CommandResult cancel_import_probe(App& app, const Call& call) {
  auto id = framework::arg<std::string>(call, "probeId");
  if (!id) return fail(id.error());
  auto state = state_arg<ImportProbeState>(app, call, "state");
  if (!state) return fail(state.error());
  // Held to the end of the function, so the probe cannot be taken off the map between the lookup
  // and the store.
  std::lock_guard lock((*state)->mutex);
  auto it = (*state)->probes.find(*id);
  if (it == (*state)->probes.end())
    return fail(error("IMPORT_PROBE_NOT_FOUND", "The import scan is no longer active."));
  // This only asks: the scan stops when it next looks at the flag, and the probe's own call is
  // what reports the cancelled scan.
  it->second->cancelled.store(true);
  return ok(Json{{"ok", true}});
}

}  // namespace

std::vector<CommandEntry> import_probe_commands() {
  return {
      {"cancel_import_probe", CommandMode::InPlace,
       [](App& app, Call call) { call.responder.answer(cancel_import_probe(app, call)); }},
      {"probe_import_file", CommandMode::Task, probe_import_file},
  };
}

}  // namespace norlet
