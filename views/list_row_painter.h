// list_row_painter: the cell painter of list rows that views draw themselves (the book
// dock, the document lists). A row is split left to right into cells whose widths are
// shares of the row's width; each text is fitted to the row's height (shrunk by up to
// 1.25 when too wide), clipped to its cell and to the list's visible area.
#pragma once

#include "framework/core/text_ref.h"
#include "framework/graphics/rect.h"

namespace tessel {
class font;
struct paint_context;
}  // namespace tessel

namespace orvane {

struct list_row_painter {
    // The row in window coordinates; its left edge moves right cell by cell.
    tessel::rect row = tessel::empty_rect;
    // What a width share of 1 is: the row's width when the painter was made.
    int32_t unit_width = 0;
    tessel::paint_context* pc = nullptr;
    // The list's visible area, window coordinates.
    tessel::rect clip = tessel::empty_rect;

    list_row_painter(tessel::paint_context& context, const tessel::rect& row_rect);

    // Draws the text in the next cell, share x the unit width wide (rounded half away
    // from zero, cut at the row's right edge), at the horizontal alignment (0 left,
    // 0.5 centred, 1 right), then moves the left edge past the cell. A cell that no
    // longer fits draws nothing and leaves the edge where it is.
    void text_cell(uint32_t argb, const tessel::font* f, tessel::text_ref text, double share, float align_x);
};

}  // namespace orvane
