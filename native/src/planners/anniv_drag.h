#pragma once
// Pulling an anniversary out of the day widget onto the desktop: the card
// follows the pointer while the left button is held, and stays where it is
// released, unless that is over the day widget itself.
#include <optional>
#include <string>
#include <vector>

#include "core/command.h"
#include "platform/desktop.h"

namespace norlet::planners {

inline constexpr std::uint64_t kDragFlagDelayMs = 40;
inline constexpr std::uint64_t kDragFrameMs = 16;
inline constexpr std::uint64_t kDragGiveUpMs = 10000;
inline constexpr std::uint64_t kReshowMs = 2000;
inline constexpr std::uint64_t kReshowStepMs = 50;
inline constexpr double kGripMargin = 8;

struct DragRecord {
  std::string label, id, data;
  std::optional<platform::Point> start;       // physical
  std::optional<platform::Rect> day;          // physical, edges included
  std::optional<platform::Point> previous;    // the card's place before the drag
  int off_x = 0, off_y = 0;                   // physical grip offsets
};

// The grip offset along one axis: the press point (or the middle) held to
// [8, size - 8] logical pixels, then scaled to physical.
int grip_offset(std::optional<double> offset, double size, double scale);
// Whether a release at `c` cancels: inside the day widget, edges included.
bool release_cancels(const std::optional<platform::Rect>& day, platform::Point c);


}  // namespace norlet::planners
