/*
 * Applies the app state chosen by the window's label, then evaluates the page scripts; only the
 * day and month windows get the widget key guard.
 */
#include "lib/page_load.h"

#include "window_kit/child_app_state.h"
#include "core/window_labels.h"

namespace norlet {

void inject_page_scripts(framework::App& app, framework::Window& window, framework::PageLoadPhase) {
  const auto& label = window.label();
  window_kit::apply_child_app_state(app, window, window_kit::global_app_state_for(label));
  if (label == kDayLabel || label == kMonthLabel) window.eval(page_text::widget_key_guard);
  window.eval(page_text::theme_bridge);
  window.eval(page_text::common_key_guard);
}

}  // namespace norlet
