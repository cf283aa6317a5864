/*
 * Draws a plain chess board centred in the widget's rectangle from the board it points at, with
 * one filled circle on each occupied square. White pieces get a dark outline. A null position
 * draws the empty squares.
 */
#include "app_shell/board_placeholder.h"

#include "chess/board.h"
#include "chess/chess_types.h"
#include "framework/graphics/canvas.h"

#include <algorithm>

using namespace tessel;

namespace orvane {

void board_placeholder::draw(paint_context& pc)
{
    const int32_t w = pc.r.x1 - pc.r.x0;
    const int32_t h = pc.r.y1 - pc.r.y0;
    // Uses the shorter side so the board stays square. For example, a 410 by 300 rectangle gives
    // side 37, a 296-pixel board, and offsets of 57 and 2.
    const int32_t side = std::min(w, h) / 8;
    if (side <= 0 || !pc.cv)
        return;
    const int32_t x0 = pc.r.x0 + (w - 8 * side) / 2;
    const int32_t y0 = pc.r.y0 + (h - 8 * side) / 2;
    draw_style light, dark, white_piece, black_piece;
    light.fill_colour = 0xFFF0D9B5;
    dark.fill_colour = 0xFFB58863;
    white_piece.fill_colour = 0xFFFFFFFF;
    white_piece.stroke_colour = 0xFF202020;
    white_piece.stroke_width = 1.5f;
    black_piece.fill_colour = 0xFF202020;
    // Square 0 is a8: rows run from the top, and y grows upwards here.
    for (int32_t sq = 0; sq < 64; ++sq) {
        const int32_t file = sq & 7, row = sq >> 3;
        const int32_t x = x0 + file * side, y = y0 + (7 - row) * side;
        pc.cv->draw_rect(rect{x, y, x + side, y + side}, ((file + row) & 1) ? dark : light);
        const int piece = position ? position->squares[sq] : int(no_piece);
        if (type_of(piece) == no_piece)
            continue;
        // Pawns get a wider inset, so their circles are smaller. With side 40, a pawn's inset is
        // 12, which leaves a 16-pixel circle of radius 8.
        const double inset = side * (type_of(piece) == int(pawn) ? 0.3 : 0.18);
        rect_d disc{x + inset, y + inset, x + side - inset, y + side - inset};
        pc.cv->draw_rounded_rect(disc, (side - 2 * inset) / 2, colour_of(piece) == int(white) ? white_piece : black_piece, 0);
    }
}

}  // namespace orvane
