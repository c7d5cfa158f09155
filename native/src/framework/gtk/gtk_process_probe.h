#pragma once
// Which web process a view's page runs in. WebKit does not say; a small web
// extension, loaded only when the test channel runs, answers from inside.
#include <functional>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace norlet::framework {

// The extension's folder beside the program, when the build put it there.
std::optional<std::string> process_probe_dir();

// `done` gets the pid, or 0 when the page cannot tell (no extension, no page
// loaded yet, the process gone). Main thread.
void ask_web_process_id(WebKitWebView* web, std::function<void(long pid)> done);

}  // namespace norlet::framework
