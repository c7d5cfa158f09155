/*
 * Pure calculations for card sizes and positions, without touching a window. Widths and gaps are
 * logical until row_layout multiplies by the scale and rounds to physical pixels.
 */
#include "planners/anniv_card_layout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace norlet::planners {
namespace {

inline constexpr double kRowGap = 16, kRowTop = 48;

int rounded(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

std::string card_template(const Json& data) {
  if (data.is_object()) {
    auto it = data.find("template");
    if (it != data.end() && it->is_string()) return it->get<std::string>();
  }
  return "pass";
}

CardSize template_size(const std::string& name) {
  static const std::map<std::string, CardSize> sizes = {
      {"ink", {312, 180}},   {"ring", {168, 198}},     {"flip", {312, 192}},   {"herb", {312, 180}},
      {"quon", {312, 184}},  {"days", {312, 184}},     {"heart", {168, 204}},  {"stars", {312, 196}},
      {"ticket", {312, 132}}, {"horizon", {312, 192}}, {"polaroid", {170, 190}},
  };
  auto it = sizes.find(name);
  return it == sizes.end() ? CardSize{312, 100} : it->second;
}

CardSize card_size(const Json& data, std::optional<double> w, std::optional<double> h) {
  CardSize s = template_size(card_template(data));
  if (w) s.width = *w;
  if (h) s.height = *h;
  return s;
}

RowPlacement row_layout(std::vector<RowCard>& others, double new_width, double monitor_width_logical, double scale) {
  std::stable_sort(others.begin(), others.end(), [](const RowCard& a, const RowCard& b) { return a.x < b.x; });
  double total = new_width;
  for (const auto& c : others) total += c.width + kRowGap;
  // With 1920 logical pixels, two cards of 312 and a new one of 168, the total is 824 and the row
  // starts at 548; the new card lands at 1204. A row wider than the monitor starts at 0 and runs
  // off the right.
  double start = std::max(0.0, (monitor_width_logical - total) / 2);
  RowPlacement out;
  double at = start;
  for (const auto& c : others) {
    // The running position stays unrounded, so rounding errors do not add up along the row.
    out.others_x.push_back(rounded(at * scale));
    at += c.width + kRowGap;
  }
  out.new_x = rounded(at * scale);
  out.y = rounded(kRowTop * scale);
  return out;
}

}  // namespace norlet::planners
