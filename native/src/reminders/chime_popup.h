#pragma once
// The chime card's size for a layout id.
#include <string_view>

namespace norlet::reminders {

struct ChimeSize {
  int width = 0, height = 0;
  bool operator==(const ChimeSize&) const = default;
};

ChimeSize chime_size(std::string_view style);

}  // namespace norlet::reminders
