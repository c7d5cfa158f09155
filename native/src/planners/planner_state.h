#pragma once
// What the habits and anniversaries keep per application: the running
// anniversary drags. The flag the widgets read is set while at least one
// drag runs, so the first of two drags to end does not clear it for the other.
#include <atomic>
#include <mutex>

#include "framework/app.h"

namespace norlet::planners {

class PlannerState {
 public:
  void drag_started(framework::App& app);
  void drag_ended(framework::App& app);
  bool anniv_drag_active() const { return active_.load(); }
  int running_drags() const;

 private:
  mutable std::mutex mutex_;
  int drags_ = 0;
  std::atomic<bool> active_{false};
};

PlannerState& planner_state(framework::App& app);

}  // namespace norlet::planners
