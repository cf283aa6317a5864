// ui_board drawing, in layers: frame, squares (with last move, texture and selection),
// coordinates, turn marker, pieces, target rings, arrows with their labels, and the
// dragged piece. The canvas clips to the dirty rectangle, so every layer is painted in
// full and the clip does the rest.
#include "views/ui_board.h"

#include "chess/board.h"
#include "configuration/appearance_config.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/font_face.h"
#include "framework/ui/font.h"
#include "framework/ui/theme.h"
#include "views/board_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

using namespace tessel;

namespace {

struct board_palette {
    uint32_t dark, light, last_dark, last_light, frame;
};

// With no theme, every colour falls back to the default given in its get_color call.
board_palette palette_of(const theme* t)
{
    board_palette p;
    p.dark = t ? t->get_color(text_ref::literal("board_dark"), 0xFFC19578u) : 0xFFC19578u;
    p.light = t ? t->get_color(text_ref::literal("board_light"), 0xFFF7E1C5u) : 0xFFF7E1C5u;
    uint32_t hd = t ? t->get_color(text_ref::literal("board_highlight_dark"), 0x7FFFFF00u) : 0x7FFFFF00u;
    uint32_t hl = t ? t->get_color(text_ref::literal("board_highlight_light"), 0x7FFFFF00u) : 0x7FFFFF00u;
    // The highlight's alpha is the mix amount and its colour channels the target, with the
    // square's own alpha kept, so only the square's colour shifts: a highlight of 0x7F... mixes at
    // 127.
    p.last_dark = mix_colors(p.dark, (hd & 0xFFFFFFu) | (p.dark & 0xFF000000u), hd >> 24);
    p.last_light = mix_colors(p.light, (hl & 0xFFFFFFu) | (p.light & 0xFF000000u), hl >> 24);
    uint32_t frame = 0;
    // Each of the three colour channels of the dark colour goes through mix_channel with 0 at 128.
    for (int shift = 0; shift < 24; shift += 8)
        frame |= uint32_t(mix_channel(uint8_t(p.dark >> shift), 0, 128)) << shift;
    // The frame's alpha is half the dark alpha plus 128: 255 gives 127 + 128 = 255, and 0 gives
    // 128.
    p.frame = frame | (((p.dark >> 24) >> 1) + 128) << 24;
    return p;
}

void ring(canvas& cv, point2 c, double outer, double inner, uint32_t colour)
{
    rasteriser& r = cv.main_rasteriser();
    r.begin_path();
    r.add_ellipse(c, {outer, outer});
    // Two circles filled even-odd paint only the band between the inner and outer radius.
    r.add_ellipse(c, {inner, inner});
    cv.paint().value = colour;
    r.fill_path_solid(cv, fill_rule_even_odd);
}

struct arrow_label {
    point2 centre;
    double size;
    uint32_t colour;
    int16_t label;
};

// Highest id first, so lower ids are painted later, on top.
void sort_arrows(const board_arrow** items, int32_t count)
{
    std::sort(items, items + count, [](const board_arrow* a, const board_arrow* b) { return a->id > b->id; });
}

}  // namespace

void ui_board::draw_piece_image(paint_context& pc, const appearance_config& a, int piece, const rect_d& r,
                                double k, double m)
{
    const char* name = piece_image_name(piece);
    // No image name, or no image set, draws nothing.
    if (!name || !a.piece_images)
        return;
    const svg_document* doc = a.piece_images->find(text_ref::from_chars(name, -1));
    // An image without a positive height is skipped, since its height divides the scale below.
    if (!doc || !(doc->height > 0))
        return;
    double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    // The square is shrunk by k about its centre: k = 0.9 on a square from 0 to 100 gives x0 = 50
    // - 50 * 0.9 = 5.
    double x0 = cx - (cx - r.x0) * k, y0 = cy - (cy - r.y0) * k;
    double s = double(float(k * m / doc->height));
    double vx0 = doc->view_box[0], vy1 = doc->view_box[3];
    // The y scale is negative: the view-box corner (vx0, vy1) maps to (x0, y0), and its y values
    // run the other way on screen.
    matrix3 t{{s, 0, 0, 0, -s, 0, x0 - s * vx0, y0 + s * vy1, 1}};
    if (a.piece_shadow) {
        matrix3 sh = t;
        // The shadow is the same image moved m / 32 right and m / 32 up, drawn before the piece so
        // the piece covers it.
        sh.m[6] += m / 32;
        sh.m[7] -= m / 32;
        pc.cv->draw_svg_shadow(*doc, sh);
    }
    pc.cv->draw_svg(*doc, t);
}

