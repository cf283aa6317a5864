#include "chess/board.h"
#include "chess/tests/chess_test_util.h"
#include "chess/move_iterator.h"
#include "chess/tables.h"
#include "chess/zobrist.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

using namespace orvane;


TEST(chess_tables, slider_lookup_equals_ray_walk_for_every_subset)
{
    for (int bishop_kind = 0; bishop_kind < 2; ++bishop_kind) {
        for (int s = 0; s < 64; ++s) {
            bitboard mask = slider_mask(s, bishop_kind);
            bitboard subset = 0;
            do {
                // Pieces outside the mask (edge squares) must not change the result.
                bitboard occ = subset | (~mask & 0x8100000000000081ull);
                bitboard fast = bishop_kind ? bishop_attacks(s, occ) : rook_attacks(s, occ);
                ASSERT_EQ(fast, slider_attacks_slow(s, subset, bishop_kind)) << s << " " << bishop_kind;
                subset = (subset - mask) & mask;
            } while (subset);
        }
    }
    EXPECT_EQ(rook_multipliers[0], 0x0080001820804000ull);
    EXPECT_EQ(rook_multipliers[63], 0x5000004401002082ull);
    EXPECT_EQ(bishop_multipliers[0], 0x22823a0401041104ull);
    EXPECT_EQ(bishop_multipliers[63], 0x0284100220540484ull);
}

TEST(chess_tables, line_tables)
{
    const int a8 = 0, h8 = 7, a1 = 56, h1 = 63, e4 = 36, b7 = 9, c6 = 18, d5 = 27;
    EXPECT_EQ(direction[a1][a8], 1);
    EXPECT_EQ(direction[a8][a1], 2);
    EXPECT_EQ(direction[h8][a8], 3);
    EXPECT_EQ(direction[a8][h8], 4);
    EXPECT_EQ(direction[h1][a8], 5);
    EXPECT_EQ(direction[a1][h8], 6);
    EXPECT_EQ(direction[h8][a1], 7);
    EXPECT_EQ(direction[a8][h1], 8);
    EXPECT_EQ(direction[a8][b7 + 1], 0);
    EXPECT_EQ(segment[a8][d5], square_bit[a8] | square_bit[b7] | square_bit[c6] | square_bit[d5]);
    EXPECT_EQ(segment[a8][a8], 0u);
    EXPECT_EQ(segment[a8][c6 + 1], 0u);
    EXPECT_EQ(ray_through[a8][c6], bishop_rays[a8]);
    EXPECT_EQ(attack_relation[e4][e4], 0);
    EXPECT_EQ(attack_relation[e4][e4 - 1], (1 << rook) | (1 << queen) | (1 << king));
    EXPECT_EQ(attack_relation[e4][e4 - 17], 1 << knight);
    EXPECT_EQ(pawn_attacks[white][a1 - 8], square_bit[a1 - 15]);  // a2 takes b3 only
    EXPECT_EQ(pawn_attacks[black][h8 + 8], square_bit[h8 + 15]);  // h7 takes g6 only
    EXPECT_EQ(bit_count(~bitboard(0)), 64);
    EXPECT_EQ(bit_count(0x8000000000000001ull), 2);
}

// The keys are part of stored data (books, game records): they must never change,
// and must be the same on every platform.
TEST(chess_tables, zobrist_keys_are_fixed)
{
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 64; ++s)
            EXPECT_EQ(zobrist_piece[c][0][s], 0u);
        EXPECT_EQ(zobrist_castling[c][0], 0u);
    }
    EXPECT_EQ(zobrist_side, 0x3f1492bd96f2a35aull);
    EXPECT_EQ(zobrist_castling[1][136], 0x2d1f3dbab1715207ull);
    board b;
    b.set_start_position();
    EXPECT_EQ(b.zobrist_key, 0x919487c2d2c8bff3ull);
    EXPECT_EQ(b.pawn_key, 0xa727e556a7397dbdull);
}

TEST(board, empty_and_start_position)
{
    board b;
    b.clear();
    EXPECT_EQ(b.king_square[white], 60);
    EXPECT_EQ(b.king_square[black], 4);
    EXPECT_EQ(b.occupancy(), square_bit[60] | square_bit[4]);
    EXPECT_EQ(b.zobrist_key, zobrist_piece[white][king][60] ^ zobrist_piece[black][king][4]);
    EXPECT_EQ(fen_of(b), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");

    b.set_start_position();
    EXPECT_EQ(b.castling[white], 0x18);
    EXPECT_EQ(b.castling[black], 0x18);
    EXPECT_EQ(b.chess960, 0);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(b.material_count(c, pawn), 8);
        EXPECT_EQ(b.material_count(c, knight), 2);
        EXPECT_EQ(b.material_count(c, bishop), 2);
        EXPECT_EQ(b.material_count(c, rook), 2);
        EXPECT_EQ(b.material_count(c, queen), 1);
    }
    board parsed = from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_TRUE(parsed.same_position(b));
    EXPECT_EQ(std::memcmp(&parsed, &b, sizeof b), 0);
}

TEST(board, derived_fields)
{
    // Chess960 flag: rights away from the a/h rooks or a king off the e-file.
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1").chess960, 0);
    board shifted = from_fen("4k3/8/8/8/8/8/8/1R3K1R w KQ - 0 1");
    EXPECT_EQ(shifted.castling[white], 0x28);
    EXPECT_EQ(shifted.chess960, 1);

    // An en passant square nobody can take is dropped and stays out of the key.
    board plain = from_fen("4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
    board with_ep = from_fen("4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(with_ep.ep_square, 0);
    EXPECT_TRUE(plain.same_position(with_ep));

    // Rights of a king away from its first rank are cleared.
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1").castling[white], 0);

    // same_position ignores clocks and the Chess960 flag, not the position.
    board a = from_fen("4k3/8/8/8/8/8/8/R3K2R w KQ - 5 20");
    board b = from_fen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    b.chess960 = 1;
    EXPECT_TRUE(a.same_position(b));
    b = from_fen("4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1");
    EXPECT_FALSE(a.same_position(b));

    // Check masks: single check holds the checker and the line; double check is 0.
    board single = from_fen("4k3/8/8/8/8/8/8/R3K3 b - - 0 1");
    EXPECT_FALSE(single.in_check);
    single = from_fen("4k3/8/8/8/8/8/8/4K2R b - - 0 1");
    EXPECT_FALSE(single.in_check);
    single = from_fen("4k3/8/8/8/8/8/8/4KR2 b - - 0 1");
    EXPECT_FALSE(single.in_check);
    single = from_fen("4k3/8/8/8/8/8/8/4R1K1 b - - 0 1");
    EXPECT_TRUE(single.in_check);
    EXPECT_EQ(single.check_mask, 0x1010101010101000ull);  // e1 up to e7
    board twice = from_fen("4k3/8/3N4/8/8/8/8/4R1K1 b - - 0 1");
    EXPECT_TRUE(twice.in_check);
    EXPECT_EQ(twice.check_mask, 0u);
    board other_mask = single;
    other_mask.check_mask = 1;
    EXPECT_FALSE(single.same_position(other_mask));
}
