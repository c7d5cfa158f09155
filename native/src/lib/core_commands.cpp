// Commands whose bodies belong to the application core.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "lib/command_table.h"
#include "lib/run_events.h"

namespace norlet {
namespace {
using framework::App;
using framework::arg;
using framework::Call;

// An inline handler answers the call itself, so each way out must reach the responder once.
void pin_log(App&, Call call) {
  auto msg = arg<std::string>(call, "msg");
  if (!msg) return call.responder.reject_message(msg.error());
  diagnostic("pin-js", *msg);
  call.responder.answer(ok());
}

// The state is checked before the argument, so when both are missing the caller gets the state's
// error.
void save_user_info(App& app, Call call) {
  auto state = state_arg<AppCredentials>(app, call, "state");
  if (!state) return call.responder.reject_message(state.error());
  auto info = arg<std::string>(call, "userInfo");
  if (!info) return call.responder.reject_message(info.error());
  (*state)->set_user_info(std::move(*info));
  call.responder.answer(ok());
}

CommandResult get_app_version(App& app, const Call&) {
  const auto& v = app.package_info().version;
  // Packs the version into one sortable number: 2.13.4 gives 2013004. The order holds only while
  // minor and patch stay below 1000.
  auto code = v.major * 1000000 + v.minor * 1000 + v.patch;
  return Json::array({v.to_string(), code, "windows"});
}

}  // namespace

std::vector<CommandEntry> core_commands() {
  // sync_body wraps the functions that return a result. quit_app is a Task, so the dispatcher
  // spawns it on the runtime.
  return {
      {"get_app_version", CommandMode::InPlace, sync_body(get_app_version)},
      {"pin_log", CommandMode::Inline, pin_log},
      {"save_user_info", CommandMode::Inline, save_user_info},
      {"quit_app", CommandMode::Task, sync_body([](App& app, const Call&) { return quit_app(app); })},
  };
}

}  // namespace norlet
