/*
 * Shows four square cells in a row over a background midway between the theme's dark and light
 * square colours. Each cell holds a piece image in the chooser's side. The cell released over is
 * reported through chosen, and then the window is closed. Cell i stands for type 5 - i, and
 * hovered is shared between the mouse handlers and draw.
 */
#include "views/ui_promotion.h"

#include "configuration/appearance_config.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/theme.h"
#include "views/board_colour.h"
#include "views/ui_board.h"

#include <cmath>

namespace orvane {

using namespace tessel;

ui_promotion::ui_promotion(const ui_promotion_params& params)
{
    appearance = params.appearance;
    if (appearance)
        appearance->add_ref();
    side = params.side;
    m_rect = params.rect;
    flags |= flag_fill_window;
}

ui_promotion::~ui_promotion()
{
    if (appearance)
        appearance_config::release(appearance);
}

int32_t ui_promotion::cell_at(double x) const
{
    int32_t h = height();
    if (h <= 0)
        return -1;
    // Here the cell side is the height, while part_rect and draw use a quarter of the width; the
    // two agree when the widget is four times as wide as tall. Height 50 and x 120 give floor(2.4)
    // = 2, which is type 3.
    double c = std::floor(x / h);
    return c >= 0 && c < 4 ? int32_t(c) : -1;
}

text_ref ui_promotion::part_name(int32_t j) const
{
    static const char* const names[4] = {"0", "1", "2", "3"};
    return j >= 0 && j < 4 ? text_ref::from_chars(names[j], 1) : text_ref();
}

rect ui_promotion::part_rect(int32_t j) const
{
    int32_t c = width() / 4;
    if (j < 0 || j > 3 || c <= 0)
        return empty_rect;
    return rect{j * c, 0, (j + 1) * c, c};
}

void ui_promotion::on_mouse_button(int32_t button, uint8_t state)
{
    if (button != 1)
        return;
    if (state != 0) {
        // The press captures the mouse, so the release, and with it the choice, arrives here even
        // outside the row.
        capture_mouse();
        return;
    }
    release_mouse();
    int32_t cell = cell_at(mouse_position().x);
    // Outside the cells the type is 0, which no promotion move has.
    chosen(cell < 0 ? 0 : 5 - cell);
    // chosen runs before the window is closed.
    close_window();
}

void ui_promotion::on_mouse_move(dpoint local, dpoint)
{
    int32_t cell = cell_at(local.x);
    if (cell != hovered) {
        hovered = cell;
        redraw();
    }
}

void ui_promotion::on_mouse_leave()
{
    hovered = -1;
    redraw();
}

void ui_promotion::draw(paint_context& pc)
{
    theme* t = get_theme();
    uint32_t dark = t ? t->get_color(text_ref::literal("board_dark"), 0xFFC19578u) : 0xFFC19578u;
    uint32_t light = t ? t->get_color(text_ref::literal("board_light"), 0xFFF7E1C5u) : 0xFFF7E1C5u;
    draw_style bg;
    bg.fill_colour = mix_colors(dark, light, 128);
    pc.cv->draw_rect(pc.r, bg);
    if (!appearance)
        return;
    double c = width() / 4;
    for (int32_t i = 0; i < 4; ++i) {
        // The side goes in bit 3 above the type: side 1 with cell 0 gives 5 | 8 = 13.
        int piece = (5 - i) | side << 3;
        const char* name = piece_image_name(piece);
        if (!appearance->piece_images || !appearance->piece_images->find(text_ref::from_chars(name, -1)))
            continue;
        rect_d cell{pc.r.x0 + i * c, double(pc.r.y0), pc.r.x0 + (i + 1) * c, pc.r.y0 + c};
        // Only hover is marked, with an opaque light square behind the image.
        if (i == hovered) {
            draw_style s;
            s.fill_colour = light;
            pc.cv->draw_rect(rect{int32_t(cell.x0), int32_t(cell.y0), int32_t(cell.x1), int32_t(cell.y1)}, s);
        }
        ui_board::draw_piece_image(pc, *appearance, piece, cell, scale, c);
    }
}

}  // namespace orvane
