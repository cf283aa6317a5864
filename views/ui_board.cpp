// ui_board: geometry, move input, move playing and arrows. The drawing is in
// ui_board_draw.cpp, the promotion chooser in ui_promotion.cpp.
#include "views/ui_board.h"

#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/tables.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "framework/core/logger.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/window.h"
#include "views/board_colour.h"
#include "views/ui_promotion.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace orvane {

using namespace tessel;

ui_board::ui_board(const ui_board_params& params)
{
    flags |= params.flags;
    m_rect = params.rect;
    position = params.position;
    if (params.config) {
        appearance = params.config->appearance;
        general = params.config->general;
        if (appearance)
            appearance->add_ref();
        if (general)
            general->add_ref();
    }
    double nan = std::numeric_limits<double>::quiet_NaN();
    pointer = dpoint{nan, nan};
    fill_burn_table();
    prepare_chess_tables();
}

ui_board::~ui_board()
{
    if (appearance)
        appearance_config::release(appearance);
    if (general)
        general_config::release(general);
}

// Squares the widget down to the shorter side. For example, 400x300 becomes 300x300.
size2 ui_board::constrain_size(size2 s)
{
    int32_t side = s.width < s.height ? s.width : s.height;
    return size2{side, side};
}

text_ref ui_board::part_name(int32_t j) const
{
    static const char names[] = "a8b8c8d8e8f8g8h8a7b7c7d7e7f7g7h7a6b6c6d6e6f6g6h6a5b5c5d5e5f5g5h5"
                                "a4b4c4d4e4f4g4h4a3b3c3d3e3f3g3h3a2b2c2d2e2f2g2h2a1b1c1d1e1f1g1h1";
    // Each name is the two characters at offset 2*j. An index outside 0..63 gives an empty
    // text_ref.
    return j >= 0 && j < 64 ? text_ref::from_chars(names + 2 * j, 2) : text_ref();
}

// --- geometry ----------------------------------------------------------------------------

board_geometry ui_board::geometry(const rect& r) const
{
    // An empty rect yields a default geometry with square 0, which square_at reads as "no board".
    board_geometry g;
    if (rect_is_empty(r))
        return g;
    int32_t width = r.x1 - r.x0, height = r.y1 - r.y0;
    int32_t side = width < height ? width : height;
    // With no appearance record the frame is drawn. Worked example for a 400x300 rect: side 300,
    // frame 12, side 276, square 34.5, margin_x 62, margin_y 12, area {62,12,338,288}.
    if (!appearance || appearance->board_frame) {
        g.frame = 4 * side / 100;
        side -= 2 * g.frame;
        if (side < 0)
            side = 0;
    }
    g.square = side / 8.0;
    g.margin_x = (width - side) / 2;
    g.margin_y = (height - side) / 2;
    g.area = rect{r.x0 + g.margin_x, r.y0 + g.margin_y, r.x0 + g.margin_x + side, r.y0 + g.margin_y + side};
    return g;
}

rect ui_board::square_rect(int32_t square, bool middle_half) const
{
    if (square < 0 || square > 63)
        return empty_rect;
    board_geometry g = geometry(local_rect());
    // Unflipped, square 0 (a8) lands in column 0, row 7. Flipped, it lands in column 7, row 0.
    int32_t column = flipped ? 7 - (square & 7) : square & 7;
    int32_t row = flipped ? square >> 3 : 7 - (square >> 3);
    double x0 = column * g.square + g.margin_x, x1 = x0 + g.square;
    double y0 = row * g.square + g.margin_y, y1 = y0 + g.square;
    // The middle half keeps a box half the square's side around its centre, so each edge moves a
    // quarter of a square inward. invalidate_arrow_area uses this box as an arrow's end.
    if (middle_half) {
        double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        x0 = (x0 + cx) / 2;
        x1 = (x1 + cx) / 2;
        y0 = (y0 + cy) / 2;
        y1 = (y1 + cy) / 2;
    }
    // Rounding outward makes the integer rect cover the square's fractional edges.
    return rect{int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::ceil(x1)), int32_t(std::ceil(y1))};
}

