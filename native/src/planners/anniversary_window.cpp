// The anniversary window: the one floating form where anniversaries are
// added, edited and looked at. What it shows travels through the shared
// storage and the `anniv-pending-action` event, not through the command.
#include "core/diagnostics.h"
#include "core/neighbours.h"
#include "planners/planners_commands.h"
#include "window_kit/gated_command.h"
#include "window_kit/child_app_state.h"
#include "window_kit/window_helpers.h"

namespace norlet::planners {
namespace {
using framework::App;
using framework::Call;

// Builds the window hidden and unfocused, so that it appears only when open_anniversary_window
// shows it after a successful build.
framework::WindowOptions anniversary_options() {
  auto o = window_kit::webview_window(kAnniversaryLabel, "anniversary.html");
  o.title = "倒数纪念日";
  o.width = 444;
  o.height = 666;
  o.center = true;
  o.resizable = false;
  o.maximizable = false;
  o.minimizable = true;
  o.visible = false;
  o.focused = false;
  o.decorations = false;
  o.shadow = false;
  o.skip_taskbar = false;
  o.always_on_top = false;
  o.always_on_bottom = false;
  // The page draws the whole visible form: there is no system frame or shadow, and the background
  // is transparent too.
  o.transparent = true;
  o.background = window_kit::kTransparent;
  o.init_scripts = {window_kit::child_app_state_script(window_kit::widget_raised(), window_kit::kGlobalStateAttribute)};
  return o;
}

// Keeps to one window: if it is open it is just brought to the front, and a closed one is built
// anew.
CommandResult open_anniversary_window(App& app, const Call&) {
  if (auto open = app.window(kAnniversaryLabel); open && !open->closed()) {
    window_kit::bring_window_to_front(app, *open);
    return ok();
  }
  auto built = app.build_window(anniversary_options());
  // The build error goes both to the log and back to the caller.
  if (!built) {
    stderr_line("[open_anniversary_window] 创建窗口失败: " + built.error());
    return fail(built.error());
  }
  auto& window = **built;
  // A window that cannot be shown fails the command before any attempt to raise it.
  if (!window.show()) return fail("window `" + std::string(kAnniversaryLabel) + "` could not be shown");
  window_kit::bring_window_to_front(app, window);
  return ok();
}

}  // namespace

std::vector<CommandEntry> anniversary_window_commands() {
  return {{"open_anniversary_window", CommandMode::Task, sync_body(open_anniversary_window)}};
}

}  // namespace norlet::planners
