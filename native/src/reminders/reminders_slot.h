#pragma once
// What the reminders give the other subsystems through their neighbour slot.
#include <memory>

#include "core/neighbours.h"

namespace norlet::reminders {

std::shared_ptr<Reminders> make_reminders();

}  // namespace norlet::reminders