int32_t ui_board::square_at(dpoint p) const
{
    board_geometry g = geometry(local_rect());
    if (g.square <= 0)
        return -1;
    double c = (p.x - g.margin_x) / g.square, r = (p.y - g.margin_y) / g.square;
    // The test is written negated so that a NaN point, such as the pointer's initial value, also
    // gives -1.
    if (!(c >= 0 && c < 8 && r >= 0 && r < 8))
        return -1;
    int32_t f = flipped ? 7 : 0;
    // The row is counted from the origin, so r is XORed with 7 to get the mailbox rank. Flipping
    // XORs both the row and the column with 7 again. Unflipped, cell r=0, c=0 gives 56 (a1).
    // Flipped, it gives 7 (h8).
    return ((int32_t(r) ^ 7 ^ f) << 3) | (int32_t(c) ^ f);
}

// --- moves -------------------------------------------------------------------------------

int32_t ui_board::castling_rook_square(move m) const
{
    if (!position)
        return -1;
    int us = position->side & 1;
    int to_file = file_of(move_to(m));
    // A move to the g-file reads the low nibble of the side's castling byte, and any other move
    // reads the high nibble. Nibble 0 means no right.
    int nibble = to_file == 6 ? position->castling[us] & 15 : position->castling[us] >> 4;
    if (nibble == 0)
        return -1;
    // The nibble is treated as the rook's file plus one, counted from the first square of the
    // king's rank. For example, from 60 (e1) with nibble 8: 56 + 7 = 63 (h1).
    return (move_from(m) & 56) + nibble - 1;
}

move ui_board::find_move(int32_t from, int32_t to, int32_t promotion) const
{
    if (!position || from == to)
        return 0;
    move_iterator it;
    it.init(*position);
    for (move m = it.next(); m; m = it.next()) {
        if (move_from(m) != from)
            continue;
        // Castling matches when the user picks the rook's square. Outside Chess960 it also matches
        // the king's destination.
        if (m & move_castling) {
            if (castling_rook_square(m) == to)
                return m;
            if (!position->chess960 && move_to(m) == to)
                return m;
            continue;
        }
        // A move with a different promotion piece is skipped. Non-promotion moves always pass this
        // filter.
        if (move_promotion(m) && move_promotion(m) != promotion)
            continue;
        if (move_to(m) == to)
            return m;
    }
    return 0;
}

int32_t ui_board::target_squares(int32_t square, uint8_t* out) const
{
    if (!position || square < 0 || square > 63)
        return 0;
    int32_t n = 0;
    // The bitmask removes duplicates. The four promotion moves to one square give that square
    // once. out must have room for 64 entries.
    uint64_t seen = 0;
    auto add = [&](int32_t s) {
        if (s < 0 || s > 63 || (seen >> s & 1))
            return;
        seen |= uint64_t(1) << s;
        out[n++] = uint8_t(s);
    };
    move_iterator it;
    it.init(*position);
    for (move m = it.next(); m; m = it.next()) {
        if (move_from(m) != square)
            continue;
        if (m & move_castling) {
            if (!position->chess960)
                add(move_to(m));
            add(castling_rook_square(m));
        } else {
            add(move_to(m));
        }
    }
    return n;
}

bool ui_board::has_targets(int32_t square) const
{
    uint8_t t[64];
    return target_squares(square, t) > 0;
}

int ui_board::side_to_move() const { return position ? position->side : 0; }

// --- invalidation ------------------------------------------------------------------------

void ui_board::redraw_square(int32_t square)
{
    rect r = square_rect(square, false);
    if (!rect_is_empty(r))
        invalidate(&r);
}

void ui_board::invalidate_turn_marker()
{
    // turn_marker_rect is treated as window coordinates. Subtracting where the widget sits in its
    // window, and rounding outward, gives a local rect.
    rect_d t = turn_marker_rect();
    rect w = rect_to_window(local_rect());
    rect r{int32_t(std::floor(t.x0)) - w.x0, int32_t(std::floor(t.y0)) - w.y0, int32_t(std::ceil(t.x1)) - w.x0,
           int32_t(std::ceil(t.y1)) - w.y0};
    invalidate(&r);
}

