#pragma once
// Window texts are read into fixed UTF-16 buffers: the longest prefix of a
// UTF-8 text that fits a number of UTF-16 units, cut between characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace norlet::text {

inline std::string utf16_prefix(std::string_view utf8, std::size_t max_units) {
  std::size_t units = 0, i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    std::size_t need = len == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
    if (i + len > utf8.size() || units + need > max_units) break;
    units += need;
    i += len;
  }
  return std::string(utf8.substr(0, i));
}

}  // namespace norlet::text
