// Draw by rule, set-up editing and Chess960 start positions.
#include "chess/board.h"
#include "chess/tests/chess_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace orvane;

TEST(draw_by_rule, fifty_moves_and_material)
{
    struct draw_case {
        const char* fen;
        int expected;
    };
    const draw_case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K2R w - - 99 80", 0},
        {"4k3/8/8/8/8/8/8/4K2R w - - 100 80", 2},
        // The clock wins over insufficient material when a move exists.
        {"4k3/8/8/8/8/8/8/4K3 w - - 100 80", 2},
        // Mated at clock 100: decided by material alone.
        {"R5k1/5ppp/8/8/8/8/8/4K3 b - - 100 80", 0},
        {"7k/5KQ1/8/8/8/8/8/8 b - - 100 80", 0},
        {"k7/2K5/1B6/8/8/8/8/8 b - - 100 80", 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 1},
        {"4kn2/8/8/8/8/8/8/4K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", 0},
        {"4kn2/8/8/8/8/8/8/4KN2 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", 1},
        // Bishops all on dark squares (c1, f8 and h2), or on both colours.
        {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", 1},
        {"4kb2/8/8/8/8/8/7B/2B1K3 w - - 0 1", 1},
        {"4k1b1/8/8/8/8/8/8/2B1K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/2BNK3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 0},
    };
    for (const draw_case& c : cases) {
        board b = from_fen(c.fen);
        EXPECT_EQ(b.draw_by_rule(), c.expected) << c.fen;
    }
}

TEST(setup, chess960_start_positions)
{
    board b;
    b.set_chess960_position(0);
    EXPECT_EQ(fen_of(b, false), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1");
    EXPECT_EQ(b.chess960, 1);
    b.set_chess960_position(959);
    EXPECT_EQ(fen_of(b, false), "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1");

    board start;
    start.set_start_position();
    b.set_chess960_position(518);
    EXPECT_EQ(std::memcmp(&b, &start, sizeof b), 0);

    board zero, other;
    zero.set_chess960_position(0);
    other.set_chess960_position(960);
    EXPECT_EQ(std::memcmp(&zero, &other, sizeof zero), 0);
    zero.set_chess960_position(959);
    other.set_chess960_position(-1);
    EXPECT_EQ(std::memcmp(&zero, &other, sizeof zero), 0);

    // Every number gives a distinct array with the king between its rooks and the
    // bishops on squares of both colours.
    std::string seen[960];
    for (int n = 0; n < 960; ++n) {
        b.set_chess960_position(n);
        std::string rank(8, ' ');
        for (int f = 0; f < 8; ++f)
            rank[f] = " PNBRQK"[b.squares[56 + f] & 7];
        seen[n] = rank;
        size_t k = rank.find('K');
        EXPECT_LT(rank.find('R'), k) << n;
        EXPECT_GT(rank.rfind('R'), k) << n;
        EXPECT_NE(rank.find('B') % 2, rank.rfind('B') % 2) << n;
        EXPECT_EQ(b.castling[white], b.castling[black]);
    }
    std::sort(seen, seen + 960);
    EXPECT_EQ(std::unique(seen, seen + 960) - seen, 960);
}

TEST(setup, editing_operations)
{
    board b;
    b.clear();
    board before = b;
    EXPECT_FALSE(b.put_piece(white, 7, 10));
    EXPECT_FALSE(b.put_piece(white, rook, 64));
    EXPECT_FALSE(b.put_piece(2, rook, 10));
    EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);

    // Moving the white king and adding pieces, as the set-up view does.
    ASSERT_TRUE(b.put_piece(white, no_piece, 60));
    ASSERT_TRUE(b.put_piece(white, king, 62));
    ASSERT_TRUE(b.put_piece(black, pawn, 27));
    ASSERT_TRUE(b.put_piece(white, pawn, 28));
    b.rebuild_from_mailbox();
    EXPECT_EQ(b.king_square[white], 62);
    EXPECT_EQ(fen_of(b), "4k3/8/8/3pP3/8/8/8/6K1 w - - 0 1");

    // The en passant square stays only when the side to move can take there.
    b.set_ep_file(3);
    b.update_derived();
    EXPECT_EQ(b.ep_square, 19);  // d6
    b.set_ep_file(4);
    b.update_derived();
    EXPECT_EQ(b.ep_square, 0);
    b.set_side_to_move(black);
    b.set_ep_file(4);
    b.update_derived();
    EXPECT_EQ(b.ep_square, 0);  // no white pawn passed e3

    b = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    b.clear_castling();
    EXPECT_EQ(fen_of(b), "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
}

// A position edited into having no king of one colour stays safe to use: no legal
// moves for a king-less side, and the rest of the board works.
TEST(setup, position_without_a_king)
{
    board b = from_fen("4k3/8/8/8/8/8/4P3/4K2R w K - 0 1");
    ASSERT_TRUE(b.put_piece(white, no_piece, 60));
    b.rebuild_from_mailbox();
    EXPECT_EQ(b.king_square[white], no_square);
    EXPECT_EQ(b.castling[white], 0);
    EXPECT_FALSE(b.in_check);
    EXPECT_EQ(fen_of(b), "4k3/8/8/8/8/8/4P3/7R w - - 0 1");
    EXPECT_EQ(b.draw_by_rule(), 0);
    for (int m = 0; m < 1 << 16; ++m)
        EXPECT_FALSE(b.is_legal(move(m) | move_capture)) << m;
    b.set_side_to_move(black);
    b.update_derived();
    const char* cursor = "Kd8";
    move m = b.san_to_move(&cursor);
    ASSERT_NE(m, 0u);
    b.make_move(m);
    EXPECT_EQ(fen_of(b), "3k4/8/8/8/8/8/4P3/7R w - - 1 1");
}
