// ui_setup_board: the position set-up dialog. Pieces are placed on an embedded board
// with the mouse (left button white, other buttons black, double click removes) from a
// piece palette; buttons and boxes set the side to move, castling rights, en-passant
// file, clocks, Chess960 and Chess324 start positions and the FEN text form. Apply
// hands the FEN text, as typed, to the owner and closes the window.
//
// The edits' committed texts go to commit_fen_text and commit_ep_text, the spin boxes'
// changes to the set_* calls; fen_text and ep_text mirror the two edits and the *_value
// fields the spin boxes, so the dialog's logic also runs without its controls.
//
// Views sit below the games layer, so "current" asks a delegate that the owner binds
// to its game (holding the game weakly); an unbound delegate, or one that answers
// false, leaves the position as it is.
#pragma once

#include "chess/board.h"
#include "framework/core/delegate.h"
#include "framework/core/random.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

namespace tessel {
class button;
class checkbox;
class edit;
class spinbox;
}  // namespace tessel

namespace orvane {

struct config_set;
class ui_board;
class ui_piece_select;

struct ui_setup_board_params {
    config_set* config = nullptr;  // the dialog takes a strong reference
};

class ui_setup_board : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_setup_board", 4);

    explicit ui_setup_board(const ui_setup_board_params& params);
    ~ui_setup_board() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_setup_board"); }
    void arrange() override;

    // Raised by Apply with the FEN text as typed.
    tessel::delegate<void(const tessel::string&)> applied;
    // The position the game tab shows; false when there is no game any more.
    tessel::delegate<bool(board&)> current_position;

    // Creates the children once; ends with refresh_controls.
    void build();

    // --- what the controls do ----------------------------------------------------------
    void place_piece(int square, int code);
    void apply_castling();
    void refresh_controls();
    void refresh_fen_text();
    // The FEN edit's committed text: a refused text leaves the position and the text.
    void commit_fen_text(const tessel::string& text);
    void commit_ep_text(const tessel::string& text);
    void set_side(int colour);
    void set_fifty(double value);
    void set_move_number(double value);
    void set_frc(double value);
    void set_c324(double value);
    void frc_random();
    void c324_random();
    void clear_position();
    void reset_position();
    void copy_current();
    void copy_fen();
    // False (and nothing happens) when the FEN text is refused.
    bool apply();
    void set_flip(bool flipped);
    void on_board_mouse(int32_t button, tessel::dpoint point, int32_t state);

    board position;
    config_set* config = nullptr;
    tessel::rng64 rng;
    tessel::rng64_range chess960_draw;
    tessel::rng64_range chess324_draw;

    // The values the edits and spin boxes show.
    tessel::string fen_text;
    tessel::string ep_text;
    int32_t fifty_value = 0;   // 0 .. 1000
    int32_t move_value = 1;    // 1 .. 10000
    int32_t frc_value = 0;     // 0 .. 959
    int32_t c324_value = 0;    // 0 .. 323

    // Children, made by build.
    ui_board* board_view = nullptr;
    ui_piece_select* palette = nullptr;
    tessel::edit* fen_edit = nullptr;
    tessel::button* white_button = nullptr;
    tessel::button* black_button = nullptr;
    tessel::checkbox* castling_boxes[4] = {};  // white O-O, white O-O-O, black O-O, black O-O-O
    tessel::checkbox* sfen_box = nullptr;
    tessel::checkbox* flip_box = nullptr;
    tessel::edit* ep_edit = nullptr;
    tessel::spinbox* fifty_spin = nullptr;
    tessel::spinbox* move_spin = nullptr;
    tessel::spinbox* frc_spin = nullptr;
    tessel::spinbox* c324_spin = nullptr;

private:
    void refresh_all();
    void name_children(tessel::widget* w);
    bool sfen() const;
    void show_values();
};

}  // namespace orvane
