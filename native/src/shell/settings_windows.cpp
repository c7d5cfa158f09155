/*
 * Opens, reuses and closes the shell's child windows, each described by a constant AppWindowSpec.
 * For a new window the theme is resolved and put into the page URL, the spec becomes
 * WindowOptions, and build creates the window. A window that is already open is found by its label
 * instead: the settings page then gets its section and theme as events, while the other pages are
 * just brought forward. The command wrappers read the arguments and turn the std::expected results
 * into command results.
 */
#include "shell/settings_windows.h"

#include "core/try.h"
#include "window_kit/child_app_state.h"
#include "shell/shell_commands.h"
#include "core/diagnostics.h"
#include "window_kit/window_helpers.h"

namespace norlet::shell {
using window_kit::bring_window_to_front;
using window_kit::child_app_state_script;
using window_kit::global_app_state_for;
using window_kit::is_dark_theme;
using window_kit::kGlobalStateAttribute;
using window_kit::kLightWindowBackground;
using window_kit::kTransparent;
using window_kit::page_url;
using window_kit::resolve_theme;
using window_kit::set_background;
using window_kit::webview_window;
namespace {
using framework::App;
using framework::Call;
using framework::Window;
using framework::WindowOptions;

constexpr const char* kSettings = "settings";

// The label is the key by which app.window finds the window again, so no two specs may share one.
// With max_size empty, options_for leaves the maximum that webview_window set.
struct AppWindowSpec {
  const char* label;
  const char* page;
  const char* title;
  int width, height, min_width, min_height;
  std::optional<std::pair<int, int>> max_size;
  bool resizable, maximizable;
};

const AppWindowSpec kSettingsSpec{kSettings, "settings.html", "设置", 820, 580, 680, 460, std::nullopt, true, true};
const AppWindowSpec kAboutSpec{"about", "about.html", "关于", 360, 480, 340, 460, std::pair{420, 600}, false, false};
const AppWindowSpec kFeedbackSpec{"feedback", "feedback.html", "意见反馈", 420, 540, 400, 500, std::nullopt, false, false};

bool global_app_state_now() {
  return global_app_state_for("settings");  // every one of these is a child window
}

WindowOptions options_for(const AppWindowSpec& spec, std::string url, framework::Rgba background) {
  auto o = webview_window(spec.label, std::move(url));
  o.title = spec.title;
  o.width = spec.width;
  o.height = spec.height;
  o.min_width = spec.min_width;
  o.min_height = spec.min_height;
  if (spec.max_size) {
    o.max_width = spec.max_size->first;
    o.max_height = spec.max_size->second;
  }
  o.resizable = spec.resizable;
  o.maximizable = spec.maximizable;
  o.decorations = false;
  o.shadow = false;
  o.transparent = true;
  o.background = background;
  o.center = true;
  o.skip_taskbar = false;
  o.visible = true;
  o.focused = true;
  // The state is read while the options are made, so the script carries the value it had when the
  // window was built.
  o.init_scripts = {child_app_state_script(global_app_state_now(), kGlobalStateAttribute)};
  return o;
}

std::expected<std::shared_ptr<Window>, std::string> build(App& app, const AppWindowSpec& spec, std::string url,
                                                          framework::Rgba background) {
  auto built = app.build_window(options_for(spec, std::move(url), background));
  if (!built) return built;
  // The window was built with its colour; the model records it the same way a later change does.
  set_background(app, **built, background);
  return built;
}

// Redirects an open settings page through events rather than a new URL, so nothing here reloads
// it. The theme is expected to be resolved already; an empty one sends no theme event.
void retarget_settings(App& app, Window& window, const std::string& section, const std::string& theme) {
  app.emit_to(kSettings, "settings-section", section);
  set_background(app, window, kTransparent);
  if (!theme.empty()) app.emit_to(kSettings, "settings-theme", theme);
  bring_window_to_front(app, window);
}

// `command` serves as the tag of the log line when building fails; the error itself also goes back
// to the caller.
std::expected<void, std::string> open_plain(App& app, const AppWindowSpec& spec, const std::string& command,
                                            const std::string& theme_arg) {
  // For a window that is already open theme_arg is not looked at, so asking again with another
  // theme does not change the page.
  if (auto open = app.window(spec.label)) {
    bring_window_to_front(app, *open);
    return {};
  }
  auto theme = resolve_theme(app, theme_arg);
  auto url = page_url(spec.page, {{"theme", theme}});
  auto background = is_dark_theme(theme) ? kTransparent : kLightWindowBackground;
  auto built = build(app, spec, url, background);
  if (!built) {
    stderr_line("[" + command + "] 创建窗口失败: " + built.error());
    return std::unexpected(built.error());
  }
  bring_window_to_front(app, **built);
  return {};
}

// A section or theme that was not given becomes an empty string. An argument that cannot be read
// fails the command before any window is touched.
CommandResult open_settings_command(App& app, const Call& call) {
  auto section = framework::optional_arg<std::string>(call, "section");
  if (!section) return fail(section.error());
  auto theme = framework::optional_arg<std::string>(call, "theme");
  if (!theme) return fail(theme.error());
  if (auto done = open_settings_window(app, section->value_or(""), theme->value_or("")); !done) return fail(done.error());
  return ok();
}

CommandResult close_settings_command(App& app, const Call&) {
  close_settings_window(app);
  return ok();
}

// Open is a template argument, so each instantiation is a plain function that sync_body can take
// like the other commands. It must accept the app and a theme string and return a std::expected
// with a string error.
template <auto Open>
CommandResult open_plain_command(App& app, const Call& call) {
  auto theme = framework::optional_arg<std::string>(call, "theme");
  if (!theme) return fail(theme.error());
  if (auto done = Open(app, theme->value_or("")); !done) return fail(done.error());
  return ok();
}
}  // namespace

// Unlike show_settings_window, this puts a reused window back to the spec's size and into the
// middle of the work area, and it reports a failed build to the caller.
std::expected<void, std::string> open_settings_window(App& app, const std::string& section, const std::string& theme_arg) {
  auto theme = resolve_theme(app, theme_arg);
  if (auto open = app.window(kSettings)) {
    stderr_line("[open_settings_window] reuse existing, section='" + section + "'");
    open->set_size(kSettingsSpec.width, kSettingsSpec.height);
    // Measured after the resize, so the centring uses the new outer size. With a work area 1920
    // wide starting at 0 and a window 820 wide, the left edge is (1920 - 820) / 2 = 550. Without a
    // rectangle the position is left alone.
    if (auto r = open->outer_rect()) {
      auto work = app.desktop().work_area();
      open->set_position(work.left + (work.width() - r->width()) / 2, work.top + (work.height() - r->height()) / 2);
    }
    retarget_settings(app, *open, section, theme);
    return {};
  }
  stderr_line("[open_settings_window] new window, section='" + section + "', theme='" + theme + "'");
  auto built = build(app, kSettingsSpec, page_url(kSettingsSpec.page, {{"section", section}, {"theme", theme}}),
                     kTransparent);
  NORLET_TRY(built);
  (*built)->show();
  (*built)->set_focus();
  return {};
}

// A failed build ends here without a message, as the function has no result to carry it.
void show_settings_window(App& app, const std::string& section, const std::optional<std::string>& theme_arg) {
  auto theme = resolve_theme(app, theme_arg.value_or(""));
  if (auto open = app.window(kSettings)) {
    retarget_settings(app, *open, section, theme);
    return;
  }
  auto built = build(app, kSettingsSpec, page_url(kSettingsSpec.page, {{"section", section}, {"theme", theme}}),
                     kTransparent);
  if (!built) return;
  (*built)->show();
  (*built)->set_focus();
}

std::expected<void, std::string> open_about_window(App& app, const std::string& theme) {
  return open_plain(app, kAboutSpec, "open_about_window", theme);
}

std::expected<void, std::string> open_feedback_window(App& app, const std::string& theme) {
  return open_plain(app, kFeedbackSpec, "open_feedback_window", theme);
}

// With no settings window open this does nothing, and the close command still succeeds.
void close_settings_window(App& app) {
  if (auto open = app.window(kSettings)) (void)open->close();
}

std::vector<CommandEntry> settings_window_commands() {
  return {
      {"open_settings_window", CommandMode::Task, sync_body(open_settings_command)},
      {"close_settings_window", CommandMode::Task, sync_body(close_settings_command)},
      {"open_about_window", CommandMode::Task, sync_body(open_plain_command<open_about_window>)},
      {"open_feedback_window", CommandMode::Task, sync_body(open_plain_command<open_feedback_window>)},
  };
}

}  // namespace norlet::shell
