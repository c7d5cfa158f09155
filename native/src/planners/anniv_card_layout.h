#pragma once
// Where anniversary cards go and how big they are: the window size of each
// card template, and the row that new cards without a place form across the
// primary monitor.
#include <optional>
#include <string>
#include <vector>

#include "framework/json.h"

namespace norlet::planners {

inline constexpr const char* kAnnivCardPrefix = "anniv-card-";
inline constexpr double kCardMinWidth = 140, kCardMinHeight = 90;

struct CardSize {
  double width = 0, height = 0;
  bool operator==(const CardSize&) const = default;
};

// `data.template` when it is a text, else "pass".
std::string card_template(const Json& data);
// By exact (case-sensitive) template name; unknown names get the pass size.
CardSize template_size(const std::string& name);
// The template's size with the explicit width and height, each on its own.
CardSize card_size(const Json& data, std::optional<double> w, std::optional<double> h);

struct RowCard {
  double width = 0;  // logical
  int x = 0;         // physical, for the order
};
struct RowPlacement {
  std::vector<int> others_x;  // in the order of `others` after sorting by x
  int new_x = 0;
  int y = 0;
};
// The other cards sorted by x, then one row centred on the monitor's full
// width, 48 logical pixels down, 16 apart, the new card at the right end.
// `others` is sorted in place.
RowPlacement row_layout(std::vector<RowCard>& others, double new_width, double monitor_width_logical, double scale);

}  // namespace norlet::planners