void ui_board::refresh_changed_squares(const board& other)
{
    // This must run before the position is overwritten, because it finds changes by comparing the
    // two boards.
    if (!position)
        return;
    for (int32_t s = 0; s < 64; ++s)
        if (other.squares[s] != position->squares[s])
            redraw_square(s);
    if (appearance && appearance->board_turn)
        invalidate_turn_marker();
}

void ui_board::set_flipped(bool on)
{
    flipped = on ? 1 : 0;
    redraw();
}

void ui_board::set_last_move(move m)
{
    // The old last-move squares are redrawn before the new ones are stored, so both the old and
    // the new highlights get repainted.
    clear_last_move();
    if (m != null_move) {
        last_from = move_from(m);
        last_to = move_to(m);
        redraw_square(last_from);
        redraw_square(last_to);
        remove_arrow(arrow_last_move_hint);
    }
}

void ui_board::clear_last_move()
{
    redraw_square(last_from);
    redraw_square(last_to);
    last_from = last_to = -1;
}

void ui_board::clear_targets()
{
    for (uint8_t s : targets)
        redraw_square(s);
    targets.clear();
}

void ui_board::clear_marks()
{
    clear_last_move();
    clear_arrows();
    clear_targets();
    selected_square = -1;
}

void ui_board::copy_from(const ui_board& other)
{
    if (!position || !other.position)
        return;
    // The diff is taken before the copy. Afterwards the two positions would be equal and nothing
    // would be redrawn.
    refresh_changed_squares(*other.position);
    *position = *other.position;
    if (last_from != other.last_from) {
        redraw_square(last_from);
        last_from = other.last_from;
        redraw_square(last_from);
    }
    if (last_to != other.last_to) {
        redraw_square(last_to);
        last_to = other.last_to;
        redraw_square(last_to);
    }
}

// --- playing -----------------------------------------------------------------------------

void ui_board::play_move(move m, int32_t move_flags, void* source)
{
    if (!position)
        return;
    bool turn = appearance && appearance->board_turn;
    if (turn)
        invalidate_turn_marker();
    // An illegal move is logged at level 5 and shown to the user. The position, the marks and
    // move_made are left alone.
    if (!position->is_legal(m)) {
        char text[16];
        *position->move_to_coord(text, m) = 0;
        log_printf_level(5, "illegal move: %s", text);
        string message("illegal move: ");
        message.append(string(text));
        post_user_message(2, text_ref::from_string(message));
        return;
    }
    clear_last_move();
    if (m != null_move) {
        last_from = move_from(m);
        last_to = move_to(m);
        redraw_square(last_from);
        redraw_square(last_to);
        remove_arrow(arrow_last_move_hint);
    }
    // The position before the move is kept so that only the squares the move changed get redrawn.
    board before = *position;
    if (m == null_move)
        position->make_null_move();
    else
        position->make_move(m);
    // The full-move number goes up here whenever the move leaves White to move.
    if (position->side == white)
        ++position->fullmove_number;
    for (int32_t s = 0; s < 64; ++s)
        if (before.squares[s] != position->squares[s])
            redraw_square(s);
    if (turn)
        invalidate_turn_marker();
    // Listeners see the move after the board has updated. Targets and the selection are cleared
    // only after they return.
    move_made(m, move_flags | (is_visible_in_tree() ? 0 : 2), source);
    clear_targets();
    selected_square = -1;
}

// --- input -------------------------------------------------------------------------------

void ui_board::after_select()
{
    clear_targets();
    // With no general record, targets are shown. If no square is selected, target_squares returns
    // 0.
    if (!general || general->show_targets) {
        uint8_t t[64];
        int32_t n = target_squares(selected_square, t);
        for (int32_t i = 0; i < n; ++i) {
            targets.push(t[i]);
            redraw_square(t[i]);
        }
    }
    // Fast move counts moves, not target squares. A knight with one legal move plays at once. A
    // pawn that can only promote has four moves, so it does not play on its own.
    if (general && general->fast_move && position && selected_square >= 0) {
        move only = 0;
        int32_t count = 0;
        move_iterator it;
        it.init(*position);
        for (move m = it.next(); m; m = it.next())
            if (move_from(m) == selected_square) {
                only = m;
                ++count;
            }
        if (count == 1)
            play_move(only, 0, nullptr);
    }
}

