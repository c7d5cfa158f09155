// Masked text (a password field's dots) read from the line's shapes: the
// model reads a run of dots as stops and stray signs, scored low.
#pragma once

#include <cstddef>

#include "recognition/rec/line_gaps.h"
#include "recognition/rec/recognize.h"

namespace norlet::recognition {

// The number of masking dots the line shows: three or more round blobs of
// one size set at even steps, and nothing else but thin edges (a field's
// border) at either end; 0 when the line is anything else.
std::size_t masking_dots(const LineGaps& gaps);

// When `reading` holds only signs (no letter, digit or ideograph) other
// than a run of stars, and the line shows masking dots, the reading becomes
// that many `•`, each scored `score`.
void read_masking_dots(RecognizedText& reading, const LineGaps& gaps, float score);

}  // namespace norlet::recognition
