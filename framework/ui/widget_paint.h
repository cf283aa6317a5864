// Drawing helpers the controls share: pixel rounding of scaled constants and one line
// of text fitted into a box and drawn with a slot's font.
#pragma once

#include "framework/core/text_ref.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/rect.h"

namespace tessel {

class canvas;
class font;

// Rounds half away from zero, as every scaled pixel constant of the controls is.
inline int32_t round_px(double v) { return int32_t(v < 0 ? v - 0.5 : v + 0.5); }

// Where a text goes inside a box: the baseline origin, its measured width and the run
// options ready for drawing.
struct fitted_text {
    double x = 0;
    double y = 0;
    double width = 0;
    glyph_run_options options;
};

// Fits one line of text into the box (the line as high as the box times height_factor,
// narrowed by at most max_shrink, placed at align_x); false without a face or for an
// empty box.
bool fit_text(fitted_text& out, const font* f, text_ref text, const rect& box, float align_x, float max_shrink,
              double height_factor = 1.0);
void draw_fitted_text(canvas& cv, const font* f, text_ref text, const fitted_text& placed, uint32_t colour);
// The start of a text that one line `width` pixels wide can show: at most one character
// per pixel (no glyph that can be read is narrower), cut at a character boundary.
// Fitting and drawing cost time in proportion to the text's length while everything
// past the box is clipped, so a cell whose text comes from a file (a tag value of any
// length) draws in bounded time through this cut.
text_ref text_for_width(text_ref text, int32_t width);
// Width of the text when one line of it is line_height pixels tall; 0 without a face.
double text_width(const font* f, text_ref text, double line_height);

}  // namespace tessel