void ui_board::click_square(dpoint p)
{
    if (!position)
        return;
    move_iterator it;
    it.init(*position);
    // If the side to move has no legal move, clicks are ignored.
    if (!it.next())
        return;
    int32_t a = selected_square;
    redraw_square(a);
    selected_square = -1;
    int32_t d = square_at(p);
    if (d < 0) {
        clear_targets();
        return;
    }
    int piece = position->squares[d];
    bool own = piece != 0 && colour_of(piece) == (position->side & 1);
    // With nothing selected, a click selects only an own piece that has at least one target.
    if (a < 0) {
        if (!own || !has_targets(d))
            return;
        selected_square = d;
        redraw_square(d);
        after_select();
        return;
    }
    // Clicking another own piece selects that piece, unless the click is itself a move. A castling
    // move onto its own rook is such a move. An own piece with no targets clears the selection.
    if (own && d != a && !find_move(a, d, queen)) {
        selected_square = has_targets(d) ? d : -1;
        redraw_square(d);
        after_select();
        return;
    }
    redraw_square(d);
    int moving = position->squares[a];
    int rank_row = d >> 3;
    // Mailbox rows 0 and 7 are the eighth and first ranks. A pawn click there asks for the piece
    // instead of playing the queen move.
    if (type_of(moving) == pawn && (rank_row == 0 || rank_row == 7)) {
        open_promotion(a, d);
        return;
    }
    // Clicking the selected square again finds no move, because from equals to, so it only
    // deselects.
    move m = find_move(a, d, queen);
    if (m)
        play_move(m, 0, nullptr);
    clear_targets();
    selected_square = -1;
}

void ui_board::open_promotion(int32_t from, int32_t to)
{
    // The queen move stands in for any promotion to check that the pawn can move there at all.
    if (!position || !find_move(from, to, queen))
        return;
    // The gesture ends here: the release goes to the chooser's window.
    release_mouse();
    redraw_square(pressed_square);
    pressed_square = -1;
    dragging = 0;
    window* owner = get_window();
    if (!owner)
        return;
    dialog_desc d;
    d.title = string("Promote to:");
    d.width = 480;
    d.height = 120;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    window* w = owner->open_modal(d);
    if (!w)
        return;
    w->set_name(string("promote"));
    ui_promotion_params p;
    p.appearance = appearance;
    p.side = uint8_t(position->side & 1);
    strong_ref<ui_promotion> chooser = make_ref<ui_promotion>(p);
    chooser->set_name(string("promote"));
    // The chooser holds a weak reference. Once the board is destroyed, a later choice does
    // nothing.
    weak_ref self;
    self.from_object(this);
    chooser->chosen = delegate<void(int32_t)>([self, from, to](int32_t type) mutable {
        strong_ref<ui_board> b = self.lock_as<ui_board>();
        if (b)
            b->promotion_chosen(from, to, type);
    });
    w->add_child(chooser.get());
    chooser->set_size(w->width(), w->height());
    w->arrange();
    on_promotion_opened(chooser.get());
    chooser->set_focus();
}

void ui_board::promotion_chosen(int32_t from, int32_t to, int32_t type)
{
    move m = find_move(from, to, type);
    if (m)
        play_move(m, 0, nullptr);
    clear_targets();
    selected_square = -1;
}

rect ui_board::drag_area() const
{
    board_geometry g = geometry(local_rect());
    // The dragged piece's box is square-sized and one pixel larger on each side, so invalidating
    // it clears the piece's old image.
    int32_t x0 = int32_t(pointer.x + drag_offset.x) - 1, y0 = int32_t(pointer.y + drag_offset.y) - 1;
    int32_t side = int32_t(std::ceil(g.square)) + 2;
    return rect{x0, y0, x0 + side, y0 + side};
}

