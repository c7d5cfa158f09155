#pragma once
#include "framework/app.h"

namespace norlet {

namespace page_text {
extern const char* const widget_key_guard;
extern const char* const theme_bridge;
extern const char* const common_key_guard;
}  // namespace page_text

// Runs at every page-load event of every web view: the child-window app
// state, then the widgets' key guard, the theme bridge and the common key guard.
void inject_page_scripts(framework::App& app, framework::Window& window, framework::PageLoadPhase phase);

}  // namespace norlet
