// ui_board: the chess board widget. It shows a position that its owner keeps alive,
// lets the user enter moves by clicking or dragging (asking for the promotion piece in
// a small modal window), plays moves handed to it, and shows the last move, the
// selection, target squares, a side-to-move marker and arrows with number labels.
//
// Squares are the board mailbox's: 0 = a8 .. 63 = h1. Board coordinates are the
// widget's local ones (origin bottom-left, y up). Every change invalidates the
// smallest set of squares, except a flip. The drawing is in ui_board_draw.cpp.
//
// Main thread only.
#pragma once

#include "chess/chess_types.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/hash_map.h"
#include "framework/ui/widget.h"

namespace tessel {
struct rect_d;
}

namespace orvane {

struct appearance_config;
struct board;
struct config_set;
struct general_config;

struct board_arrow {
    int32_t id = 0;
    uint8_t from = 0;
    uint8_t to = 0;
    int16_t label = -1;       // the number drawn in the arrow, -1 none
    uint32_t colour = 0;      // 0xAARRGGBB; alpha 0 never stays in the map
    float width = 1.0f;       // 1.0 = normal width
};

struct board_geometry {
    double square = 0;
    int32_t margin_x = 0;
    int32_t margin_y = 0;
    int32_t frame = 0;
    tessel::rect area = tessel::empty_rect;
};

struct ui_board_params {
    uint32_t flags = 0;
    board* position = nullptr;
    config_set* config = nullptr;  // the board keeps its appearance and general records
    tessel::rect rect = tessel::empty_rect;
};

// Arrow ids by owner: below this the engines playing the game, then the first analysis
// engine, from the second bound the other analysis engines.
constexpr int32_t arrow_first_analysis = 0x10000;
constexpr int32_t arrow_other_analysis = 0x20000;
// The arrow every played move removes.
constexpr int32_t arrow_last_move_hint = 256;

class ui_board : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_board", 16);

    explicit ui_board(const ui_board_params& params);
    ~ui_board() override;

    // Raised after every move play_move played: (move, flags, source); 2 is ORed into
    // the flags when the board is not visible in its window tree.
    tessel::delegate<void(move, int32_t, void*)> move_made;
    // When bound, sees every mouse button event first: (button, board position, state).
    tessel::delegate<void(int32_t, tessel::dpoint, int32_t)> mouse_hook;

    // --- widget overrides ----------------------------------------------------------
    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_board"); }
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_move(tessel::dpoint local, tessel::dpoint in_window) override;
    void draw(tessel::paint_context& pc) override;
    tessel::size2 constrain_size(tessel::size2 s) override;
    // The 64 squares as parts named "a8" .. "h1", for tests and diagnostics.
    int32_t part_count() const override { return 64; }
    tessel::text_ref part_name(int32_t j) const override;
    tessel::rect part_rect(int32_t j) const override { return square_rect(j, false); }

    // --- operations ----------------------------------------------------------------
    void play_move(move m, int32_t flags, void* source);
    void set_last_move(move m);
    void clear_last_move();
    void clear_targets();
    void clear_marks();
    void set_arrow(int32_t id, int16_t label, const move* moves, int32_t count, uint32_t colour, float width);
    void remove_arrow(int32_t id);
    void clear_arrows();
    void invalidate_arrow_area(int32_t from, int32_t to);
    void set_flipped(bool on);
    void flip() { set_flipped(!flipped); }
    void set_input_locked(bool locked) { input_unlocked = locked ? 0 : 1; }
    void set_game_over(bool over) { game_over = over ? 1 : 0; }
    bool accepts_user_moves() const { return input_unlocked && !game_over; }
    void detach_position() { position = nullptr; }
    void copy_from(const ui_board& other);
    int side_to_move() const;
    void refresh_changed_squares(const board& other);
    void invalidate_turn_marker();

    int32_t square_at(tessel::dpoint p) const;
    tessel::rect square_rect(int32_t square, bool middle_half) const;
    board_geometry geometry(const tessel::rect& r) const;
    move find_move(int32_t from, int32_t to, int32_t promotion) const;
    // Distinct to-squares of the square's legal moves (castling by rook square, and by
    // the king's destination outside Chess960).
    int32_t target_squares(int32_t square, uint8_t* out) const;
    bool has_targets(int32_t square) const;
    // The square a castling move's rook stands on, from the side to move's rights.
    int32_t castling_rook_square(move m) const;

    // Drawing pieces the board's way, for the pickers too: scale in place of
    // piece_scale, m the square side.
    static void draw_piece_image(tessel::paint_context& pc, const appearance_config& a, int piece,
                                 const tessel::rect_d& r, double scale, double m);
    void draw_piece(tessel::paint_context& pc, int piece, const tessel::rect_d& r);
    tessel::rect_d turn_marker_rect() const;

    // The fields, public for the drawing code, the views that embed the board and tests.
    uint8_t flipped = 0;
    uint8_t input_unlocked = 0;
    uint8_t game_over = 0;
    tessel::dpoint pointer;
    tessel::dpoint drag_offset{0, 0};
    int32_t pressed_square = -1;
    uint8_t dragging = 0;
    uint8_t drag_moved = 0;
    int32_t selected_square = -1;
    int32_t last_from = -1;
    int32_t last_to = -1;
    tessel::hash_map<int32_t, board_arrow> arrows;
    appearance_config* appearance = nullptr;  // one strong reference
    general_config* general = nullptr;        // one strong reference
    board* position = nullptr;
    tessel::array<uint8_t> targets;

protected:
    // The chooser of a promotion, in its window, before it gets the focus; for views
    // and tests that watch it.
    virtual void on_promotion_opened(class ui_promotion* chooser) {}

private:
    void redraw_square(int32_t square);
    void click_square(tessel::dpoint p);
    void after_select();
    void open_promotion(int32_t from, int32_t to);
    void promotion_chosen(int32_t from, int32_t to, int32_t type);
    tessel::rect drag_area() const;
};

}  // namespace orvane
