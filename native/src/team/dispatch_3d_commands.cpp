// The four commands of the workbench hand-shake: open the launcher, prepare
// (or re-target) the hidden workbench, relay its progress, swap the windows.
#include <chrono>
#include <filesystem>

#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "framework/close_request.h"
#include "framework/render_hidden.h"
#include "platform/folders.h"
#include "window_kit/arg_reader.h"
#include "window_kit/gated_command.h"
#include "window_kit/caption_colors.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"
#include "team/dispatch_3d.h"

namespace norlet::team {
namespace {

using framework::App;
using framework::Call;
using framework::Window;
using window_kit::ArgReader;

// Opening the workbench runs as a hand-shake of commands: a launcher window appears at once, a
// second window is built hidden or pointed at the next team, and a last command shows it and
// closes the launcher. The windows are found again by label through the app, and the context JSON
// passes from one to the other in their addresses and scripts. Preparing consults the closing flag
// shared with dispatch_3d_context.cpp and waits while an earlier workbench is going away. Showing
// fails unless a workbench has been prepared.
inline constexpr const char* kTitle = "3D 派单工作台";
inline constexpr int kWidth = 1280, kHeight = 820, kMinWidth = 980, kMinHeight = 680;

// What both windows share. Visibility, focus, resizing and init scripts differ between them, so
// each caller sets those itself.
framework::WindowOptions workbench_options(std::string label, std::string url) {
  auto o = window_kit::webview_window(std::move(label), std::move(url));
  o.title = kTitle;
  o.width = kWidth;
  o.height = kHeight;
  o.min_width = kMinWidth;
  o.min_height = kMinHeight;
  o.decorations = true;
  o.shadow = true;
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.center = true;
  o.skip_taskbar = false;
  return o;
}

// Caption colours and both backgrounds clear; failures change nothing.
void dress(App& app, Window& window, const std::string& label, const std::string& theme) {
  window_kit::apply_caption_theme(app, window, label, theme);
  window_kit::set_background(app, window, window_kit::kTransparent);
}

void close_launcher(App& app) {
  // A launcher that is already gone is fine. The result is dropped because callers on a failure
  // path report their own error instead.
  if (auto launcher = app.window(kLauncherLabel)) (void)framework::request_close(app, *launcher);
}

CommandResult open_workbench(App& app, const Call& call) {
  ArgReader a(call);
  auto team_id = a.required<std::string>("teamId");
  auto team_name = a.required<std::string>("teamName");
  auto theme_arg = a.optional_or<std::string>("theme", "");
  auto opacity = a.optional<std::int32_t>("widgetOpacity");
  auto snapshot = a.optional_or<Json>("memberSnapshot", nullptr);
  auto lang = a.optional_or<std::string>("lang", "");
  // One check covers the readings above, so nothing before it may act on their values.
  if (a.failed()) return fail(a.error());
  // 30 becomes 60, 120 becomes 100, and an absent value gives 80.
  const int widget_opacity = clamp_widget_opacity(opacity);
  const std::string theme = window_kit::resolve_theme(app, theme_arg);
  const Json context = with_language(dispatch_3d_context(team_id, team_name, theme, widget_opacity, snapshot), lang);

  // The wait ends after two seconds at the latest and its outcome is not looked at: the build goes
  // on either way.
  if (auto old = app.window(kLauncherLabel)) {
    (void)framework::request_close(app, *old);
    // The close request runs on the main thread first; one turn there lets
    // the old launcher go before the new one takes its label.
    (void)app.run_on_main([] {}).wait_for(std::chrono::seconds(2));
  }
  auto o = workbench_options(kLauncherLabel, launcher_url(theme, widget_opacity, context));
  o.resizable = false;
  o.maximizable = false;
  o.visible = true;
  o.focused = true;
  const auto& f = widget_flags();
  o.init_scripts = {
      window_kit::child_app_state_script(f.day_elevated.load() || f.month_elevated.load(), window_kit::kGlobalStateAttribute)};
  auto built = app.build_window(std::move(o));
  if (!built) return fail(built.error());
  dress(app, **built, kLauncherLabel, theme);
  window_kit::bring_window_to_front(app, **built);
  return ok();
}

// Builds or re-targets the workbench for a context already read.
CommandResult place_workbench(App& app, const Json& context) {
  // Read without a check: the context must come from read_dispatch_3d_context, which puts a
  // resolved theme string in it.
  const std::string theme = context["theme"].get<std::string>();
  const std::string url = workbench_url(theme, context);
  const std::string init = dispatch_3d_ctx_script(context);

  // A workbench that exists is reused. It is hidden first, so the previous team's page is not on
  // view during the navigation, and show_loading brings it back.
  if (auto window = app.window(kWorkbenchLabel)) {
    (void)window->hide();
    dress(app, *window, kWorkbenchLabel, theme);
    // The web view runs its initialization script again at the load the
    // navigation starts: it must already hold this team's context.
    window->set_init_script(0, init);
    // The script stores the context and then navigates. When it cannot run, no page will come to
    // replace the launcher, so the launcher is closed too.
    if (!window->eval(dispatch_3d_retarget_script(context, url))) {
      close_launcher(app);
      return fail("window `" + std::string(kWorkbenchLabel) + "` could not run the script");
    }
    window->set_url(url);
    return ok();
  }

  // WebView2 wants the same browser arguments from everyone using one data folder, and the
  // workbench has its own set. The separate folder also means separate localStorage, which is why
  // the context script writes opacity and language there.
  const auto folder = platform::local_app_data_dir(app.config().identifier) / kWorkbenchDataFolder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(ec.message());

  auto o = workbench_options(kWorkbenchLabel, url);
  o.resizable = true;
  o.maximizable = true;
  o.visible = false;
  o.focused = false;
  o.browser_args = kWorkbenchBrowserArgs;
  o.data_directory = folder.string();
  // This must stay the first script: a re-target replaces slot 0.
  o.init_scripts = {init};
  auto built = app.build_window(std::move(o));
  if (!built) {
    close_launcher(app);
    stderr_line("[open_dispatch_3d_workbench] create window failed: " + built.error());
    return fail(built.error());
  }
  // Built hidden; its page must still draw its first frame before the swap.
  (void)framework::set_render_hidden(app, **built);
  // Cleared before the listener is attached, so a close request it records is not overwritten
  // here.
  dispatch_3d_closing() = false;
  (*built)->listen_events([](framework::WindowEventKind kind, const Json&) { on_dispatch_3d_window_event(kind); });
  dress(app, **built, kWorkbenchLabel, theme);
  return ok();
}

// Takes the call by value and answers through its responder, because the answer may come after
// this function returns. Each path answers exactly once.
void prepare_workbench(App& app, Call call) {
  ArgReader a(call);
  auto raw = a.required<Json>("context");
  if (a.failed()) return call.responder.answer(fail(a.error()));
  auto context = read_dispatch_3d_context(app, raw);
  if (!context) return call.responder.answer(fail(context.error()));
  if (!dispatch_3d_closing().load()) return call.responder.answer(place_workbench(app, *context));
  // The wait lasts up to 200 steps of 25 ms, about 5 seconds. The callback owns copies of the
  // responder and context but only refers to the app, which must outlive it. It can run inside
  // this very call when the window is already gone.
  wait_for_closed_workbench(app, [&app, responder = call.responder, context = *context](bool gone) mutable {
    if (!gone) return responder.answer(fail("previous 3D workbench window is still closing"));
    // The window no longer exists here, so the flag is cleared without relying on its Destroyed
    // event.
    dispatch_3d_closing() = false;
    responder.answer(place_workbench(app, context));
  });
}

CommandResult report_progress(App& app, const Call& call) {
  ArgReader a(call);
  auto percent = a.required<std::int32_t>("percent");
  auto stage = a.required<std::string>("stage");
  auto vars = a.optional_or<Json>("vars", nullptr);
  if (a.failed()) return fail(a.error());
  // With no launcher to show it, progress is dropped and the command still succeeds.
  if (app.window(kLauncherLabel)) {
    app.emit("dispatch-3d-progress",
             Json{{"percent", std::clamp(percent, 0, 100)}, {"stage", stage}, {"vars", vars}});
  }
  return ok();
}

// The workbench is shown and focused before the launcher is asked to close, so a failure up to
// then leaves the launcher on screen.
CommandResult show_loading(App& app, const Call&) {
  auto window = app.window(kWorkbenchLabel);
  if (!window) return fail("3D workbench window not found");
  const std::string failed = "window `" + std::string(kWorkbenchLabel) + "` could not be ";
  if (!window->show()) return fail(failed + "shown");
  if (!window->set_focus()) return fail(failed + "focused");
  window_kit::bring_window_to_front(app, *window);
  if (auto launcher = app.window(kLauncherLabel); launcher && !framework::request_close(app, *launcher)) {
    return fail("window `" + std::string(kLauncherLabel) + "` could not be asked to close");
  }
  // Sent only after the whole swap has succeeded.
  app.emit("dispatch-3d-loading-visible", nullptr);
  return ok();
}

}  // namespace

// sync_body adapts the functions that return a result; prepare_workbench is listed bare because it
// answers for itself.
std::vector<CommandEntry> dispatch_3d_commands() {
  return {
      {"open_dispatch_3d_workbench", CommandMode::Task, sync_body(open_workbench)},
      {"prepare_dispatch_3d_workbench", CommandMode::Task, prepare_workbench},
      {"report_dispatch_3d_progress", CommandMode::Task, sync_body(report_progress)},
      {"show_dispatch_3d_workbench_loading", CommandMode::Task, sync_body(show_loading)},
  };
}

}  // namespace norlet::team
