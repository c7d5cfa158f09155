#pragma once
// Off the screen for real: the model hides a window at once, a display some
// turns of the main loop later, and a compositor a frame after that. A
// backend with a display puts its wait here; without one, the model's word
// is the screen's.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace norlet::framework {

class App;
class Window;

// true once none of the windows shows on the display; false when the deadline came first.
using OffScreenWait =
    std::function<bool(const std::vector<std::shared_ptr<Window>>& windows, std::chrono::steady_clock::time_point deadline)>;

// The backend's wait for this application (nothing: the model's word stands).
void set_off_screen_wait(App& app, OffScreenWait wait);
// Any thread; at most `bound`.
bool wait_off_screen(App& app, const std::vector<std::shared_ptr<Window>>& windows, std::chrono::milliseconds bound);

}  // namespace norlet::framework
