#pragma once
// The child windows' app state: under the dark theme the ordinary application
// windows are glass over the desktop, and turn solid while the user works in
// the application (a widget raised above other programs) or while another
// program's window lies beneath them. One follower thread per child window
// looks beneath it every 150 ms.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/render_hidden.h"

namespace norlet::window_kit {

inline constexpr const char* kGlobalStateAttribute = "data-pc-child-global-app-state";
inline constexpr const char* kUnderlayStateAttribute = "data-pc-child-underlay-app-state";
inline constexpr std::uint64_t kFollowerPeriodMs = 150;
inline constexpr int kUnderlayWalkLimit = 4000;
inline constexpr int kUnderlayGrid = 10;
inline constexpr double kUnderlayThreshold = 0.01;
inline constexpr const char* kDeskWidgetProp = framework::kDeskLevelProp;

enum class Underlay { NotMeasured, Off, On };

struct ChildMemory {
  std::uint64_t generation = 0;
  Underlay last = Underlay::NotMeasured;
};

// Child windows followed for what lies beneath them, and each label's generation.
struct ChildFollowState {
  std::mutex followed_mutex;
  std::map<std::string, platform::Hwnd> followed;
  std::mutex memory_mutex;
  std::map<std::string, ChildMemory> memory;
};

ChildFollowState& child_follow_state(framework::App& app);

// The page script that sets or removes one source attribute and derives the solid look.
std::string child_app_state_script(bool enabled, std::string_view source);
bool is_child_window_label(std::string_view label);
// A desktop widget is raised above other programs: child windows turn solid.
bool widget_raised();

// The global app state a window gets: a raised widget, or the assistant summoned over an application.
bool global_app_state_for(std::string_view label);

void apply_child_app_state(framework::App& app, framework::Window& window, bool active);
// Every open child window gets the global app state it should have now.
void sync_child_window_app_state(framework::App& app);
std::uint64_t remember_child_app_state(framework::App& app, const std::string& label);
bool update_child_underlay_state(framework::App& app, const std::string& label, std::uint64_t generation,
                                 bool covered);
bool is_current_child_generation(framework::App& app, const std::string& label, std::uint64_t generation);
void forget_child_window(framework::App& app, const std::string& label, platform::Hwnd hwnd);
void apply_child_underlay_state(framework::App& app, framework::Window& window, bool covered);
bool detect_underlay_app_state(framework::App& app, platform::Hwnd hwnd);
// The last state measured for the label's current generation (tests, reload).
std::optional<bool> last_underlay_state(framework::App& app, const std::string& label);

// One follower: a tick looks beneath the window once; false when it ends.
class ChildFollower {
 public:
  ChildFollower(framework::App& app, std::string label, std::uint64_t generation, platform::Hwnd hwnd)
      : app_(app), label_(std::move(label)), generation_(generation), hwnd_(hwnd) {}
  bool tick();

 private:
  framework::App& app_;
  std::string label_;
  std::uint64_t generation_;
  platform::Hwnd hwnd_;
};

}  // namespace norlet::window_kit
