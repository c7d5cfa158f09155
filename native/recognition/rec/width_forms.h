// Full- and half-width forms as the line's script shows them: the model
// reads a colon between digits, a Latin line's bracket or stop in either
// width.
#pragma once

#include "recognition/rec/recognize.h"

namespace norlet::recognition {

// Narrows the full-width forms the Latin text around them decides: a sign
// between two ASCII characters (blanks aside), an opening bracket before an
// ASCII character and a closing one after it, a closing bracket as wide as
// the one it closes, and every full-width form, ideographic stop and comma
// of a reading with no ideograph, kana or hangul. A degree sign read before
// the degree Celsius sign is the letter C's. Characters keep their scores.
void narrow_latin_forms(RecognizedText& reading);

}  // namespace norlet::recognition
