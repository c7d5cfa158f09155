/*
 * Reads a version text into its numbers and optional suffixes, and writes it back in the same
 * form. parse cuts the suffixes off from the right, then reads three dot-separated numbers.
 */
#include "framework/context.h"

#include <charconv>

namespace norlet::framework {
namespace {
bool parse_number(std::string_view part, std::uint64_t& out) {
  // Refuses an empty part and a leading zero: "0" passes, "01" does not.
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
  auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  // The whole part must be digits, so "3x" fails, as does a number too large for 64 bits.
  return ec == std::errc() && p == part.data() + part.size();
}
}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build part goes first because it may itself hold a '-': "1.2.3+b-5" has build "b-5" and no
  // pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (v.build.empty()) return std::unexpected("empty build metadata in " + std::string(text));
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (v.pre.empty()) return std::unexpected("empty pre-release in " + std::string(text));
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    auto piece = i < 2 ? core.substr(0, dot) : core;
    if ((i < 2 && dot == std::string_view::npos) || !parse_number(piece, *parts[i])) {
      return std::unexpected("invalid version: " + std::string(text));
    }
    if (i < 2) core = core.substr(dot + 1);
  }
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

}  // namespace norlet::framework
