// The board widget: geometry, move input by clicks and drags, promotion, playing
// moves and arrows.
#include "board_fixture.h"

#include "framework/core/hash_map.h"
#include "views/board_colour.h"
#include "views/ui_promotion.h"

using namespace orvane;
using namespace tessel;

TEST_F(board_fixture, geometry_by_size_and_frame)
{
    // In each case, the widget rect and frame flag give the expected square size, margins, frame
    // width and board area. With the frame, 200 less 8 on each side leaves 184, so squares of 23.
    // Without it, 200 / 8 gives 25. A 300 by 200 rect centres a 200 board with a margin_x of 50,
    // giving x from 60 to 260. A 101 by 90 rect gets a frame of 3 and an 84-wide area, so squares
    // of 10.5.
    struct {
        rect r;
        bool frame;
        double square;
        int32_t mx, my, frame_width;
        rect area;
    } cases[] = {
        {{0, 0, 200, 200}, true, 23, 8, 8, 8, {8, 8, 192, 192}},
        {{0, 0, 200, 200}, false, 25, 0, 0, 0, {0, 0, 200, 200}},
        {{10, 20, 310, 220}, false, 25, 50, 0, 0, {60, 20, 260, 220}},
        {{0, 0, 101, 90}, true, 10.5, 8, 3, 3, {8, 3, 92, 87}},
        {{0, 0, 1, 1}, true, 0.125, 0, 0, 0, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        config->appearance->board_frame = c.frame;
        board_geometry g = b->geometry(c.r);
        EXPECT_EQ(g.square, c.square) << c.r.x1;
        EXPECT_EQ(g.margin_x, c.mx) << c.r.x1;
        EXPECT_EQ(g.margin_y, c.my) << c.r.x1;
        EXPECT_EQ(g.frame, c.frame_width) << c.r.x1;
        EXPECT_EQ(g.area.x0, c.area.x0);
        EXPECT_EQ(g.area.y0, c.area.y0);
        EXPECT_EQ(g.area.x1, c.area.x1);
        EXPECT_EQ(g.area.y1, c.area.y1);
    }
    // An empty rect gives squares of 0, and constrain_size turns 300 by 200 into a square of 200
    // by 200.
    EXPECT_EQ(b->geometry(empty_rect).square, 0);
    size2 s = b->constrain_size({300, 200});
    EXPECT_EQ(s.width, 200);
    EXPECT_EQ(s.height, 200);

    config->appearance->board_frame = true;
    // With the frame, a1 starts at 8,8 and spans x 8 to 31 (23 pixels). The inner rect (true) is
    // narrower, x 13 to 26.
    rect a1 = b->square_rect(sq("a1"), false);
    EXPECT_EQ(a1.x0, 8);
    EXPECT_EQ(a1.y0, 8);
    EXPECT_EQ(a1.x1, 31);
    rect mid = b->square_rect(sq("a1"), true);
    EXPECT_EQ(mid.x0, 13);
    EXPECT_EQ(mid.x1, 26);
    // Pixel 9 lies in a1 and 191 in h8, while x 7 and x 192 fall on the frame and give -1.
    EXPECT_EQ(b->square_at({9, 9}), sq("a1"));
    EXPECT_EQ(b->square_at({191, 191}), sq("h8"));
    EXPECT_EQ(b->square_at({7, 100}), -1);
    EXPECT_EQ(b->square_at({192, 100}), -1);
    // Flipped, the top-left point (9, 191) holds h1, and h1's rect starts at x 8 and reaches the
    // top edge, 192.
    b->set_flipped(true);
    EXPECT_EQ(b->square_at({9, 191}), sq("h1"));
    rect h1 = b->square_rect(sq("h1"), false);
    EXPECT_EQ(h1.x0, 8);
    EXPECT_EQ(h1.y1, 192);
}

// A click on a piece with moves selects it and lists its targets. A click on another piece of the
// same side reselects. A click on a square that is not a target drops the selection, and a click
// on a target plays the move through move_made.
TEST_F(board_fixture, clicks_select_reselect_and_play)
{
    click("a1");  // a rook without moves selects nothing
    EXPECT_EQ(b->selected_square, -1);
    click("e2");
    EXPECT_EQ(b->selected_square, sq("e2"));
    // The e2 pawn has two targets, e3 and e4.
    EXPECT_EQ(b->targets.count, 2);
    click("d2");  // reselection
    EXPECT_EQ(b->selected_square, sq("d2"));
    click("d5");  // no target: the selection drops
    EXPECT_EQ(b->selected_square, -1);
    EXPECT_EQ(b->targets.count, 0);
    click("e2");
    click("e4");
    EXPECT_EQ(made, (std::vector<std::string>{"e2e4 0"}));
    EXPECT_EQ(b->last_from, sq("e2"));
    EXPECT_EQ(b->last_to, sq("e4"));
    // The full-move number rises only after Black's reply.
    EXPECT_EQ(position.fullmove_number, 1);
    click("e7");
    click("e5");
    EXPECT_EQ(position.fullmove_number, 2);
    EXPECT_EQ(made.size(), 2u);

    // Locked or over: nothing.
    b->set_input_locked(true);
    click("g1");
    click("f3");
    b->set_input_locked(false);
    b->set_game_over(true);
    click("g1");
    click("f3");
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(b->selected_square, -1);
}

TEST_F(board_fixture, drags_drop_on_targets_and_short_moves_are_clicks)
{
    // A full drag.
    move_to(sq("g1"));
    press();
    // Moving 5 pixels in both directions from the centre is past the drag threshold, so the drag
    // starts.
    move_to(sq("g1"), 5, 5);
    EXPECT_TRUE(b->dragging);
    move_to(sq("f3"));
    release();
    EXPECT_EQ(made, (std::vector<std::string>{"g1f3 0"}));
    EXPECT_FALSE(b->dragging);

    // Under 1/16 of a square is a click: the piece stays selected.
    move_to(sq("g8"));
    press();
    // With squares of 23 pixels, 1/16 of a square is about 1.4 pixels, so a 1-pixel move stays a
    // click.
    move_to(sq("g8"), 1, 0);
    EXPECT_FALSE(b->dragging);
    release();
    EXPECT_EQ(b->selected_square, sq("g8"));
    // b5 is not a target of the g8 knight, so this click clears the selection before the next
    // part.
    click("b5");

    // A drag that leaves its square and comes back drops the selection.
    move_to(sq("g8"));
    press();
    // 3 pixels in both directions is over the 1.4-pixel threshold and starts the drag.
    move_to(sq("g8"), 3, 3);
    move_to(sq("f6"));
    move_to(sq("g8"));
    release();
    EXPECT_EQ(b->selected_square, -1);
    EXPECT_EQ(made.size(), 1u);

    // A drag that never leaves keeps the piece selected.
    move_to(sq("g8"));
    press();
    move_to(sq("g8"), 4, 4);
    release();
    EXPECT_EQ(b->selected_square, sq("g8"));
}

TEST_F(board_fixture, castling_by_destination_or_rook_and_only_onto_the_rook_in_chess960)
{
    set_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_NE(b->find_move(sq("e1"), sq("g1"), queen), 0u);
    EXPECT_NE(b->find_move(sq("e1"), sq("h1"), queen), 0u);
    // In standard chess the same castling move is found whether the king is aimed at g1 or at the
    // h1 rook.
    EXPECT_EQ(b->find_move(sq("e1"), sq("g1"), queen), b->find_move(sq("e1"), sq("h1"), queen));
    uint8_t t[64];
    int n = b->target_squares(sq("e1"), t);
    bool has_g1 = false, has_h1 = false;
    for (int i = 0; i < n; ++i) {
        has_g1 = has_g1 || t[i] == sq("g1");
        has_h1 = has_h1 || t[i] == sq("h1");
    }
    EXPECT_TRUE(has_g1 && has_h1);

    set_fen("1r2k1r1/1p4p1/8/8/8/8/1P4P1/1R2K1R1 w GBgb - 0 1");
    ASSERT_TRUE(position.chess960);
    // In this Chess960 setup, queen-side castling is reached only through the b1 rook, not through
    // c1.
    EXPECT_EQ(b->find_move(sq("e1"), sq("c1"), queen), 0u);
    move m = b->find_move(sq("e1"), sq("b1"), queen);
    ASSERT_NE(m, 0u);
    EXPECT_TRUE(m & move_castling);
    click("e1");
    // Clicking g1, where the rook stands, castles king-side, and the king ends on g1.
    click("g1");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(position.squares[sq("g1")] == piece_code(white, king));

    // An arrow of a Chess960 castling points at the rook.
    set_fen("1r2k1r1/1p4p1/8/8/8/8/1P4P1/1R2K1R1 w GBgb - 0 1");
    move castle = b->find_move(sq("e1"), sq("g1"), queen);
    b->set_arrow(0x10000, -1, &castle, 1, 0xFF00FF00u, 1.0f);
    ASSERT_EQ(b->arrows.count(), 1);
    EXPECT_EQ(b->arrows[0].value.to, sq("g1"));
}

TEST_F(board_fixture, fast_move_plays_a_single_move_and_counts_castling_once)
{
    config->general->fast_move = true;
    // The king's only move is castling (f1 is attacked, its other squares are its own).
    set_fen("4k3/8/8/1b6/8/8/5PPP/6KR w H - 0 1");
    // The one castling move can be aimed at by more than one square, yet the king still counts as
    // having a single move, so selecting it plays the move at once.
    click("g1");
    EXPECT_EQ(made.size(), 1u);
    // Two moves: nothing is played by selecting.
    set_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    made.clear();
    click("e1");
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(b->selected_square, sq("e1"));
}

TEST_F(board_fixture, promotion_opens_the_chooser_and_plays_the_chosen_piece)
{
    set_fen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    // A pawn that cannot reach the square opens nothing.
    click("a7");
    click("c8");
    // The pawn cannot reach c8, so only the main window is open.
    EXPECT_EQ(app.windows_snapshot().count, 1);
    click("a7");
    click("b8");
    auto windows = app.windows_snapshot();
    ASSERT_EQ(windows.count, 2);
    window* promote = windows[1].get();
    EXPECT_TRUE(promote->get_name() == "promote");
    ASSERT_EQ(promote->child_count(), 1);
    ui_promotion* chooser = static_cast<ui_promotion*>(promote->child(0));
    // Four cells across 480 pixels gives 120 pixels each.
    EXPECT_EQ(chooser->width(), 480);
    rect cell = chooser->part_rect(1);
    // The centre of cell 1 at y 60 plays a7b8r, so cell 1 is the rook here.
    backend.mouse_move(promote, (cell.x0 + cell.x1) / 2.0, 60);
    backend.mouse_button(promote, 1, 1);
    backend.mouse_button(promote, 1, 0);
    EXPECT_EQ(made, (std::vector<std::string>{"a7b8r 0"}));
    EXPECT_EQ(b->selected_square, -1);

    // The cells by floor division: just left of the first one is no cell.
    EXPECT_EQ(chooser->cell_at(-1), -1);
    // Floor division sends -1 and -119 to cell -1, where truncation would give 0 for both.
    EXPECT_EQ(chooser->cell_at(-119), -1);
    EXPECT_EQ(chooser->cell_at(0), 0);
    EXPECT_EQ(chooser->cell_at(479), 3);
    EXPECT_EQ(chooser->cell_at(480), -1);
}

TEST_F(board_fixture, a_release_outside_the_chooser_plays_nothing)
{
    set_fen("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    click("a7");
    click("a8");
    auto windows = app.windows_snapshot();
    ASSERT_EQ(windows.count, 2);
    window* promote = windows[1].get();
    ui_promotion* chooser = static_cast<ui_promotion*>(promote->child(0));
    std::vector<int> chosen;
    // Replacing chosen records what the chooser reports. Pressing in cell 0 and releasing at x -20
    // reports 0, and move_made is never called.
    chooser->chosen = delegate<void(int32_t)>([&chosen](int32_t t) { chosen.push_back(t); });
    backend.mouse_move(promote, 10, 60);
    backend.mouse_button(promote, 1, 1);
    backend.mouse_move(promote, -20, 60);
    backend.mouse_button(promote, 1, 0);
    EXPECT_EQ(chosen, (std::vector<int>{0}));
    EXPECT_TRUE(made.empty());
}

TEST_F(board_fixture, play_move_refuses_illegal_moves_and_counts_full_moves)
{
    // The last move is set first so the test can check that a refused move leaves it at d2.
    b->set_last_move(make_move_code(sq("d2"), sq("d4")));
    board before = position;
    b->play_move(make_move_code(sq("e2"), sq("e5")), 0, nullptr);
    EXPECT_TRUE(made.empty());
    // The refused move sends one level-2 user message and leaves the position unchanged.
    EXPECT_EQ(messages, (std::vector<std::string>{"2 illegal move: e2e5"}));
    EXPECT_TRUE(position.same_position(before));
    EXPECT_EQ(b->last_from, sq("d2"));

    move e4 = b->find_move(sq("e2"), sq("e4"), queen);
    move hint = b->find_move(sq("d2"), sq("d4"), queen);
    b->set_arrow(arrow_last_move_hint, -1, &hint, 1, 0xFF0000FFu, 1.0f);
    EXPECT_EQ(b->arrows.count(), 1);
    // Flags of 4 pass through to move_made, and playing a move removes the last-move hint arrow.
    b->play_move(e4, 4, nullptr);
    EXPECT_EQ(made, (std::vector<std::string>{"e2e4 4"}));
    EXPECT_EQ(b->arrows.count(), 0);
    EXPECT_EQ(position.fullmove_number, 1);
    move e5 = b->find_move(sq("e7"), sq("e5"), queen);
    b->play_move(e5, 0, nullptr);
    EXPECT_EQ(position.fullmove_number, 2);

    // Without a position nothing happens.
    b->detach_position();
    b->play_move(e5, 0, nullptr);
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(b->side_to_move(), 0);
}

TEST_F(board_fixture, arrows_are_set_replaced_and_removed)
{
    move e4 = b->find_move(sq("e2"), sq("e4"), queen);
    // Arrow 512 is set from the single move e2e4, with label 3.
    b->set_arrow(512, 3, &e4, 1, 0x80FF0000u, 1.5f);
    ASSERT_EQ(b->arrows.count(), 1);
    const board_arrow& a = b->arrows[0].value;
    EXPECT_EQ(a.from, sq("e2"));
    EXPECT_EQ(a.to, sq("e4"));
    EXPECT_EQ(a.label, 3);
    // A sequence: the arrow shows its last move.
    move line[2] = {e4, make_move_code(sq("e7"), sq("e5"))};
    b->set_arrow(600, -1, line, 2, 0xFF00FF00u, 1.0f);
    // Arrow 600 is made from e4 then e5 and shows its last move, so it starts on e7.
    EXPECT_EQ(b->arrows[1].value.from, sq("e7"));
    // An illegal sequence or alpha 0 removes.
    move bad = make_move_code(sq("e2"), sq("e6"));
    // e2e6 is illegal, so arrow 600 is removed and one arrow remains.
    b->set_arrow(600, -1, &bad, 1, 0xFF00FF00u, 1.0f);
    EXPECT_EQ(b->arrows.count(), 1);
    // The alpha byte of 0x00FFFFFF is 0, so arrow 512 is removed.
    b->set_arrow(512, -1, &e4, 1, 0x00FFFFFFu, 1.0f);
    EXPECT_EQ(b->arrows.count(), 0);
    b->set_arrow(1, -1, &e4, 1, 0xFF000000u, 1.0f);
    b->clear_marks();
    EXPECT_EQ(b->arrows.count(), 0);
}

TEST(board_colour, burn_table_and_mixes)
{
    fill_burn_table();
    EXPECT_EQ(burn_table[10][0], 0);
    EXPECT_EQ(burn_table[255][255], 255);
    EXPECT_EQ(burn_table[0][255], 0);
    EXPECT_EQ(burn_table[128][128], 1);  // 255 - (255 x 127 + 128) / 128 = 1
    // The same formula gives 255 - (255 x 55 + 100) / 100 = 255 - 141 = 114. For [0][255] it gives
    // 255 - 256 = -1, which the table holds as 0.
    EXPECT_EQ(burn_table[200][100], 114);
    // Channels are clamped: -5 becomes 0 and 300 becomes 255.
    EXPECT_EQ(rgba_from_ints(-5, 300, 7, 255), 0xFF00FF07u);
    EXPECT_EQ(mix_colors(0xFF000000u, 0xFFFFFFFFu, 0), 0xFF000000u);
    EXPECT_EQ(mix_colors(0xFF000000u, 0xFFFFFFFFu, 255), 0xFFFFFFFFu);
    uint32_t half = mix_colors(0xFF000000u, 0xFFFFFFFFu, 128);
    // An even mix of black and white is checked against 188 rather than the linear midpoint of
    // 128.
    EXPECT_NEAR(int(half & 255), 188, 2);
}