void ui_board::on_mouse_button(int32_t button, uint8_t state)
{
    dpoint p = mouse_position();
    // The hook sees every button and both press and release, before the filtering below.
    if (!mouse_hook.is_empty())
        mouse_hook(button, p, state);
    if (button != 1)
        return;
    if (state != 0) {
        capture_mouse();
        pointer = p;
        pressed_square = square_at(pointer);
        drag_moved = 0;
        rect r = square_rect(pressed_square, false);
        // drag_offset is the square's corner minus the pointer. pointer + drag_offset then follows
        // the piece's corner while it is dragged.
        if (!rect_is_empty(r))
            drag_offset = dpoint{r.x0 - pointer.x, r.y0 - pointer.y};
        clear_targets();
        // A press already selects or moves through click_square. The release handled below only
        // finishes a drag.
        if (accepts_user_moves())
            click_square(pointer);
        return;
    }
    release_mouse();
    if (accepts_user_moves() && pressed_square >= 0) {
        board_geometry g = geometry(local_rect());
        // The target is judged by the dragged piece's centre, not by the pointer.
        dpoint c{pointer.x + drag_offset.x + g.square / 2, pointer.y + drag_offset.y + g.square / 2};
        int32_t h = square_at(c);
        // A release on the pressed square without any drag keeps the selection, ready for a second
        // click. A drag that returns to its start finds no target there and deselects.
        if (h != pressed_square || drag_moved) {
            uint8_t t[64];
            int32_t n = target_squares(pressed_square, t);
            bool is_target = false;
            for (int32_t i = 0; i < n; ++i)
                is_target = is_target || t[i] == h;
            if (is_target) {
                click_square(c);
            } else {
                redraw_square(selected_square);
                selected_square = -1;
                clear_targets();
            }
        }
    }
    rect a = drag_area();
    if (dragging)
        invalidate(&a);
    redraw_square(pressed_square);
    dragging = 0;
    pressed_square = -1;
}

void ui_board::on_mouse_move(dpoint local, dpoint)
{
    bool accepts = accepts_user_moves();
    bool hover = accepts && selected_square < 0 && has_targets(square_at(local));
    if (window* w = get_window())
        w->set_cursor_if_changed(accepts && (dragging || hover) ? cursor_hand : cursor_arrow);
    if (!accepts || !has_mouse_capture())
        return;
    board_geometry g = geometry(local_rect());
    if (!dragging) {
        // A drag starts only from a selected piece that has targets. The pointer must also move a
        // sixteenth of a square from the press, about 2.2 px for a 34.5 px square.
        if (!(has_targets(pressed_square) && selected_square >= 0))
            return;
        double dx = local.x - pointer.x, dy = local.y - pointer.y;
        if (std::sqrt(dx * dx + dy * dy) < g.square / 16)
            return;
        dragging = 1;
        redraw_square(pressed_square);
    }
    dpoint c{pointer.x + drag_offset.x + g.square / 2, pointer.y + drag_offset.y + g.square / 2};
    int32_t s = square_at(c);
    if (s >= 0 && s != pressed_square)
        drag_moved = 1;
    // The piece's box is invalidated both before and after the pointer moves, so both the old and
    // the new image are repainted.
    rect a = drag_area();
    invalidate(&a);
    pointer = local;
    // The centre after the move counts too: a drag ending elsewhere has left the square.
    dpoint c2{pointer.x + drag_offset.x + g.square / 2, pointer.y + drag_offset.y + g.square / 2};
    int32_t s2 = square_at(c2);
    if (s2 >= 0 && s2 != pressed_square)
        drag_moved = 1;
    a = drag_area();
    invalidate(&a);
}

// --- arrows ------------------------------------------------------------------------------

