/*
 * Paints one text per cell of a list row. Each text_cell call takes the next width share off the
 * row's left edge and fits the text to that cell. It draws the text under a clip narrowed to the
 * part of the cell inside the list's visible area, then puts the canvas clip back as it was.
 */
#include "views/list_row_painter.h"

#include "framework/graphics/canvas.h"
#include "framework/ui/widget.h"
#include "framework/ui/widget_paint.h"

#include <algorithm>

namespace orvane {

using namespace tessel;

list_row_painter::list_row_painter(paint_context& context, const rect& row_rect)
    : row(row_rect), unit_width(row_rect.x1 - row_rect.x0), pc(&context), clip(context.clip)
{
}

void list_row_painter::text_cell(uint32_t argb, const font* f, text_ref text, double share, float align_x)
{
    const int32_t width = round_px(double(unit_width) * share);
    const int32_t right = std::min(row.x1, row.x0 + width);
    if (right < row.x0)
        return;
    const rect cell{row.x0, row.y0, right, row.y1};
    // The edge moves before the canvas and text checks, so a cell with no canvas or no text still
    // uses up its width.
    row.x0 += width;
    if (!pc || !pc->cv || text.length <= 0)
        return;
    const rect visible{std::max(cell.x0, clip.x0), std::max(cell.y0, clip.y0), std::min(cell.x1, clip.x1),
                       std::min(cell.y1, clip.y1)};
    if (visible.x1 <= visible.x0 || visible.y1 <= visible.y0)
        return;
    fitted_text placed;
    if (!fit_text(placed, f, text, cell, align_x, 1.25f, 1.0))
        return;
    canvas& cv = *pc->cv;
    const rect before = cv.get_clip();
    cv.narrow_clip(visible);
    draw_fitted_text(cv, f, text, placed, argb);
    cv.set_clip(before);
}

}  // namespace orvane
