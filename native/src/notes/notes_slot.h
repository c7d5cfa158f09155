#pragma once
// What the notes offer their neighbours through the Notes slot.
#include <memory>

#include "core/neighbours.h"

namespace norlet::notes {

std::shared_ptr<Notes> make_notes();

}  // namespace norlet::notes
