#pragma once
// The widgets' input-hook thread: global mouse, keyboard and window-event
// hooks that see what happens outside the widgets' own windows (clicks on
// applications, Win+D, foreground changes) and hand every piece of window
// work to the main thread. The hook procedures only read and swap atomics,
// take short locks and ask the window manager a few quick questions.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "widgets/runtime_state.h"

namespace norlet::widgets {

inline constexpr std::uint32_t kHookStopWaitMs = 5000;

// Installs the hooks and pumps the calling thread's messages until the loop
// gets WM_QUIT; the hooks are removed before it returns.
void widget_hook_thread(WidgetRuntime& rt);

platform::LResult widget_mouse_hook(WidgetRuntime& rt, int code, platform::WParam msg, platform::LParam info);
platform::LResult widget_keyboard_hook(WidgetRuntime& rt, int code, platform::WParam msg, platform::LParam info);
void widget_win_event_hook(WidgetRuntime& rt, std::uint32_t event, platform::Hwnd hwnd);

// The desktop or a taskbar holds the foreground.
bool foreground_is_shell_or_taskbar(const platform::Desktop& d);

// The closures the hooks dispatch; they run on the main thread.
void widget_click_summon(framework::App& app);
void external_click_yield(framework::App& app, platform::Hwnd clicked);
void foreground_reconcile(framework::App& app, platform::Hwnd window);
void lifecycle_reconcile(framework::App& app);
void win_d_restore_transaction(framework::App& app);
// An ordinary application overlaps the day widget from above.
bool day_hit_under_foreground_app(framework::App& app, framework::Window& day);

// Queues fn on the main thread of the runtime's application. Without one
// the answer is NoApp; a main loop that refuses is Failed.
enum class Dispatch { Queued, NoApp, Failed };
Dispatch dispatch_to_main(WidgetRuntime& rt, std::function<void(framework::App&)> fn);

// The one hook thread of the served application: started by the setup step,
// stopped by the widgets' teardown, which waits until the hooks are gone.
class HookThreadControl {
 public:
  // Runs the hook thread for the application unless one runs already or
  // the application is on its way out.
  void run(framework::App* app);
  void serve(framework::App* app);
  // Ends the loop of the application's hook thread and waits for it.
  void stop(framework::App* app);

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  framework::App* served_ = nullptr;
  framework::App* running_for_ = nullptr;
  std::uint32_t thread_ = 0;
};
HookThreadControl& hook_thread_control();

}  // namespace norlet::widgets
