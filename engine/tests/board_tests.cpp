/*
 * Checks the board record and the attack tables on the engine_test fixture. The cases cover
 * clear_board and the start position, attack tables against squares worked out by hand, and every
 * magic slot against slow_slider_attacks. They also cover the fields parse reads from FEN text,
 * the messages it prints when it rejects text, and whether hash keys separate positions that
 * differ only in castling, side to move or en-passant square. A square is its file plus eight
 * times its rank, a1 being 0 and h8 63.
 */
#include "engine/tests/engine_fixture.h"

#include "engine/bits.h"
#include "engine/makemove.h"
#include "engine/movegen.h"

using board_test = engine_test;

TEST_F(board_test, cleared_board_is_empty) {
    // Empty squares must read 0, while the missing kings and the en-passant square read -1.
    clear_board(state());
    for (int s = 0; s < 64; s++) EXPECT_EQ(state()->squares[s], 0);
    for (int t = 0; t < 7; t++) EXPECT_EQ(state()->pieces[t], 0u);
    EXPECT_EQ(state()->occupied | state()->colours[0] | state()->colours[1], 0u);
    EXPECT_EQ(state()->king_square[0], -1);
    EXPECT_EQ(state()->king_square[1], -1);
    EXPECT_EQ(state()->ep_square, -1);
    EXPECT_EQ(state()->computer_side, -1);
    EXPECT_EQ(state()->castling | state()->fifty | state()->game_ply | state()->search_ply, 0);
    EXPECT_EQ(state()->key, 0u);

    // Square 4 is e1: placing a king records its square for that colour only.
    put_piece(state(), WHITE, 4, KING);
    EXPECT_EQ(state()->king_square[WHITE], 4);
    EXPECT_EQ(state()->king_square[BLACK], -1);
}

TEST_F(board_test, start_position_record) {
    // Ranks 2 and 7 hold the pawns; white owns the low 16 bits and black the high 16.
    EXPECT_EQ(state()->pieces[PAWN], 0x00FF00000000FF00ull);
    EXPECT_EQ(state()->colours[WHITE], 0xFFFFull);
    EXPECT_EQ(state()->colours[BLACK], 0xFFFF000000000000ull);
    EXPECT_EQ(state()->king_square[WHITE], 4);
    EXPECT_EQ(state()->king_square[BLACK], 60);
    // 15 is all four castling rights together.
    EXPECT_EQ(state()->castling, 15);
    EXPECT_EQ(state()->ep_square, -1);
    EXPECT_EQ(state()->game_ply, 0);
    EXPECT_EQ(game_phase(state()), 0);
    // The record must print back as the text it was set up from.
    EXPECT_STREQ(position_to_fen(state()), START_POSITION);
}

static uint64_t squares_of(std::initializer_list<const char*> names) {
    uint64_t b = 0;
    // "a4" gives file 0 plus 8 times rank 3, square 24.
    for (const char* n : names) b |= 1ull << ((n[0] - 'a') + 8 * (n[1] - '1'));
    return b;
}

