#pragma once
// Where the card menu opens: at the pointer, pushed back inside the primary
// monitor when it would run past its right or bottom edge.
#include <cstdint>

#include "platform/win_records.h"

namespace norlet::notes {

platform::Point note_menu_position(int screen_width, int screen_height, double scale, std::int32_t x, std::int32_t y);

}  // namespace norlet::notes
