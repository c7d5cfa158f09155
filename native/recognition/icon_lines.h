// Boxes that hold an icon rather than text.
#pragma once

#include <vector>

#include "recognition/pipeline.h"
#include "recognition/rec/recognize.h"

namespace norlet::recognition {

// Drops the lines that are an icon read as a character: one character
// outside the Latin scripts (a CJK glyph, a star, a sign) in a box about one
// glyph wide (`icon_width` times its height at most), beside a longer line
// of the same row within `icon_reach` of its height, read with a score below
// `icon_min_score`. The model reads a real glyph there surely; an icon's
// strokes only look like one. A lone line of one character, one beside
// nothing or only beside other one-character boxes (a keypad), and a Latin
// letter or digit stay whatever they read.
std::vector<TextLine> drop_icon_lines(std::vector<TextLine> lines, const OcrPipelineConfig& config);

// Drops an icon read at the start of a reading: a character that is neither
// ASCII nor a Latin letter, set apart by a space from at least two more,
// read with a probability below `icon_min_score`; or, against the text, a
// symbol (a star, a tick, a reference mark) before an ideograph, which the
// model reads surely, or a closing mark (a comma, a bracket) no text starts
// with. Its text, characters and score are those of the rest.
void drop_leading_icon(RecognizedText& reading, const OcrPipelineConfig& config);

}  // namespace norlet::recognition
