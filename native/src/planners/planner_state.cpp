/*
 * Counts the running drags under a mutex and notifies the desktop widgets only when the count
 * leaves or returns to zero.
 */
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
  // The check for zero keeps a surplus call from driving the count negative.
  if (drags_ > 0 && --drags_ == 0) {
    active_.store(false);
    neighbours::desktop_widgets()->set_anniv_drag_active(app, false);
  }
}

int PlannerState::running_drags() const {
  std::lock_guard lock(mutex_);
  return drags_;
}

// Created on first use and kept with the application's states.
PlannerState& planner_state(framework::App& app) {
  return app.states().get_or_make<PlannerState>([&] { return std::make_shared<PlannerState>(); });
}

}  // namespace norlet::planners
