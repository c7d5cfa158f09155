/*
 * Passes transparent composition on to the shell's neighbour calls and answers from the shell's
 * widget flags whether a widget is elevated. It keeps no state of its own.
 */
#include "reminders/desk_calls.h"

#include "lib/neighbours.h"
#include "shell/neighbour_calls.h"
#include "shell/stderr_line.h"

namespace norlet::reminders::desk {
namespace {
void missing(const std::string& tag, const std::string& what) {
  shell::stderr_line("[" + tag + "] " + what + " is not built yet");
}
}  // namespace

void force_transparent_compose(framework::App& app, framework::Window& window, const std::string& label) {
  shell::nb::force_transparent_compose(app, window, label);
}

void apply_desktop_icon_style(framework::App&, framework::Window&, const std::string& label) {
  missing(label, "apply_desktop_icon_style");
}

void install_card_no_minimize_hook(framework::App&, framework::Window&, const std::string& label) {
  missing(label, "install_card_no_minimize_hook");
}

void mark_active_popup(framework::App&, platform::Hwnd) {}
void clear_active_popup(framework::App&, platform::Hwnd) {}

// True if either the day or the month widget is elevated. The two flags are loaded one after the
// other, so the answer is a momentary reading and can be out of date once returned.
bool widget_elevated() {
  auto& f = shell::nb::widget_flags();
  return f.day_elevated.load() || f.month_elevated.load();
}

}  // namespace norlet::reminders::desk
