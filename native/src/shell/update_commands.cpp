// check_for_update and download_and_install_update.
#include <cstdio>
#include <unistd.h>

#include "core/try.h"
#include "local_share/local_share_state.h"
#include "platform/services.h"
#include "shell/shell_commands.h"
#include "shell/updater.h"

namespace norlet::shell {
namespace {
using framework::App;
using framework::Call;

// Builds a new updater for each command, so unusable settings come back as that command's error.
std::expected<Updater, std::string> updater_for(const App& app) {
  auto settings = updater_settings(app.config().plugins);
  NORLET_TRY(settings);
  return Updater(std::move(*settings), app.package_info().version.to_string());
}

CommandResult check_for_update(App& app, const Call&) {
  auto updater = updater_for(app);
  if (!updater) return fail(updater.error());
  auto release = updater->check();
  if (!release) return fail(release.error());
  // No newer release is a success without data, which the page can tell apart from a failed check.
  if (!*release) return ok();
  Json info = Json::object();
  info["version"] = (*release)->version;
  info["current_version"] = updater->current_version();
  info["body"] = (*release)->notes;
  return info;
}

// Queries the service again instead of taking a release from the page. Each failure up to the
// installer's start rejects the call.
void download_and_install_update(App& app, Call call) {
  auto updater = updater_for(app);
  if (!updater) return call.responder.reject_message(updater.error());
  auto release = updater->check();
  if (!release) return call.responder.reject_message(release.error());
  if (!*release) return call.responder.reject_message("no update available");

  DownloadProgress progress;
  // Reports the size of this piece, not a running sum; the page has to add them up. The total is
  // null when the server announced no length.
  progress.on_chunk = [&app](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    app.emit("update-download-progress", Json{{"chunk", chunk}, {"total", total ? Json(*total) : Json(nullptr)}});
  };
  // Fires once the bytes are in but before the signature is verified, so a rejection can still
  // follow it.
  progress.on_finished = [&app] { app.emit("update-download-finished", nullptr); };
  auto package = updater->download(**release, progress);
  if (!package) return call.responder.reject_message(package.error());

  auto installer = platform::services().installer;
  if (auto started = updater->install(**release, *package, *installer); !started) {
    return call.responder.reject_message(started.error());
  }
  // The installer runs: leave with code 0 so it can replace the program. The
  // exit's run event stops the shares; only a loop that cannot take the
  // request any more leaves them to this path. The page gets no answer.
  if (!app.request_exit(0)) {
    local_share::stop_all_local_shares(app);
    // _exit does not flush stdio buffers, so that happens here first.
    std::fflush(nullptr);
    ::_exit(0);
  }
}

}  // namespace

std::vector<CommandEntry> update_commands() {
  return {
      {"check_for_update", CommandMode::Task, sync_body(check_for_update)},
      {"download_and_install_update", CommandMode::Task, download_and_install_update},
  };
}

}  // namespace norlet::shell
