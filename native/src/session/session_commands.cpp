/*
 * Connects the page's session commands to the code that carries them out. session_commands builds
 * the table; most bodies read their arguments, call into the session namespace and return a
 * result, with argument errors turned into failures. ensure_local_server differs: it moves its
 * work to the blocking pool and answers through the responder later. Saving a non-empty token also
 * warms up the screenshot service, and the atomic screenshot_prewarm_started limits one part of
 * that to a single run per process.
 */
#include "session/session_commands.h"

#include <atomic>
#include <thread>

#include "core/app_credentials.h"
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "session/dev_server_launcher.h"
#include "session/login_window.h"
#include "session/password_protection.h"
#include "session/session_switch.h"
#include "session/session_windows.h"
#include "shell/settings_windows.h"

namespace norlet {
namespace {

using framework::App;
using framework::arg;
using framework::Call;
using framework::optional_arg;

std::atomic<bool> screenshot_prewarm_started{false};

CommandResult get_credentials(App& app, const Call& call) {
  auto creds = state_arg<AppCredentials>(app, call, "state");
  if (!creds) return fail(creds.error());
  return Json::array({(*creds)->token(), (*creds)->server()});
}

void start_screenshot_warm_up(App& app) {
  auto capture = neighbours::screen_capture();
  // Tried at each sign-in. A failure is only logged, so the credentials still count as saved.
  if (auto started = capture->start_native_screenshot_service(app); !started) {
    stderr_line("[screenshot] native prewarm failed: " + started.error());
  }
  // exchange returns the old value, so just the first caller sees false and starts the thread. The
  // thread is detached and keeps its own copy of `capture`, because this function returns without
  // waiting for it.
  if (!screenshot_prewarm_started.exchange(true)) {
    std::thread([capture] { capture->prewarm_screen_capture(); }).detach();
  }
}

CommandResult save_credentials(App& app, const Call& call) {
  auto creds = state_arg<AppCredentials>(app, call, "state");
  if (!creds) return fail(creds.error());
  // Both arguments are read before either is stored; a call without serverUrl fails and leaves the
  // old token in place.
  auto token = arg<std::string>(call, "token");
  if (!token) return fail(token.error());
  auto server = arg<std::string>(call, "serverUrl");
  if (!server) return fail(server.error());
  // Noted now because the token is moved away before the warm-up is decided.
  bool signed_in = !token->empty();
  (*creds)->set_token(std::move(*token));
  (*creds)->set_server(std::move(*server));
  if (signed_in) start_screenshot_warm_up(app);
  return ok();
}

CommandResult get_user_info_cached(App& app, const Call& call) {
  auto creds = state_arg<AppCredentials>(app, call, "state");
  if (!creds) return fail(creds.error());
  return Json((*creds)->user_info());
}

CommandResult resize_login_window(App& app, const Call& call) {
  auto height = arg<double>(call, "height");
  if (!height) return fail(height.error());
  // Window work belongs on the main thread. The wait holds the answer back until the resize is
  // over, and it also keeps the captured reference to `app` in use only while this call lasts.
  app.run_on_main([&app, h = *height] { session::resize_login_window(app, h); }).wait();
  return ok();
}

CommandResult encrypt_password(App& app, const Call& call) {
  auto plain = arg<std::string>(call, "plain");
  if (!plain) return fail(plain.error());
  auto sealed = session::encrypt_password(*plain, session::password_entropy(app));
  if (!sealed) return fail(sealed.error());
  return Json(*sealed);
}

CommandResult decrypt_password(App& app, const Call& call) {
  auto text = arg<std::string>(call, "ciphertext");
  if (!text) return fail(text.error());
  auto plain = session::decrypt_password(*text, session::password_entropy(app));
  if (!plain) return fail(plain.error());
  return Json(*plain);
}

// Up to a minute of process runs and polls: kept off the task workers.
void ensure_local_server(App& app, Call call) {
  // This body has no return value to answer with, so each path must use the responder once: a bad
  // argument here, an error or a result in the job below.
  auto url = arg<std::string>(call, "serverUrl");
  if (!url) return call.responder.reject_message(url.error());
  // The job outlives this function and its `call`, so it takes copies of the address and the
  // responder.
  app.runtime().spawn_blocking([url = *url, responder = call.responder]() mutable {
    auto answer = session::ensure_local_server(url, session::default_launcher_env());
    if (!answer) return responder.reject_message(answer.error());
    // A success can still carry false, which means the address is not a local one and nothing was
    // started.
    responder.answer(ok(*answer));
  });
}

// `section` is captured by value because the body stays in the command table after this function
// has returned.
CommandBody settings_section(std::string section) {
  return sync_body([section](App& app, const Call& call) -> CommandResult {
    auto theme = optional_arg<std::string>(call, "theme");
    if (!theme) return fail(theme.error());
    shell::show_settings_window(app, section, *theme);
    return ok();
  });
}

// Only the pointer is kept, so the label must live as long as the command table; the string
// literals passed in session_commands do.
CommandBody close_window(const char* label) {
  return sync_body([label](App& app, const Call&) -> CommandResult {
    session::post_close(app, label);
    return ok();
  });
}

}  // namespace

std::vector<CommandEntry> session_commands() {
  return {
      {"get_credentials", CommandMode::InPlace, sync_body(get_credentials)},
      {"save_credentials", CommandMode::InPlace, sync_body(save_credentials)},
      {"get_user_info_cached", CommandMode::InPlace, sync_body(get_user_info_cached)},
      {"open_login", CommandMode::Task, sync_body([](App& app, const Call&) {
         session::show_login_window(app);
         return ok();
       })},
      {"resize_login_window", CommandMode::Task, sync_body(resize_login_window)},
      {"on_login_success", CommandMode::Task, sync_body([](App& app, const Call&) {
         session::on_login_success(app);
         return ok();
       })},
      {"on_logout", CommandMode::Task, sync_body([](App& app, const Call&) {
         session::on_logout(app);
         return ok();
       })},
      {"encrypt_password", CommandMode::InPlace, sync_body(encrypt_password)},
      {"decrypt_password", CommandMode::InPlace, sync_body(decrypt_password)},
      {"ensure_local_server", CommandMode::Task, ensure_local_server},
      {"open_profile_window", CommandMode::Task, settings_section("profile")},
      {"open_change_password", CommandMode::Task, settings_section("security")},
      {"open_devices_window", CommandMode::Task, settings_section("devices")},
      {"close_profile_window", CommandMode::Task, close_window("profile")},
      {"close_change_password_window", CommandMode::Task, close_window("change-password")},
  };
}

}  // namespace norlet
