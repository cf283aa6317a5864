/*
 * A dialog that edits a chess position held in `position`, through a FEN line, side-to-move
 * buttons, four castling boxes, an en passant file, the two clocks, Chess960 and Chess324 number
 * pickers, a piece palette and a board view. arrange builds the widget tree lazily, once. Each
 * position-changing action edits `position` and then calls refresh_controls and/or
 * refresh_fen_text, which rederive the shown values from the board and push them into the
 * controls. fen_text is the text that apply validates and hands to `applied` before closing the
 * window. The constructor takes a reference on config and the destructor releases it.
 */
#include "views/ui_setup_board.h"

#include "chess/tables.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/spinbox.h"
#include "views/chess324.h"
#include "views/ui_board.h"
#include "views/ui_piece_select.h"

#include <cmath>
#include <cstring>

namespace orvane {

using namespace tessel;

namespace {

// Rounds half away from zero and clamps to [lo, hi]; a NaN yields lo, since only NaN compares
// unequal to itself. Examples: 2.5 gives 3, -2.5 gives -3, and 1500 with hi 1000 gives 1000.
int32_t rounded(double v, int32_t lo, int32_t hi)
{
    if (!(v == v))
        return lo;
    // Rounding the magnitude keeps negative halves symmetric: for -2.5, -floor(2.5 + 0.5) is -3,
    // where floor(-2.5 + 0.5) would give -2.
    double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    // Clamping happens on the double, before the cast, so values far outside the int32 range never
    // reach the conversion.
    return r < lo ? lo : r > hi ? hi : int32_t(r);
}

// get_fen returns the end of what it wrote, where the terminator goes. Its second argument is the
// inverse of `shredder`.
string fen_of(const board& b, bool shredder)
{
    char text[128];
    *b.get_fen(text, !shredder) = 0;
    return string(text);
}

// Returns the raw pointer so callers can keep the widget in a member field after adding it to the
// row.
template <class W>
W* add_to(layout& row, strong_ref<W> w, size_spec size)
{
    row.add(w.get(), size);
    return w.get();
}

label* add_label(layout& row, const char* text, size_spec size, uint32_t align)
{
    label_params p;
    p.text = string(text);
    p.flags = align;
    strong_ref<label> l = make_ref<label>(p);
    return add_to(row, l, size);
}

button* add_button(layout& row, const char* caption, float width, delegate<void()> action)
{
    button_params p;
    p.caption = string(caption);
    p.on_click = action;
    return add_to(row, make_ref<button>(p), size_px(width));
}

checkbox* add_box(layout& row, const char* text, float width, const char* tooltip, delegate<void()> action)
{
    checkbox_params p;
    p.text = string(text);
    p.on_change = action;
    checkbox* c = add_to(row, make_ref<checkbox>(p), size_px(width));
    if (tooltip)
        c->set_tooltip(tooltip);
    return c;
}

// An integer spin box. Its change action is set after construction, and its name is the short part
// name that name_children later prefixes.
spinbox* add_spin(layout& row, float width, double lo, double hi, double start, const char* name,
                  delegate<void(double)> action)
{
    spinbox_params p;
    p.integer = 1;
    p.min = lo;
    p.max = hi;
    p.value = start;
    strong_ref<spinbox> s = make_ref<spinbox>(p);
    s->on_change = action;
    s->set_name(string(name));
    return add_to(row, s, size_px(width));
}

// Leaving the field also commits its text, so a typed FEN or en passant file is not lost when
// focus moves elsewhere.
edit* add_edit(layout& row, size_spec size, const string& text, const char* name, delegate<void()> commit)
{
    edit_params p;
    p.text = text;
    p.commit_on_focus_loss = 1;
    strong_ref<edit> e = make_ref<edit>(p);
    e->on_commit = commit;
    e->set_name(string(name));
    return add_to(row, e, size);
}

strong_ref<layout> setup_row_layout()
{
    layout_params p;
    p.spacing = 4;
    p.margin = 0;
    return layout::horizontal(p);
}

}  // namespace

// config gets its own reference, matched by the release in the destructor. fen_text starts in
// Shredder form because sfen() reports true until the S-FEN box exists, and build checks that box.
ui_setup_board::ui_setup_board(const ui_setup_board_params& params)
    : chess960_draw(rng, 0, 960), chess324_draw(rng, 0, chess324_count)
{
    config = params.config;
    if (config)
        config->add_ref();
    prepare_chess_tables();
    position.set_start_position();
    rng.seed_from_entropy();
    fen_text = fen_of(position, true);
    ep_text = string("-");
}

ui_setup_board::~ui_setup_board()
{
    if (config)
        config_set::release(config);
}

// The first arrange builds the children; after that only the root is resized to the dialog.
void ui_setup_board::arrange()
{
    if (child_count() == 0)
        build();
    if (child_count() > 0)
        child(0)->set_size(width(), height());
    layout_children();
}

// True while the box does not exist yet, so text made before build uses the same form the checked
// box will select.
bool ui_setup_board::sfen() const { return !sfen_box || sfen_box->state == 1; }

// The guard makes a second call a no-op, so the widgets and member pointers are created only once.
void ui_setup_board::build()
{
    if (child_count() > 0)
        return;
    layout_params rp;
    rp.spacing = 4;
    rp.margin = 5;
    strong_ref<layout> root = layout::horizontal(rp);
    layout_params cp = rp;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    root->add(column.get(), size_weight(1));
    // Wraps a parameterless member function into a delegate that calls it on this dialog.
    auto self = [this](void (ui_setup_board::*f)()) { return delegate<void()>([this, f] { (this->*f)(); }); };

    // Row 1: the FEN text, copy and apply.
    strong_ref<layout> r1 = setup_row_layout();
    add_label(*r1, "FEN:", size_px(64), flag_text_left | flag_text_center_y);
    fen_edit = add_edit(*r1, size_weight(1), fen_text, "fen",
                        delegate<void()>([this] { commit_fen_text(fen_edit->text); }));
    add_button(*r1, "Copy FEN", 80, self(&ui_setup_board::copy_fen))->set_name(string("copy"));
    add_button(*r1, "Apply", 80, delegate<void()>([this] { apply(); }))->set_name(string("apply"));
    column->add(r1.get(), size_px(20));

    // Row 2: side to move, castling, en passant, clocks.
    strong_ref<layout> r2 = setup_row_layout();
    white_button = add_button(*r2, "white", 64, delegate<void()>([this] { set_side(white); }));
    white_button->set_name(string("white"));
    black_button = add_button(*r2, "black", 64, delegate<void()>([this] { set_side(black); }));
    black_button->set_name(string("black"));
    add_label(*r2, "W:", size_px(24), flag_text_center_x | flag_text_center_y);
    castling_boxes[0] = add_box(*r2, "O-O", 48, "white short/kingside castling (O-O)", self(&ui_setup_board::apply_castling));
    castling_boxes[1] =
        add_box(*r2, "O-O-O", 64, "white long/queenside castling (O-O-O)", self(&ui_setup_board::apply_castling));
    add_label(*r2, "B:", size_px(24), flag_text_center_x | flag_text_center_y);
    castling_boxes[2] = add_box(*r2, "O-O", 48, "black short/kingside castling (O-O)", self(&ui_setup_board::apply_castling));
    castling_boxes[3] =
        add_box(*r2, "O-O-O", 64, "black long/queenside castling (O-O-O)", self(&ui_setup_board::apply_castling));
    // The order white short, white long, black short, black long must match castling_boxes,
    // refresh_controls' nibble test and the "KQkq" letters in apply_castling.
    static const char* const box_names[4] = {"wk", "wq", "bk", "bq"};
    for (int i = 0; i < 4; ++i)
        castling_boxes[i]->set_name(string(box_names[i]));
    add_label(*r2, "EP File:", size_px(48), flag_text_right | flag_text_center_y);
    ep_edit = add_edit(*r2, size_px(32), ep_text, "ep", delegate<void()>([this] { commit_ep_text(ep_edit->text); }));
    ep_edit->set_tooltip("en passant file");
    add_label(*r2, "Fifty:", size_px(48), flag_text_right | flag_text_center_y);
    fifty_spin = add_spin(*r2, 32, 0, 1000, 0, "fifty", delegate<void(double)>([this](double v) { set_fifty(v); }));
    add_label(*r2, "Move:", size_px(48), flag_text_right | flag_text_center_y);
    move_spin =
        add_spin(*r2, 40, 1, 10000, 1, "move", delegate<void(double)>([this](double v) { set_move_number(v); }));
    column->add(r2.get(), size_px(20));

    // Row 3: clear, reset, current, Chess960 and Chess324 numbers.
    strong_ref<layout> r3 = setup_row_layout();
    add_button(*r3, "clear", 80, self(&ui_setup_board::clear_position))->set_name(string("clear"));
    add_button(*r3, "reset", 80, self(&ui_setup_board::reset_position))->set_name(string("reset"));
    add_button(*r3, "current", 80, self(&ui_setup_board::copy_current))->set_name(string("current"));
    add_label(*r3, "FRC:", size_px(64), flag_text_right | flag_text_center_y)->set_tooltip("Fischer random (Chess960)");
    frc_spin = add_spin(*r3, 64, 0, 959, 0, "frc", delegate<void(double)>([this](double v) { set_frc(v); }));
    add_button(*r3, "random", 64, self(&ui_setup_board::frc_random))->set_name(string("frc_random"));
    add_label(*r3, "C324:", size_px(64), flag_text_right | flag_text_center_y)
        ->set_tooltip("Chess324: rooks and king in place, the other pieces shuffled");
    c324_spin = add_spin(*r3, 64, 0, chess324_count - 1, 0, "c324",
                         delegate<void(double)>([this](double v) { set_c324(v); }));
    add_button(*r3, "random", 64, self(&ui_setup_board::c324_random))->set_name(string("c324_random"));
    column->add(r3.get(), size_px(20));

    // Row 4: orientation and FEN form.
    strong_ref<layout> r4 = setup_row_layout();
    flip_box = add_box(*r4, "Flip board", 80, nullptr, delegate<void()>([this] { set_flip(flip_box->state == 1); }));
    flip_box->set_name(string("flip"));
    r4->add(make_ref<spacer>().get(), size_weight(1));
    sfen_box = add_box(*r4, "S-FEN", 80, "use Shredder FEN in Chess960 mode", self(&ui_setup_board::refresh_fen_text));
    sfen_box->set_name(string("sfen"));
    sfen_box->set_checked(true);
    column->add(r4.get(), size_px(20));

    // Row 5: palette and board.
    strong_ref<layout> r5 = setup_row_layout();
    layout_params pp;
    strong_ref<layout> palette_column = layout::vertical(pp);
    palette_column->add(make_ref<spacer>().get(), size_weight(1));
    ui_piece_select_params sp;
    sp.appearance = config ? config->appearance : nullptr;
    strong_ref<ui_piece_select> pal = make_ref<ui_piece_select>(sp);
    pal->set_name(string("palette"));
    palette = pal.get();
    palette_column->add(pal.get(), size_px(384));
    r5->add(palette_column.get(), size_px(64));
    ui_board_params bp;
    bp.position = &position;
    bp.config = config;
    strong_ref<ui_board> bv = make_ref<ui_board>(bp);
    bv->set_name(string("board"));
    bv->set_tooltip("LMB = place white piece, RMB = place black piece, double click = remove piece");
    // Board mouse events bypass the board's own handling and go to on_board_mouse, which turns
    // them into piece placement.
    bv->mouse_hook = delegate<void(int32_t, dpoint, int32_t)>(
        [this](int32_t b, dpoint p, int32_t s) { on_board_mouse(b, p, s); });
    board_view = bv.get();
    r5->add(bv.get(), size_full());
    column->add(r5.get(), size_weight(1));

    add_child(root.get());
    // Naming runs after the whole tree is built, so every named descendant, however deeply nested,
    // gets the dialog prefix exactly once.
    name_children(root.get());
    // Fills the controls from the start position set in the constructor.
    refresh_controls();
}

// Children that carry a part name are named after the dialog: "setup.fen", ...
void ui_setup_board::name_children(widget* w)
{
    // With an empty dialog name the children keep their short names. The prefix is always the
    // dialog's own name, not the chain of parents, so "fen" inside nested layouts still becomes
    // "setup.fen".
    string own = get_name();
    for (int32_t i = 0; i < w->child_count(); ++i) {
        widget* c = w->child(i);
        string n = c->get_name();
        if (!n.is_empty() && !own.is_empty()) {
            string full = own;
            full.append(string("."));
            full.append(n);
            c->set_name(full);
        }
        name_children(c);
    }
}

// --- refreshes -----------------------------------------------------------------------------

void ui_setup_board::show_values()
{
    // Silent: the controls only show what the position already holds.
    auto number = [](spinbox* s, int32_t v) {
        // Only differing values are written, and silently, so showing a value never re-enters
        // set_fifty, set_frc and the other change actions.
        if (s && s->value != v)
            s->set_value_silent(v);
    };
    number(fifty_spin, fifty_value);
    number(move_spin, move_value);
    number(frc_spin, frc_value);
    number(c324_spin, c324_value);
    if (ep_edit && !ep_edit->text.equals(ep_text))
        ep_edit->set_text(text_ref::from_string(ep_text));
    if (fen_edit && !fen_edit->text.equals(fen_text))
        fen_edit->set_text(text_ref::from_string(fen_text));
}

void ui_setup_board::refresh_controls()
{
    // For colour c, box 2c (short castling) is checked when any of the low four bits of
    // castling[c] are set, and box 2c+1 (long castling) when any of the high bits are.
    for (int c = 0; c < 2; ++c) {
        if (castling_boxes[2 * c])
            castling_boxes[2 * c]->set_checked((position.castling[c] & 15) != 0);
        if (castling_boxes[2 * c + 1])
            castling_boxes[2 * c + 1]->set_checked((position.castling[c] >> 4) != 0);
    }
    if (white_button)
        white_button->set_checked(position.side == white);
    if (black_button)
        black_button->set_checked(position.side == black);
    // An ep_square of 0 means none and shows "-". Otherwise the low three bits give the file:
    // square 20 gives 20 & 7 = 4, which is 'e'.
    char ep[2] = {position.ep_square ? char('a' + (position.ep_square & 7)) : '-', 0};
    ep_text = string(ep);
    // Only the controls are refreshed here; fen_text is not regenerated, so callers that changed
    // the board also call refresh_fen_text.
    fifty_value = position.halfmove_clock;
    move_value = position.fullmove_number;
    show_values();
    if (board_view)
        board_view->invalidate_turn_marker();
}

void ui_setup_board::refresh_fen_text()
{
    fen_text = fen_of(position, sfen());
    show_values();
}

void ui_setup_board::refresh_all()
{
    // The controls come first so the FEN text is made from the same board the controls show.
    refresh_controls();
    refresh_fen_text();
    if (board_view)
        board_view->redraw();
}

// --- pieces and castling -------------------------------------------------------------------

void ui_setup_board::place_piece(int square, int code)
{
    // Out-of-range squares are ignored.
    if (square < 0 || square > 63)
        return;
    int type = type_of(code), colour = colour_of(code) & 1;
    // A colour keeps at most one king: placing a king first empties the square of the old one,
    // where a value above 63 means that colour has none, and repaints that square.
    if (type == king) {
        int old = position.king_square[colour];
        if (old <= 63) {
            position.put_piece(colour, no_piece, old);
            if (board_view) {
                rect r = board_view->square_rect(old, false);
                board_view->invalidate(&r);
            }
        }
    }
    position.put_piece(colour, type, square);
    position.rebuild_from_mailbox();
    if (board_view) {
        rect r = board_view->square_rect(square, false);
        board_view->invalidate(&r);
    }
    // Re-reads the castling boxes against the new placement, so the rights follow the boxes after
    // a piece moves onto or off a king or rook square.
    apply_castling();
    refresh_controls();
    refresh_fen_text();
}

void ui_setup_board::apply_castling()
{
    board copy = position;
    copy.clear_castling();
    // This is the X-FEN form of a board with no rights.
    string text = fen_of(copy, false);
    std::string t(text.c_str());
    // The castling field is the first "-" of an X-FEN without rights.
    size_t dash = t.find('-');
    if (dash == std::string::npos)
        return;
    std::string letters;
    const char* names = "KQkq";
    for (int i = 0; i < 4; ++i)
        if (castling_boxes[i] && castling_boxes[i]->state == 1)
            letters += names[i];
    if (letters.empty())
        letters = "-";
    t.replace(dash, 1, letters);
    // If set_fen rejects the rights, position is left as it was.
    if (!copy.set_fen(t.c_str(), true))
        return;
    position = copy;
    refresh_controls();
    refresh_fen_text();
}

void ui_setup_board::on_board_mouse(int32_t button, dpoint point, int32_t state)
{
    // State 0 is ignored. State 2 (the double click in the board tooltip) empties the square by
    // placing code 0.
    if (state == 0 || !board_view)
        return;
    int square = board_view->square_at(point);
    if (square < 0)
        return;
    if (state == 2) {
        place_piece(square, 0);
        return;
    }
    int t = palette ? palette->selected_type() : 0;
    // Button 1 places the palette type as is; any other button sets bit 3, which the tooltip calls
    // the black piece. With nothing selected, code 0 empties the square.
    place_piece(square, t == 0 ? 0 : button == 1 ? t : t | 8);
}

// --- control actions -----------------------------------------------------------------------

void ui_setup_board::commit_fen_text(const string& text)
{
    // fen_text keeps what was typed even when it is refused, so apply later rejects it and the
    // user can correct it in place.
    fen_text = text;
    // Read into a scratch board: a refused text must not leave a half-read position.
    board scratch = position;
    if (scratch.set_fen(text.c_str()))
        position = scratch;
    if (board_view)
        board_view->redraw();
    // The typed text is kept across the refresh, so the edit shows the user's text, not a
    // regenerated FEN.
    string typed = fen_text;
    refresh_controls();
    fen_text = typed;
    show_values();
}

void ui_setup_board::commit_ep_text(const string& text)
{
    // Only the first character counts, with case folded: "E" gives file 4. An empty text or
    // anything outside a..h clears en passant.
    char c = text.is_empty() ? 0 : text.c_str()[0];
    if (c >= 'A' && c <= 'Z')
        c = char(c - 'A' + 'a');
    if (c >= 'a' && c <= 'h') {
        position.set_ep_file(c - 'a');
        position.update_derived();
    } else {
        position.ep_square = 0;
        position.update_derived();
    }
    refresh_fen_text();
    refresh_controls();
}

void ui_setup_board::set_side(int colour)
{
    // An en passant square belongs to the side that just moved, so changing the side to move drops
    // it.
    position.ep_square = 0;
    position.set_side_to_move(colour);
    position.update_derived();
    refresh_fen_text();
    refresh_controls();
}

void ui_setup_board::set_fifty(double value)
{
    // The clamp to [0, 1000] keeps the uint16_t cast exact.
    fifty_value = rounded(value, 0, 1000);
    position.halfmove_clock = uint16_t(fifty_value);
    refresh_controls();
    refresh_fen_text();
}

void ui_setup_board::set_move_number(double value)
{
    move_value = rounded(value, 1, 10000);
    position.fullmove_number = move_value;
    refresh_controls();
    refresh_fen_text();
}

void ui_setup_board::set_frc(double value)
{
    // The range matches the FRC spin box, 0 to 959.
    frc_value = rounded(value, 0, 959);
    position.set_chess960_position(frc_value);
    refresh_all();
}

void ui_setup_board::set_c324(double value)
{
    c324_value = rounded(value, 0, chess324_count - 1);
    position.set_fen(chess324_fen(c324_value).c_str());
    refresh_all();
}

// A spin box raises its change action only when the value changes.
void ui_setup_board::frc_random()
{
    // When the draw equals the current number nothing happens, and the position stays as it is.
    int32_t n = int32_t(chess960_draw.next());
    if (n != frc_value)
        set_frc(n);
}

void ui_setup_board::c324_random()
{
    int32_t n = int32_t(chess324_draw.next());
    if (n != c324_value)
        set_c324(n);
}

void ui_setup_board::clear_position()
{
    position.clear();
    refresh_all();
}

void ui_setup_board::reset_position()
{
    position.set_start_position();
    refresh_all();
}

void ui_setup_board::copy_current()
{
    board b;
    // An unset delegate, or one that returns false, leaves the position unchanged.
    if (current_position.is_empty() || !current_position(b))
        return;
    position = b;
    refresh_all();
}

void ui_setup_board::copy_fen() { set_clipboard_text(fen_text); }

bool ui_setup_board::apply()
{
    // Validation runs on a cleared scratch board, so `position` is untouched. A refused text
    // returns false and the dialog stays open.
    board scratch;
    scratch.clear();
    if (!scratch.set_fen(fen_text.c_str()))
        return false;
    string text = fen_text;
    // Handlers receive a copy of fen_text, taken before the window closes.
    applied(text);
    close_window();
    return true;
}

void ui_setup_board::set_flip(bool flipped)
{
    if (board_view)
        board_view->set_flipped(flipped);
}

}  // namespace orvane