TEST_F(board_test, attack_tables) {
    // A rook on an empty a1 board sees the a-file above it and b1 to h1, fourteen squares.
    EXPECT_EQ(rook_attacks(0, 0), 0x01010101010101FEull);
    // The blocker on a4 stays in the set while a5 to a8 drop out.
    EXPECT_EQ(rook_attacks(0, squares_of({"a4"})), squares_of({"a2", "a3", "a4", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
    // A bishop on d4 (27) sees seven squares on the a1-h8 diagonal and six on a7-g1.
    EXPECT_EQ(popcount(bishop_attacks(27, 0)), 13);
    uint64_t blocked = bishop_attacks(27, squares_of({"f6"}));
    EXPECT_TRUE(blocked & squares_of({"f6"}));
    EXPECT_FALSE(blocked & squares_of({"g7", "h8"}));
    EXPECT_EQ(pawn_attacks[WHITE][28], squares_of({"d5", "f5"}));
    // A pawn on a2 (8) attacks only b3, because its left capture would wrap onto the h file.
    EXPECT_EQ(pawn_attacks[WHITE][8], squares_of({"b3"}));
    EXPECT_EQ(pawn_attacks[BLACK][55], squares_of({"g6"}));
    // The masks leave out edge squares: 12 for a corner rook, 10 for a d4 rook, 9 for a d4 bishop
    // and 6 for a corner bishop.
    EXPECT_EQ(popcount(rook_mask[0]), 12);
    EXPECT_EQ(popcount(rook_mask[27]), 10);
    EXPECT_EQ(popcount(bishop_mask[27]), 9);
    EXPECT_EQ(popcount(bishop_mask[0]), 6);
    // Only two knight targets from a1 survive the wrap test.
    EXPECT_EQ(knight_attacks[0], squares_of({"b3", "c2"}));
    EXPECT_EQ(king_attacks[7], squares_of({"g1", "g2", "h2"}));
}

// The magic lookup must agree with the slow ray walk for every subset of every
// mask, and no two subsets may share a slot.
TEST_F(board_test, magic_tables_match_the_slow_walk) {
    for (int piece : {ROOK, BISHOP}) {
        for (int s = 0; s < 64; s++) {
            const uint64_t mask = piece == ROOK ? rook_mask[s] : bishop_mask[s];
            const uint64_t magic = piece == ROOK ? rook_magic[s] : bishop_magic[s];
            const int shift = piece == ROOK ? 52 : 55;
            // 4096 flags cover both the rook and the bishop index range.
            std::vector<bool> used(4096);
            uint64_t subset = 0;
            do {
                const uint64_t fast = piece == ROOK ? rook_attacks(s, subset) : bishop_attacks(s, subset);
                ASSERT_EQ(fast, slow_slider_attacks(piece, s, subset)) << piece << " " << s;
                const uint64_t index = (subset * magic) >> shift;
                ASSERT_FALSE(used[index]) << "slot shared on square " << s;
                used[index] = true;
                // Steps through every subset of the mask, starting from the empty one and stopping
                // when it returns to 0: for mask 1010 in binary the order is 0, 0010, 1000, 1010.
                subset = (subset - mask) & mask;
            } while (subset);
        }
    }
    // A second init_tables must return at once, since rerunning the search would advance the seed
    // and could change the magics.
    const uint64_t seed = magic_seed;
    const uint64_t magic = rook_magic[10];
    init_tables();
    EXPECT_EQ(magic_seed, seed);
    EXPECT_EQ(rook_magic[10], magic);
}

TEST_F(board_test, fen_fields) {
    struct fen_case {
        const char* fen;
        int ep, fifty, game_ply, side;
    };
    // game_ply is twice the full-move number less one, so 40 gives 78, 5 with black to move gives
    // 8, and 30 gives 58; d6 is square 43, and a half-move count of 123 is read as 12.
    const fen_case cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 40", 43, 0, 78, WHITE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 5", -1, 0, 8, BLACK},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 123 1", -1, 12, 0, WHITE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 45 30", -1, 45, 58, WHITE},
        // Four-field EPD text with operations after it.
        {"4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"x\";", -1, 0, 0, WHITE},
        // An en-passant square no pawn can have passed is dropped.
        {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", -1, 0, 0, WHITE},
        // The side to move may be in check, by more than one piece too.
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", -1, 0, 0, WHITE},
        {"4k3/8/8/8/1b6/8/4r3/4K3 w - - 0 1", -1, 0, 0, WHITE},
    };
    for (const fen_case& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(state()->ep_square, c.ep) << c.fen;
        EXPECT_EQ(state()->fifty, c.fifty) << c.fen;
        EXPECT_EQ(state()->game_ply, c.game_ply) << c.fen;
        EXPECT_EQ(state()->side, c.side) << c.fen;
        // The key set up from text must equal one computed from scratch.
        EXPECT_EQ(state()->key, compute_key(state())) << c.fen;
    }
    // The text grants the white queen-side right, but a1 holds no rook, so that right is dropped.
    set_up("r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1");
    EXPECT_EQ(state()->castling, CASTLE_WK | CASTLE_BK | CASTLE_BQ) << "the right without its rook is dropped";
}

// A rejected text prints its reason and leaves the previous position in place,
// so later commands keep working on a sound board.
TEST_F(board_test, rejected_fen_keeps_the_previous_position) {
    struct bad_fen {
        const char* fen;
        const char* message;
    };
    const bad_fen cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - d3 0 1", "illegal fen (false ep square)\n"},
        {"4k3/8/8/8/8/8/4K3 w - - 0 1", "illegal fen (false number of slashs or squares)\n"},
        {"4k3/8/8/8", "illegal fen (false number of slashs or squares)\n"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "illegal fen (false color value)\n"},
        {"4k3/8/8/8/8/8/8/4K3", "illegal fen (false color value)\n"},
        {"", "illegal fen (false number of slashs or squares)\n"},
        {"4k3/8/8/8/8/8/8/9 w - - 0 1", "illegal fen (false number of slashs or squares)\n"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", "illegal fen (false number of pieces)\n"},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1", "illegal fen (false number of pieces)\n"},
        {"kk6/8/8/8/8/8/8/4K3 w - - 0 1", "illegal fen (false number of pieces)\n"},
        {"QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/k7/4K3 w - - 0 1", "illegal fen (false number of pieces)\n"},
        // Ranks of nine and seven squares that add up to 64, and board fields that
        // run on past their 64th square.
        {"4k4/8/8/8/8/8/8/4K2 w - - 0 1", "illegal fen (false number of slashs or squares)\n"},
        {"4k3/8/8/8/8/8/8/4K3/ w - - 0 1", "illegal fen (false number of slashs or squares)\n"},
        {"4k3/8/8/8/8/8/8/4K3K w - - 0 1", "illegal fen (false number of slashs or squares)\n"},
        {"4k3/8/8/8/8/8/8/4K31 w - - 0 1", "illegal fen (false number of slashs or squares)\n"},
        // Positions no game can reach.
        {"4k3/8/8/8/8/8/8/4K2p w - - 0 1", "illegal fen (false pawn placement: a pawn on the first or last rank)\n"},
        {"P3k3/8/8/8/8/8/8/4K3 b - - 0 1", "illegal fen (false pawn placement: a pawn on the first or last rank)\n"},
        {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "illegal fen (false color value: the side not to move is in check)\n"},
        {"4k3/8/8/8/8/8/3p4/4K3 b - - 0 1", "illegal fen (false color value: the side not to move is in check)\n"},
        {"8/8/8/8/8/8/8/3Kk3 b - - 0 1", "illegal fen (false color value: the side not to move is in check)\n"},
    };
    // A busy position holding every castling right, so a partly applied set-up would show in the
    // snapshot.
    set_up("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const position_snapshot before = position_snapshot::of(state());
    for (const bad_fen& c : cases) {
        std::string said;
        // parse returns 1 on rejection and writes its message into said.
        EXPECT_EQ(parse(c.fen, &said), 1) << c.fen;
        EXPECT_EQ(said, c.message) << c.fen;
        // The whole record must equal the snapshot taken before the attempts.
        EXPECT_TRUE(position_snapshot::of(state()) == before) << c.fen;
    }
}

TEST_F(board_test, keys_tell_positions_apart) {
    // The neighbouring texts differ only in black's queen-side right, the side to move, or the
    // en-passant square.
    const char* const fens[] = {
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1",
    };
    std::vector<uint64_t> keys;
    for (const char* f : fens) {
        set_up(f);
        // Each new key is compared with every earlier one.
        for (uint64_t k : keys) EXPECT_NE(k, state()->key) << f;
        keys.push_back(state()->key);
    }
}