void ui_board::set_arrow(int32_t id, int16_t label, const move* moves, int32_t count, uint32_t colour, float width)
{
    if (!position)
        return;
    // Colours with a zero alpha byte remove the arrow instead of drawing it.
    if (colour <= 0xFFFFFFu) {
        remove_arrow(id);
        return;
    }
    // The line is played on a copy, so the shown position is never changed. Each move must be
    // legal after the ones before it. The arrow shows the line's last move, which is not played.
    board b = *position;
    move g = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!b.is_legal(moves[i]) || moves[i] == null_move) {
            remove_arrow(id);
            return;
        }
        g = moves[i];
        if (i + 1 < count)
            b.make_move(moves[i]);
    }
    // An empty line (count 0) leaves no move to show, so the arrow is removed.
    if (!g) {
        remove_arrow(id);
        return;
    }
    int32_t from = move_from(g), to = move_to(g);
    // In Chess960 a castling arrow points to the rook, which matches how such a move is entered.
    if (position->chess960 && (g & move_castling))
        to = castling_rook_square(g);
    bool inserted = false;
    int32_t i = arrows.find_or_insert(id, &inserted);
    board_arrow& a = arrows[i].value;
    if (!inserted) {
        // An arrow that is set again unchanged causes no redraw.
        if (a.from == from && a.to == to && a.label == label && a.colour == colour && a.width == width)
            return;
        invalidate_arrow_area(a.from, a.to);
    }
    a = board_arrow{id, uint8_t(from), uint8_t(to), label, colour, width};
    invalidate_arrow_area(from, to);
}

void ui_board::remove_arrow(int32_t id)
{
    int32_t i = arrows.find(id);
    if (i < 0)
        return;
    invalidate_arrow_area(arrows[i].value.from, arrows[i].value.to);
    arrows.erase(i);
}

void ui_board::clear_arrows()
{
    for (const auto& e : arrows)
        invalidate_arrow_area(e.value.from, e.value.to);
    arrows.clear();
}

void ui_board::invalidate_arrow_area(int32_t from, int32_t to)
{
    if (from < 0 || to < 0)
        return;
    // When the appearance has both arrow kinds off, arrows are not drawn, so there is nothing to
    // redraw.
    if (appearance && !appearance->board_arrows && !appearance->board_arrows_players)
        return;
    rect a = square_rect(from, true), b = square_rect(to, true);
    // The hull of the two middle halves; a square is redrawn unless it lies wholly
    // outside one of the hull's bounding lines (the box edges and the two sides).
    double px[8] = {double(a.x0), double(a.x1), double(a.x1), double(a.x0),
                    double(b.x0), double(b.x1), double(b.x1), double(b.x0)};
    double py[8] = {double(a.y0), double(a.y0), double(a.y1), double(a.y1),
                    double(b.y0), double(b.y0), double(b.y1), double(b.y1)};
    double dx = (b.x0 + b.x1 - a.x0 - a.x1) / 2.0, dy = (b.y0 + b.y1 - a.y0 - a.y1) / 2.0;
    // (nx, ny) is perpendicular to the line between the two ends. lo..hi is the hull's extent
    // across that line. If the ends coincide, the normal is zero and only the bounding box
    // decides.
    double nx = -dy, ny = dx;
    double lo = 1e300, hi = -1e300;
    for (int k = 0; k < 8; ++k) {
        double v = nx * px[k] + ny * py[k];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    int32_t bx0 = a.x0 < b.x0 ? a.x0 : b.x0, bx1 = a.x1 > b.x1 ? a.x1 : b.x1;
    int32_t by0 = a.y0 < b.y0 ? a.y0 : b.y0, by1 = a.y1 > b.y1 ? a.y1 : b.y1;
    for (int32_t s = 0; s < 64; ++s) {
        rect r = square_rect(s, false);
        if (r.x1 <= bx0 || r.x0 >= bx1 || r.y1 <= by0 || r.y0 >= by1)
            continue;
        double sl = 1e300, sh = -1e300;
        double cx[4] = {double(r.x0), double(r.x1), double(r.x1), double(r.x0)};
        double cy[4] = {double(r.y0), double(r.y0), double(r.y1), double(r.y1)};
        for (int k = 0; k < 4; ++k) {
            double v = nx * cx[k] + ny * cy[k];
            sl = v < sl ? v : sl;
            sh = v > sh ? v : sh;
        }
        // A square whose projection does not overlap lo..hi lies wholly beside the arrow and is
        // skipped.
        if (sh < lo || sl > hi)
            continue;
        invalidate(&r);
    }
}

}  // namespace orvane
