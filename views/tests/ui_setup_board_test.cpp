// The position set-up dialog: placing pieces, castling boxes, side, en passant, clocks,
// numbered start positions and Apply.
#include "chess/board.h"
#include "configuration/config_set.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/chess324.h"
#include "views/ui_board.h"
#include "views/ui_piece_select.h"
#include "views/ui_setup_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Each test gets a set-up dialog named "setup" in a 950x700 window. Every text handed over by
// `applied` is kept in order.
class setup_fixture : public ::testing::Test {
protected:
    setup_fixture() : app(nullptr, &backend)
    {
        config = config_set::construct();
        config->add_ref();
        ui_setup_board_params p;
        p.config = config;
        dialog = make_ref<ui_setup_board>(p);
        dialog->set_name(string("setup"));
        dialog->applied = delegate<void(const string&)>([this](const string& t) { applied.push_back(t.c_str()); });
        window_desc d;
        d.app = &app;
        d.width = 950;
        d.height = 700;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = dialog.get();
        d.main_window = 1;
        win = window::create(d);
    }
    ~setup_fixture() override
    {
        dialog.reset();
        // The window is closed only while it still has a native handle.
        if (win && win->native_handle())
            win->close_window();
        config_set::release(config);
    }

    // The file letter maps from 'a' to 0 and the rank digit is passed on as written, so "d4"
    // becomes square_at(3, 4).
    static int sq(const char* n) { return square_at(n[0] - 'a', n[1] - '0'); }
    std::string fen() const { return dialog->fen_text.c_str(); }

    void press_on(const char* square, int button, bool double_click = false)
    {
        // The square's centre is taken in window coordinates, which count y upwards, while the
        // backend takes y from the top, hence height - 1 - y.
        rect r = dialog->board_view->rect_to_window(dialog->board_view->square_rect(sq(square), false));
        double x = (r.x0 + r.x1) / 2.0, y_up = (r.y0 + r.y1) / 2.0;
        backend.mouse_move(win, x, (win->height() - 1) - y_up);
        backend.mouse_button(win, button, 1);
        backend.mouse_button(win, button, 0);
        if (double_click) {
            // A double click is a second press with the value 2, followed by a release.
            backend.mouse_button(win, button, 2);
            backend.mouse_button(win, button, 0);
        }
    }

    null_window_backend backend;
    app_base app;
    config_set* config = nullptr;
    strong_ref<ui_setup_board> dialog;
    window* win = nullptr;
    std::vector<std::string> applied;
};

}  // namespace

