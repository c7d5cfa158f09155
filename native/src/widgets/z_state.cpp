/*
 * Keeps the z-order records of the day and month widgets and changes them under one mutex, so a
 * state, its target and its generation are seen together. Writers raise the generation, and
 * returned records are copies, so a caller can compare a copy with a later read to notice a change
 * in between. No window is moved here.
 */
#include "widgets/z_state.h"

#include "core/window_labels.h"

namespace norlet::widgets {

const char* z_state_name(ZState state) {
  switch (state) {
    case ZState::Desktop: return "Desktop";
    case ZState::SummonedAbove: return "SummonedAbove";
    case ZState::YieldedBehind: return "YieldedBehind";
  }
  return "Desktop";
}

// Returns a reference into the shared records, so the caller must already hold the mutex.
WidgetZState& WidgetZStates::slot(std::string_view view) { return view == kMonthLabel ? month_ : day_; }

WidgetZState WidgetZStates::read(std::string_view view) const {
  std::lock_guard lock(mutex_);
  return view == kMonthLabel ? month_ : day_;
}

std::pair<WidgetZState, WidgetZState> WidgetZStates::set(std::string_view view, ZState state, platform::Hwnd target) {
  std::lock_guard lock(mutex_);
  auto& s = slot(view);
  WidgetZState old = s;
  s.state = state;
  s.target = target;
  // Grows even when state and target are unchanged, unlike in the two methods below.
  ++s.generation;
  return {old, s};
}

std::pair<WidgetZState, WidgetZState> WidgetZStates::retarget_yielded(platform::Hwnd target) {
  std::lock_guard lock(mutex_);
  // A zero target changes nothing and makes the call a plain read of both records.
  if (target) {
    for (auto* s : {&day_, &month_}) {
      if (s->state == ZState::YieldedBehind && s->target != target) {
        s->target = target;
        ++s->generation;
      }
    }
  }
  return {day_, month_};
}

std::pair<WidgetZState, WidgetZState> WidgetZStates::yield_all_to(platform::Hwnd target) {
  std::lock_guard lock(mutex_);
  for (auto* s : {&day_, &month_}) {
    // Widgets on the desk stay there. A summoned one at generation 4 becomes yielded at 5;
    // repeating the call with the same target leaves it at 5.
    if (s->state == ZState::Desktop) continue;
    if (s->state == ZState::YieldedBehind && s->target == target) continue;
    s->state = ZState::YieldedBehind;
    s->target = target;
    ++s->generation;
  }
  return {day_, month_};
}

}  // namespace norlet::widgets
