/*
 * Draws a column of six square cells, each as tall as the widget is wide, showing piece images
 * from the appearance, and tracks a hovered and a selected cell from mouse input. Cell index i
 * holds piece type 6 - i, the same rule selected_type applies, so cell 0, drawn at the top, holds
 * type 6. The mouse handlers and draw share hovered and selected, and each change of either calls
 * redraw.
 */
#include "views/ui_piece_select.h"

#include "configuration/appearance_config.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/theme.h"
#include "views/ui_board.h"

#include <cmath>

namespace orvane {

using namespace tessel;

ui_piece_select::ui_piece_select(const ui_piece_select_params& params)
{
    // Holds its own reference to the appearance, given back in the destructor.
    appearance = params.appearance;
    if (appearance)
        appearance->add_ref();
    m_rect = params.rect;
}

ui_piece_select::~ui_piece_select()
{
    if (appearance)
        appearance_config::release(appearance);
}

int32_t ui_piece_select::cell_at(double y) const
{
    int32_t w = width();
    if (w <= 0)
        return -1;
    // Cells are squares whose side is the widget's width: width 40 and y 95 give floor(2.375) = 2.
    // A zero width, or a y above or below the column, gives -1.
    double c = std::floor(y / w);
    return c >= 0 && c < 6 ? int32_t(c) : -1;
}

text_ref ui_piece_select::part_name(int32_t j) const
{
    static const char* const names[6] = {"0", "1", "2", "3", "4", "5"};
    return j >= 0 && j < 6 ? text_ref::from_chars(names[j], 1) : text_ref();
}

rect ui_piece_select::part_rect(int32_t j) const
{
    int32_t w = width();
    if (j < 0 || j > 5 || w <= 0)
        return empty_rect;
    return rect{0, j * w, w, (j + 1) * w};
}

void ui_piece_select::on_mouse_button(int32_t button, uint8_t state)
{
    if (button != 1)
        return;
    // A press only captures the mouse, so the release is delivered here even when it ends outside
    // the widget.
    if (state != 0) {
        capture_mouse();
        return;
    }
    release_mouse();
    int32_t cell = cell_at(mouse_position().y);
    // A release outside the cells deselects, as a click on no piece would.
    selected = cell == selected ? -1 : cell;
    redraw();
}

void ui_piece_select::on_mouse_move(dpoint local, dpoint)
{
    int32_t cell = cell_at(local.y);
    if (cell != hovered) {
        hovered = cell;
        redraw();
    }
}

void ui_piece_select::on_mouse_leave()
{
    hovered = -1;
    redraw();
}

void ui_piece_select::draw(paint_context& pc)
{
    if (!appearance || !appearance->piece_images)
        return;
    theme* t = get_theme();
    uint32_t light = t ? t->get_color(text_ref::literal("board_light"), 0xFFF7E1C5u) : 0xFFF7E1C5u;
    double w = width();
    // Cell i draws type 6 - i, matching selected_type.
    static const int pieces[6] = {6, 5, 4, 3, 2, 1};
    for (int32_t i = 0; i < 6; ++i) {
        // A type whose image the set lacks leaves its cell blank and unhighlighted.
        if (!appearance->piece_images->find(text_ref::from_chars(piece_image_name(pieces[i]), -1)))
            continue;
        rect_d cell{double(pc.r.x0), pc.r.y0 + i * w, pc.r.x0 + w, pc.r.y0 + (i + 1) * w};
        if (i == selected || i == hovered) {
            draw_style s;
            // The selected cell fills with the opaque light square colour and the hovered one with
            // the same colour at alpha 0x40. A cell both selected and hovered gets the translucent
            // layer drawn over the opaque one.
            s.fill_colour = i == selected ? light : (light & 0xFFFFFFu) | 0x40000000u;
            pc.cv->draw_rounded_rect(cell, w / 4, s, 0);
            if (i == selected && i == hovered) {
                s.fill_colour = (light & 0xFFFFFFu) | 0x40000000u;
                pc.cv->draw_rounded_rect(cell, w / 4, s, 0);
            }
        }
        ui_board::draw_piece_image(pc, *appearance, pieces[i], cell, scale, w);
    }
}

}  // namespace orvane
