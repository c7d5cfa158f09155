/*
 * Makes the popups' per-application state on first use and returns it.
 */
#include "reminders/reminders_state.h"

namespace norlet::reminders {

RemindersState& reminders_state(framework::App& app) {
  return app.states().get_or_make<RemindersState>([&] { return std::make_shared<RemindersState>(); });
}

}  // namespace norlet::reminders