void ui_board::draw_piece(paint_context& pc, int piece, const rect_d& r)
{
    if (!appearance)
        return;
    // The square size comes from the paint rectangle's geometry, so the dragged piece matches the
    // board's squares.
    board_geometry g = geometry(pc.r);
    draw_piece_image(pc, *appearance, piece, r, appearance->piece_scale, g.square);
}

rect_d ui_board::turn_marker_rect() const
{
    rect wr = rect_to_window(local_rect());
    board_geometry g = geometry(wr);
    double m = g.square, h = m / 8;
    double X0 = g.area.x0, Y0 = g.area.y0;
    // With a frame, a square of side m / 8 is centred in the frame's top-right corner; m = 80 and
    // frame 20 give a side of 10 centred at X0 + 640 + 10.
    if (g.frame > 0) {
        double x = X0 + 8 * m + g.frame / 2 - h / 2, y = Y0 - g.frame / 2 - h / 2;
        return rect_d{x, y, x + h, y + h};
    }
    // Without a frame the marker is three quarters of that size, inset m / 32 from the board's
    // top-right corner.
    double x1 = X0 + 8 * m - m / 32;
    return rect_d{x1 - 0.75 * h, Y0 + m / 32, x1, Y0 + m / 32 + 0.75 * h};
}

void ui_board::draw(paint_context& pc)
{
    canvas& cv = *pc.cv;
    board_geometry g = geometry(pc.r);
    // A board with no room for squares draws nothing at all.
    if (g.square <= 0)
        return;
    const appearance_config* a = appearance;
    // With no appearance settings, every optional layer is on.
    bool frame_on = !a || a->board_frame;
    bool round_on = !a || a->board_round;
    board_palette pal = palette_of(get_theme());
    double m = g.square;
    double X0 = g.area.x0, Y0 = g.area.y0, Y1 = g.area.y1;
    // XOR with 7 mirrors a row or column index 0..7, which turns the board when flipped; XOR with
    // 0 changes nothing.
    int32_t f = flipped ? 7 : 0;
    int32_t e = g.frame;
    // Only what meets the repainted rectangle is drawn: a move repaints a few squares.
    rect paint_area = rect_intersect(pc.clip, pc.dirty);
    // Bounds are inclusive, so a box touching the edge of the repainted area still counts.
    auto visible = [&](double x0, double y0, double x1, double y1) {
        return x1 >= paint_area.x0 && x0 <= paint_area.x1 && y1 >= paint_area.y0 && y0 <= paint_area.y1;
    };

    // 1. Frame: a ring around the squares.
    if (frame_on && e > 0) {
        draw_style s;
        s.fill_colour = pal.frame;
        s.fill_rule = fill_rule_even_odd;
        cv.begin_compound_path();
        // Outer rounded rectangle minus the inner board rectangle, filled even-odd, leaves only
        // the frame ring.
        cv.draw_rounded_rect(rect_d{X0 - e, Y0 - e, double(g.area.x1 + e), Y1 + e}, round_on ? e / 2 : 0, s, 0);
        cv.draw_rounded_rect(rect_d{X0, Y0, double(g.area.x1), Y1}, 0, s, 15);
        cv.end_compound_path(s);
    }

    // 2. Squares.
    const image* tex = a && a->board_texture_image ? &a->board_texture_image->pixels : nullptr;
    // The texture is held in `burn_texture` only while the squares are drawn, for the
    // texture_burn_span painter.
    burn_texture = tex;
    for (int32_t v = 0; v < 8; ++v)
        for (int32_t i = 0; i < 8; ++i) {
            int32_t r = v ^ f;
            // Screen row v and column i become a square index: unflipped, v = 7 and i = 0 give 0,
            // and v = 0 gives 56 + i.
            int32_t sq = ((r ^ 7) << 3) | (i ^ f);
            bool dark = (((i + r) & 1) ^ (flipped ? 1 : 0)) == 0;
            uint32_t colour = dark ? pal.dark : pal.light;
            if (sq == last_from || sq == last_to)
                colour = dark ? pal.last_dark : pal.last_light;
            rect_d box{X0 + i * m, Y0 + v * m, X0 + (i + 1) * m, Y0 + (v + 1) * m};
            // The box is widened by a pixel each way so squares that only touch the repainted area
            // are redrawn too.
            if (!visible(box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1))
                continue;
            int32_t square_corners = 15;
            double radius = 0;
            // Only without a frame do the squares round the board's corners, at radius m / 16;
            // each corner square clears one bit of the corner mask.
            if (round_on && !frame_on) {
                radius = m / 16;
                // Corners counted counter-clockwise from (x0, y0).
                if (i == 0 && v == 0)
                    square_corners &= ~1;
                if (i == 7 && v == 0)
                    square_corners &= ~2;
                if (i == 7 && v == 7)
                    square_corners &= ~4;
                if (i == 0 && v == 7)
                    square_corners &= ~8;
            }
            draw_style s;
            s.fill_colour = colour;
            if (tex)
                s.painter = texture_burn_span;
            cv.draw_rounded_rect(box, radius, s, square_corners);
            if (sq == selected_square)
                ring(cv, {box.x0 + m / 2, box.y0 + m / 2}, m / 2, m / 4, 0x7FFFFFFFu);
        }
    burn_texture = nullptr;

    // 3. Coordinates.
    font* regular = get_font(0);
    if ((!a || a->board_numbers) && regular && regular->face) {
        const font_face& face = *regular->face;
        // The label size is 0.1875 of a square, rounded to float precision: m = 64 gives 12.
        double s = double(float(m * 0.1875));
        glyph_run_options o = regular->settings;
        o.size_x = o.size_y = s;
        text_extent ext;
        int32_t prev = 0;
        face.measure_text(ext, text_ref::literal("8"), o, prev);
        // The width of "8" centres every digit and letter, so all labels line up alike.
        double w8 = ext.width;
        text_style ts;
        for (int32_t F = 0; F < 8; ++F) {
            char digit[2] = {char('1' + F), 0};
            int32_t P = F ^ f;
            double top = Y0 + (P + 1) * m;
            // With a frame, each digit is drawn twice, centred in the frame strips on both sides
            // of its row.
            if (frame_on && e > 0) {
                ts.colour = pal.light;
                double y = top - m / 2 - s / 2;
                cv.draw_text(face, text_ref::from_chars(digit, 1), {X0 + 8 * m + e / 2 - w8 / 2, y}, o, ts);
                cv.draw_text(face, text_ref::from_chars(digit, 1), {X0 - e / 2 - w8 / 2, y}, o, ts);
            } else {
                // Without a frame, a digit sits m / 32 inside the board's right edge, near the
                // bottom of its row, its colour alternating with the row.
                ts.colour = (P & 1) ? pal.light : pal.dark;
                cv.draw_text(face, text_ref::from_chars(digit, 1), {X0 + 8 * m - m / 32 - w8, top - s - m / 32}, o, ts);
            }
        }
        for (int32_t G = 0; G < 8; ++G) {
            char letter[2] = {char(flipped ? 'h' - G : 'a' + G), 0};
            if (frame_on && e > 0) {
                ts.colour = pal.light;
                double x = X0 + G * m + m / 2 - w8 / 2;
                // With a frame, each letter is drawn twice, centred in the top and bottom strips
                // over its column.
                cv.draw_text(face, text_ref::from_chars(letter, 1), {x, Y0 - e / 2 - s / 2}, o, ts);
                cv.draw_text(face, text_ref::from_chars(letter, 1), {x, Y1 + e / 2 - s / 2}, o, ts);
            } else {
                ts.colour = (G & 1) ? pal.dark : pal.light;
                cv.draw_text(face, text_ref::from_chars(letter, 1), {X0 + G * m + m / 32, Y0}, o, ts);
            }
        }
    }

    // 4. Turn marker.
    if (!a || a->board_turn) {
        rect_d t = turn_marker_rect();
        bool white_to_move = side_to_move() == white;
        draw_style s;
        // Fill and stroke swap with the side to move, so the marker is light for white and dark
        // for black.
        s.fill_colour = white_to_move ? 0xCFFFFFFFu : 0xCF000000u;
        s.stroke_colour = white_to_move ? 0xCF000000u : 0xCFFFFFFFu;
        s.stroke_width = 0.5f;
        cv.draw_rounded_rect(t, 0, s, 15);
    }

    // Squares, coordinates and the marker are drawn even with no position; everything below needs
    // one.
    if (!position)
        return;

    // 5. Pieces.
    for (int32_t v = 0; v < 8; ++v)
        for (int32_t i = 0; i < 8; ++i) {
            int32_t sq = (((v ^ f) ^ 7) << 3) | (i ^ f);
            int piece = position->squares[sq];
            // The piece being dragged is left out of its square and drawn last, at the pointer.
            if (!piece || (dragging && sq == pressed_square))
                continue;
            // The shadow reaches m / 32 beyond the square.
            if (!visible(X0 + i * m - 1, Y0 + v * m - m / 32 - 1, X0 + (i + 1) * m + m / 32 + 1, Y0 + (v + 1) * m + 1))
                continue;
            draw_piece(pc, piece, rect_d{X0 + i * m, Y0 + v * m, X0 + (i + 1) * m, Y0 + (v + 1) * m});
        }

    // 6. Target rings.
    for (uint8_t sq : targets) {
        // The inverse of the square-to-screen mapping: square 0 unflipped lands in column 0, row
        // 7.
        int32_t i = (sq & 7) ^ f, v = ((sq >> 3) ^ 7) ^ f;
        // A target ring is smaller than the selection ring: from m / 6 to m / 4 from the centre.
        ring(cv, {X0 + i * m + m / 2, Y0 + v * m + m / 2}, m / 4, m / 6, 0x7FFFFFFFu);
    }

    // 7. Arrows and labels.
    if (!a || a->board_arrows || a->board_arrows_players) {
        array<const board_arrow*> order;
        for (const auto& entry : arrows)
            order.push(&entry.value);
        // Sorted by id, highest first, so lower ids end up drawn on top.
        sort_arrows(order.data, order.count);
        array<arrow_label> labels;
        rasteriser& r = cv.main_rasteriser();
        auto centre = [&](int32_t sq) {
            int32_t i = (sq & 7) ^ f, v = ((sq >> 3) ^ 7) ^ f;
            return point2{X0 + i * m + m / 2, Y0 + v * m + m / 2};
        };
        for (const board_arrow* ar : order) {
            bool players = a ? a->board_arrows_players : false;
            bool analysis = a ? a->board_arrows : true;
            bool other = a ? a->board_arrows_other : false;
            // An arrow must pass every test whose id range it falls in; without settings, only
            // analysis arrows pass.
            if (ar->id >= arrow_other_analysis && !other)
                continue;
            if (ar->id < arrow_first_analysis && !players)
                continue;
            if (ar->id >= arrow_first_analysis && !analysis)
                continue;
            point2 c1 = centre(ar->from), c2 = centre(ar->to);
            double reach = ar->width * m;
            // The test box is the two centres' bounding box widened by the arrow's full width W.
            if (!visible(std::min(c1.x, c2.x) - reach, std::min(c1.y, c2.y) - reach, std::max(c1.x, c2.x) + reach,
                         std::max(c1.y, c2.y) + reach))
                continue;
            point2 d{c2.x - c1.x, c2.y - c1.y};
            double len = std::sqrt(d.x * d.x + d.y * d.y);
            // An arrow from a square to itself has length 0; its unit vector is left at zero
            // rather than divided by zero.
            point2 u = len > 0 ? point2{d.x / len, d.y / len} : point2{0, 0};
            point2 n{-u.y, u.x};
            double W = ar->width * m;
            // Head: base 0.25 W behind the target centre, tip 0.125 W beyond it, half-width 0.2 W;
            // with W = 80 that is 20, 10 and 16 pixels.
            point2 base{c2.x - 0.25 * W * u.x, c2.y - 0.25 * W * u.y};
            point2 p1{base.x - 0.2 * W * n.x, base.y - 0.2 * W * n.y};
            point2 p3{base.x + 0.2 * W * n.x, base.y + 0.2 * W * n.y};
            r.begin_path();
            r.move_to(p1);
            r.line_to({c2.x + 0.125 * W * u.x, c2.y + 0.125 * W * u.y});
            r.line_to(p3);
            r.close_path();
            // Shaft half-width is W / 16 (5 pixels for W = 80), from centre to centre, and filled
            // in the same path as the head.
            double hw = 0.125 * m * ar->width / 2;
            r.move_to({c1.x - hw * n.x, c1.y - hw * n.y});
            r.line_to({c2.x - hw * n.x, c2.y - hw * n.y});
            r.line_to({c2.x + hw * n.x, c2.y + hw * n.y});
            r.line_to({c1.x + hw * n.x, c1.y + hw * n.y});
            r.close_path();
            cv.paint().value = ar->colour;
            r.fill_path_solid(cv, fill_rule_non_zero);
            if (ar->label >= 0)
                labels.push(arrow_label{{(p1.x + p3.x) / 2, (p1.y + p3.y) / 2}, 0.4 * W, ar->colour, ar->label});
        }
        font* bold = get_font(1);
        for (const arrow_label& l : labels) {
            // The disc's radius is 0.375 of the label size, i.e. 0.15 W; its outline takes the
            // arrow's colour, one dpi_scale wide.
            double radius = 0.375 * l.size;
            r.begin_path();
            r.add_ellipse(l.centre, {radius, radius});
            cv.paint().value = 0xC0FFFFFFu;
            r.fill_path_solid(cv, fill_rule_non_zero);
            cv.paint().value = l.colour;
            r.stroke_path_solid(cv, dpi_scale());
            if (bold && bold->face) {
                char text[8];
                // An int16_t prints to at most six characters, such as "-32768", which fits the
                // 8-byte buffer.
                int len = std::snprintf(text, sizeof text, "%d", int(l.label));
                double half = 0.35 * l.size;
                // The text box, 0.7 of the label size across, is rounded to whole pixels around
                // the label's centre.
                rect box{int32_t(std::floor(l.centre.x - half + 0.5)), int32_t(std::floor(l.centre.y - half + 0.5)),
                         int32_t(std::floor(l.centre.x + half + 0.5)), int32_t(std::floor(l.centre.y + half + 0.5))};
                glyph_run_options o = bold->settings;
                text_origin origin;
                fit_text_in_rect(origin, 1.0, *bold->face, text_ref::from_chars(text, len), box, o, 0.5f, 1.25f);
                text_style ts;
                ts.colour = l.colour;
                cv.draw_text(*bold->face, text_ref::from_chars(text, len), {origin.x, origin.y}, o, ts);
            }
        }
    }

    // 8. The dragged piece at the pointer.
    if (dragging && pressed_square >= 0 && position->squares[pressed_square]) {
        // The pointer is local to the widget, so the paint rectangle's origin and the grab offset
        // are added; the piece is drawn one square in size.
        double x = pc.r.x0 + pointer.x + drag_offset.x, y = pc.r.y0 + pointer.y + drag_offset.y;
        draw_piece(pc, position->squares[pressed_square], rect_d{x, y, x + m, y + m});
    }
}

}  // namespace orvane
