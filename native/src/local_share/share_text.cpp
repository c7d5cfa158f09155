/*
 * Converts between UTF-8 and code points and writes bytes as hex; the functions keep no state.
 */
#include "local_share/share_text.h"

namespace norlet::local_share {

std::vector<char32_t> utf8_scalars(std::string_view text) {
  // This policy replaces ill-formed bytes instead of refusing the text, so there is a result to
  // take for such input too.
  auto scalars = text::decode_utf8(text, text::Utf8Policy::ReplacePerByte);
  return std::vector<char32_t>(scalars->begin(), scalars->end());
}

std::string utf8_from_scalars(const std::vector<char32_t>& scalars) {
  return text::encode_utf8(std::u32string_view(scalars.data(), scalars.size()));
}

std::string hex_lower(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High digit first: 0x0A becomes "0a".
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xF];
  }
  return out;
}

}  // namespace norlet::local_share
