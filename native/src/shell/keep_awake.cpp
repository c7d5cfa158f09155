// keep_awake_set and keep_awake_status over the power-request service.
#include "shell/keep_awake.h"

#include "platform/services.h"
#include "shell/shell_commands.h"

namespace norlet::shell {

using Kind = platform::PowerRequestKind;

// Calls the system only where the wish and the recorded flags differ, so repeating a call that
// worked changes nothing, while a set that was refused left its flag false and is tried again.
void apply_keep_awake(KeepAwake& s, platform::PowerRequests& power, bool enabled, bool keep_display_on) {
  // This runs for a call that switches off as well, so `supported` is found out either way.
  if (!s.power_request) {
    auto created = power.create(kKeepAwakeReason);
    s.supported = created.has_value();
    if (!created) return;  // nothing set, nothing kept: the next call tries again
    s.power_request = *created;
  }
  auto request = *s.power_request;
  if (enabled) {
    if (!s.system_active) s.system_active = power.set(request, Kind::SystemRequired);
    // The display request changes by itself: going from display on to display off while enabled
    // leaves the system request set.
    if (keep_display_on && !s.display_active) {
      s.display_active = power.set(request, Kind::DisplayRequired);
    } else if (!keep_display_on && s.display_active) {
      power.clear(request, Kind::DisplayRequired);
      s.display_active = false;
    }
    return;
  }
  if (s.system_active) {
    power.clear(request, Kind::SystemRequired);
    s.system_active = false;
  }
  if (s.display_active) {
    power.clear(request, Kind::DisplayRequired);
    s.display_active = false;
  }
}

Json keep_awake_status(const KeepAwake& s) {
  bool on = s.enabled && s.system_active;
  Json status = Json::object();
  status["enabled"] = on;
  // While on, a display request that was refused shows as false even though it was asked for.
  status["keep_display_on"] = on ? s.keep_display_on && s.display_active : s.keep_display_on;
  status["supported"] = s.supported;
  return status;
}

namespace {
using framework::App;
using framework::arg;
using framework::Call;

// State and both arguments are read before anything changes, so a bad call leaves the earlier
// setting in force.
CommandResult keep_awake_set(App& app, const Call& call) {
  auto state = state_arg<KeepAwake>(app, call, "state");
  if (!state) return fail(state.error());
  auto enabled = arg<bool>(call, "enabled");
  if (!enabled) return fail(enabled.error());
  auto display = arg<bool>(call, "keepDisplayOn");
  if (!display) return fail(display.error());
  auto& s = **state;
  // Stays false when no request could be created: the command then succeeds and its status carries
  // "supported" false.
  bool refused = false;
  {
    std::lock_guard lock(s.mutex);
    s.enabled = *enabled;
    s.keep_display_on = *display;
    apply_keep_awake(s, *platform::services().power_requests, *enabled, *display);
    // The request exists but the system did not take it: a failure, so the
    // page shows it instead of quietly turning the switch back off.
    refused = *enabled && s.power_request && (!s.system_active || (*display && !s.display_active));
  }
  // The recorded wish and any request that was granted stay in place; only the answer is a
  // failure.
  if (refused) return fail(kKeepAwakeRefused);
  // The first guard ended with its block; a std::mutex must not be locked twice by one thread.
  std::lock_guard lock(s.mutex);
  return keep_awake_status(s);
}

CommandResult keep_awake_status_command(App& app, const Call& call) {
  auto state = state_arg<KeepAwake>(app, call, "state");
  if (!state) return fail(state.error());
  std::lock_guard lock((*state)->mutex);
  return keep_awake_status(**state);
}

}  // namespace

std::vector<CommandEntry> keep_awake_commands() {
  return {
      {"keep_awake_set", CommandMode::InPlace, sync_body(keep_awake_set)},
      {"keep_awake_status", CommandMode::InPlace, sync_body(keep_awake_status_command)},
  };
}

}  // namespace norlet::shell
