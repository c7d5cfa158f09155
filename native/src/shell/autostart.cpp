// get_autostart_enabled and set_autostart_enabled over the start-at-login
// entries, named after the product.
#include <unistd.h>
#include <climits>
#include <string_view>

#include "core/try.h"
#include "platform/services.h"
#include "shell/autostart.h"
#include "shell/shell_commands.h"

namespace norlet::shell {
namespace {
using framework::App;
using framework::arg;
using framework::Call;

std::string program_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return autostart_program(n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string());
}

CommandResult get_autostart_enabled(App& app, const Call&) {
  return platform::autostart_on(*platform::services().autostart, app.config().product_name);
}

CommandResult set_autostart_enabled(App& app, const Call& call) {
  auto enabled = arg<bool>(call, "enabled");
  if (!enabled) return fail(enabled.error());
  if (!*enabled) {
    auto& entries = *platform::services().autostart;
    if (auto deleted = entries.delete_run(app.config().product_name); !deleted) return fail(deleted.error());
    return ok();
  }
  if (auto done = enable_autostart(app); !done) return fail(done.error());
  return ok();
}

}  // namespace

std::string autostart_program(std::string running) {
  // The kernel marks a program whose file was replaced while it ran (a package
  // upgrade, a rebuild); the entry names the path, where the new file is.
  constexpr std::string_view kReplaced = " (deleted)";
  if (running.ends_with(kReplaced)) running.resize(running.size() - kReplaced.size());
  return running;
}

std::expected<bool, std::string> autostart_enabled(const App& app) {
  return platform::autostart_on(*platform::services().autostart, app.config().product_name);
}

std::expected<void, std::string> enable_autostart(const App& app) {
  auto& entries = *platform::services().autostart;
  const auto& name = app.config().product_name;
  // The path and its empty argument list joined by a blank, rewritten on
  // every enable so it follows the program when it moves.
  NORLET_TRY(entries.write_run(name, program_path() + " "));
  NORLET_TRY(entries.write_approved(name, platform::approved_value_enabled()));
  return {};
}

std::vector<CommandEntry> autostart_commands() {
  return {
      {"get_autostart_enabled", CommandMode::InPlace, sync_body(get_autostart_enabled)},
      {"set_autostart_enabled", CommandMode::InPlace, sync_body(set_autostart_enabled)},
  };
}

}  // namespace norlet::shell
