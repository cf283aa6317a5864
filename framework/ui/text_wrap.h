// text_wrap: breaks one line of text into lines that are each no wider than a width
// when drawn in a font at a line height (the height a label of that size draws its
// text at). Breaks fall at blanks, which are dropped there; a word wider than the
// width on its own is cut between two characters. At most max_lines lines come out:
// a text that needs more ends the last one with "…", so the work stays bounded
// however long the text is.
#pragma once

#include "framework/core/array.h"
#include "framework/core/string.h"

namespace tessel {

class font;

// The text as one line when there is no face or no width to measure against.
array<string> wrap_text(const font* f, text_ref text, double line_height, double width, int32_t max_lines);

}  // namespace tessel
