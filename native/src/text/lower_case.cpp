/*
 * Lower-cases UTF-8 text, with a short path for pure ASCII and ICU for the rest.
 */
#include "text/lower_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "text/ascii_utf8.h"

namespace norlet::text {

std::string unicode_lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // In the root locale both paths agree on ASCII, so ICU's two conversions are saved.
  if (ascii) return ascii_lower(text);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace norlet::text
