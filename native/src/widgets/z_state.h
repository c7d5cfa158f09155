#pragma once
// Where each widget stands in the z-order: on the desk, summoned above an
// application, or yielded behind one. One record per widget, both behind one
// lock that is held only for the copy in or out.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_constants.h"

namespace norlet::widgets {

enum class ZState { Desktop, SummonedAbove, YieldedBehind };

struct WidgetZState {
  ZState state = ZState::Desktop;
  platform::Hwnd target = 0;  // 0: none
  std::uint64_t generation = 0;
  bool operator==(const WidgetZState&) const = default;
};

const char* z_state_name(ZState state);

class WidgetZStates {
 public:
  // "desktop-month" names the month's record, every other view the day's.
  WidgetZState read(std::string_view view) const;
  // Stores state and target, bumps the generation; (old, new).
  std::pair<WidgetZState, WidgetZState> set(std::string_view view, ZState state, platform::Hwnd target);
  // With a target: every yielded view whose target differs follows it (its
  // generation grows by one). Returns both records, day first.
  std::pair<WidgetZState, WidgetZState> retarget_yielded(platform::Hwnd target);
  // The hook thread's foreground reconcile: summoned views yield to the
  // target and yielded ones follow it; generations grow only on a change.
  std::pair<WidgetZState, WidgetZState> yield_all_to(platform::Hwnd target);

 private:
  WidgetZState& slot(std::string_view view);
  mutable std::mutex mutex_;
  WidgetZState day_, month_;
};

}  // namespace norlet::widgets
