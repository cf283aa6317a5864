/*
 * Places, measures and draws one line of text with a slot's font, and cuts long texts down to what
 * a box of a given width can show. fit_text works out the baseline origin, width and run options,
 * and draw_fitted_text draws with exactly those. text_width measures the text at a given line
 * height.
 */
#include "framework/ui/widget_paint.h"

#include "framework/graphics/canvas.h"
#include "framework/graphics/font_face.h"
#include "framework/ui/font.h"

namespace tessel {

bool fit_text(fitted_text& out, const font* f, text_ref text, const rect& box, float align_x, float max_shrink,
              double height_factor)
{
    if (!f || !f->face || box.x1 <= box.x0 || box.y1 <= box.y0)
        return false;
    out.options = f->settings;
    text_origin origin;
    fit_text_in_rect(origin, height_factor, *f->face, text, box, out.options, align_x, max_shrink);
    out.x = origin.x;
    out.y = origin.y;
    text_extent e;
    // Measuring starts from the previous character the fitted options carry, so the width is that
    // of the run as it will be drawn.
    int32_t previous = out.options.previous_character;
    f->face->measure_text(e, text, out.options, previous);
    out.width = e.width;
    return true;
}

void draw_fitted_text(canvas& cv, const font* f, text_ref text, const fitted_text& placed, uint32_t colour)
{
    if (!f || !f->face || text.length <= 0)
        return;
    text_style style;
    style.colour = colour;
    cv.draw_text(*f->face, text, point2{placed.x, placed.y}, placed.options, style);
}

text_ref text_for_width(text_ref text, int32_t width)
{
    // A zero-length view at the text's own start is returned, not a default view.
    if (width <= 0 || text.length <= 0)
        return text_ref::from_chars(text.text, 0);
    if (text.length <= width)
        return text;
    // Every character takes one to four bytes: the cut lies before the character after
    // the width-th, which starts at a byte that does not continue the one before.
    int32_t characters = 0;
    // Example: "héllo" is 6 bytes and width is 2. 'h' and 'é' are counted, é's continuation byte
    // at index 2 is skipped, and at index 3 the count equals 2, so the cut gives the 3 bytes "hé".
    for (int32_t i = 0; i < text.length; ++i) {
        if ((uint8_t(text.text[i]) & 0xC0) == 0x80)
            continue;
        if (characters == width)
            return text_ref::from_chars(text.text, i);
        ++characters;
    }
    return text;
}

double text_width(const font* f, text_ref text, double line_height)
{
    if (!f || !f->face)
        return 0;
    return measure_text_width(line_height, *f->face, text, 1.0, f->settings);
}

}  // namespace tessel
