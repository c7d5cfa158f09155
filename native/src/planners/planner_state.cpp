#include "planners/planner_state.h"

#include "core/neighbours.h"

namespace norlet::planners {

void PlannerState::drag_started(framework::App& app) {
  std::lock_guard lock(mutex_);
  if (++drags_ == 1) {
    active_.store(true);
    neighbours::desktop_widgets()->set_anniv_drag_active(app, true);
  }
}

void PlannerState::drag_ended(framework::App& app) {
  std::lock_guard lock(mutex_);
  if (drags_ > 0 && --drags_ == 0) {
    active_.store(false);
    neighbours::desktop_widgets()->set_anniv_drag_active(app, false);
  }
}

int PlannerState::running_drags() const {
  std::lock_guard lock(mutex_);
  return drags_;
}

PlannerState& planner_state(framework::App& app) {
  static std::mutex registration;
  if (auto s = app.try_state<PlannerState>()) return *s;
  std::lock_guard lock(registration);
  if (auto s = app.try_state<PlannerState>()) return *s;
  auto s = std::make_shared<PlannerState>();
  app.states().manage<PlannerState>(s);
  return *s;
}

}  // namespace norlet::planners