TEST(chess324, numbering_follows_the_sorted_table)
{
    // Numbers follow the sorted FEN table: 171 is the standard start, 0 and 323 are the ends, and
    // 324 wraps to 0.
    EXPECT_STREQ(chess324_fen(171).c_str(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_STREQ(chess324_fen(0).c_str(), "rbbnknqr/pppppppp/8/8/8/8/PPPPPPPP/RBBNKNQR w KQkq - 0 1");
    EXPECT_STREQ(chess324_fen(1).c_str(), "rbbnknqr/pppppppp/8/8/8/8/PPPPPPPP/RBBNKQNR w KQkq - 0 1");
    EXPECT_STREQ(chess324_fen(323).c_str(), "rqnnkbbr/pppppppp/8/8/8/8/PPPPPPPP/RQNNKBBR w KQkq - 0 1");
    EXPECT_STREQ(chess324_fen(324).c_str(), chess324_fen(0).c_str());
    // Every FEN must load into a board and sort strictly above the one before, so the table has no
    // duplicates.
    for (int n = 0; n < chess324_count; ++n) {
        board b;
        ASSERT_TRUE(b.set_fen(chess324_fen(n).c_str())) << n;
        if (n > 0) {
            EXPECT_LT(std::string(chess324_fen(n - 1).c_str()), std::string(chess324_fen(n).c_str()));
        }
    }
}

TEST_F(setup_fixture, builds_its_controls_named_after_the_dialog)
{
    ASSERT_TRUE(dialog->board_view);
    EXPECT_TRUE(dialog->board_view->get_name() == "setup.board");
    EXPECT_TRUE(dialog->palette->get_name() == "setup.palette");
    // The board takes no user moves, and the dialog starts from the standard position with white
    // to move.
    EXPECT_EQ(dialog->palette->height(), 384);
    EXPECT_FALSE(dialog->board_view->accepts_user_moves());
    EXPECT_EQ(fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(dialog->castling_boxes[0]->state, 1);
    EXPECT_TRUE(dialog->white_button->checked);
    EXPECT_FALSE(dialog->black_button->checked);
}

TEST_F(setup_fixture, placing_pieces_with_the_mouse)
{
    // The pawn is selected at first: a left press places a white pawn.
    press_on("d4", 1);
    EXPECT_EQ(dialog->position.squares[sq("d4")], piece_code(white, pawn));
    // A king moves: the old square empties.
    dialog->palette->selected = 0;
    press_on("d5", 1);
    EXPECT_EQ(dialog->position.squares[sq("d5")], piece_code(white, king));
    EXPECT_EQ(dialog->position.squares[sq("e1")], 0);
    // A right press with the king selected places a black king.
    press_on("a5", 3);
    EXPECT_EQ(dialog->position.squares[sq("a5")], piece_code(black, king));
    EXPECT_EQ(dialog->position.squares[sq("e8")], 0);
    // Nothing selected: a left press empties; a double click removes what the press put.
    dialog->palette->selected = -1;
    press_on("a2", 1);
    EXPECT_EQ(dialog->position.squares[sq("a2")], 0);
    // Index 4 is placed by the press and removed by the double click, while the d4 pawn stays:
    // rank 4 reads "3P4", three empty squares, the pawn, then four empty.
    dialog->palette->selected = 4;
    press_on("h5", 1, true);
    EXPECT_EQ(dialog->position.squares[sq("h5")], 0);
    EXPECT_NE(fen().find("3P4"), std::string::npos) << fen();
}

TEST_F(setup_fixture, castling_boxes_side_and_en_passant)
{
    dialog->castling_boxes[1]->set_checked(false);
    dialog->castling_boxes[3]->set_checked(false);
    // Unchecking boxes 1 and 3 leaves "Kk", so they are the two queenside rights.
    dialog->apply_castling();
    // With this box off, castling uses K/Q letters. With it on, file letters are used, such as
    // "HFhf" for FRC 0.
    dialog->sfen_box->set_checked(false);
    dialog->refresh_fen_text();
    EXPECT_EQ(fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kk - 0 1");
    dialog->set_side(black);
    EXPECT_TRUE(dialog->black_button->checked);
    EXPECT_EQ(fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b Kk - 0 1");
    // No pawn can take on the e-file: "-".
    dialog->commit_ep_text(string("E"));
    EXPECT_STREQ(dialog->ep_text.c_str(), "-");
    dialog->commit_fen_text(string("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"));
    // Here a black pawn on d4 stands beside e4, so "e" is kept and the FEN shows the target square
    // e3.
    dialog->commit_ep_text(string("e"));
    EXPECT_STREQ(dialog->ep_text.c_str(), "e");
    EXPECT_NE(fen().find(" e3 "), std::string::npos) << fen();
}

TEST_F(setup_fixture, clocks_numbers_and_fen_forms)
{
    dialog->set_fifty(300);
    // A move number of 42.5 ends up as 43.
    dialog->set_move_number(42.5);
    EXPECT_EQ(dialog->position.halfmove_clock, 300);
    EXPECT_NE(fen().find(" 300 43"), std::string::npos) << fen();
    // Fifty-move values are capped at 1000.
    dialog->set_fifty(5000);
    EXPECT_EQ(dialog->fifty_value, 1000);

    // FRC number 518 is the standard start.
    dialog->set_frc(518);
    EXPECT_EQ(fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    dialog->set_frc(0);
    EXPECT_EQ(fen(), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1");
    dialog->sfen_box->set_checked(false);
    dialog->refresh_fen_text();
    EXPECT_EQ(fen(), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");
    dialog->set_c324(1);
    EXPECT_EQ(fen(), "rbbnknqr/pppppppp/8/8/8/8/PPPPPPPP/RBBNKQNR w KQkq - 0 1");
    // Clearing leaves only the two kings, on e1 and e8.
    dialog->clear_position();
    EXPECT_EQ(fen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    dialog->reset_position();
    EXPECT_EQ(dialog->position.squares[sq("d1")], piece_code(white, queen));

    // The random draws stay in range.
    for (int i = 0; i < 50; ++i) {
        dialog->frc_random();
        EXPECT_GE(dialog->frc_value, 0);
        EXPECT_LE(dialog->frc_value, 959);
        dialog->c324_random();
        EXPECT_LE(dialog->c324_value, 323);
    }
}

TEST_F(setup_fixture, a_refused_fen_keeps_the_position_and_apply_hands_over_the_typed_text)
{
    board before = dialog->position;
    // "9" is too many squares for a rank, so the FEN is refused. The position stays, the typed
    // text stays shown, and apply fails without closing the window.
    dialog->commit_fen_text(string("rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_TRUE(dialog->position.same_position(before));
    EXPECT_EQ(fen(), "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_FALSE(dialog->apply());
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(win->native_handle());

    // "current" without a game changes nothing; with one it copies its position.
    dialog->copy_current();
    dialog->current_position = delegate<bool(board&)>([](board& out) {
        return out.set_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1") != nullptr;
    });
    dialog->copy_current();
    EXPECT_EQ(dialog->position.squares[sq("d1")], 0);

    // apply hands over the text exactly as typed, extra spaces included.
    const char* typed = "4k3/8/8/8/8/8/8/4K3   w - - 0 1";
    dialog->commit_fen_text(string(typed));
    EXPECT_TRUE(dialog->apply());
    EXPECT_EQ(applied, (std::vector<std::string>{typed}));
}

TEST_F(setup_fixture, the_palette_starts_on_the_pawn_and_a_second_click_deselects)
{
    ui_piece_select* palette = dialog->palette;
    // Cell j selects type 6 - j: cell 5 is type 1, which is selected at start. Clicking it again
    // deselects to 0, cell 0 gives 6 and cell 1 gives 5.
    EXPECT_EQ(palette->selected_type(), 1);
    auto click_cell = [&](int j) {
        rect r = palette->rect_to_window(palette->part_rect(j));
        backend.mouse_move(win, (r.x0 + r.x1) / 2.0, (win->height() - 1) - (r.y0 + r.y1) / 2.0);
        backend.mouse_button(win, 1, 1);
        backend.mouse_button(win, 1, 0);
    };
    click_cell(5);
    EXPECT_EQ(palette->selected_type(), 0);
    click_cell(0);
    EXPECT_EQ(palette->selected_type(), 6);
    click_cell(1);
    EXPECT_EQ(palette->selected_type(), 5);
    // Positions before the first cell, or far past the last one, give -1.
    EXPECT_EQ(palette->cell_at(-0.5), -1);
    EXPECT_EQ(palette->cell_at(6 * palette->width()), -1);
}
