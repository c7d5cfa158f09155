#include "reminders/reminders_state.h"

#include <mutex>

namespace norlet::reminders {

RemindersState& reminders_state(framework::App& app) {
  static std::mutex registration;
  if (auto s = app.try_state<RemindersState>()) return *s;
  std::lock_guard lock(registration);
  if (auto s = app.try_state<RemindersState>()) return *s;
  auto s = std::make_shared<RemindersState>();
  app.states().manage<RemindersState>(s);
  return *s;
}

}  // namespace norlet::reminders
