// Making moves, legality and the legal move iterator.
#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/tables.h"
#include "chess/tests/chess_test_util.h"
#include "chess/zobrist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orvane;

namespace {

std::vector<move> legal_moves(const board& b)
{
    std::vector<move> moves;
    move_iterator it;
    it.init(b);
    for (move m; (m = it.next()) != 0;)
        moves.push_back(m);
    return moves;
}

std::vector<std::string> coords(const board& b)
{
    std::vector<std::string> out;
    for (move m : legal_moves(b))
        out.push_back(coord_of(b, m));
    return out;
}

board after(const char* fen, std::initializer_list<const char*> moves)
{
    board b = from_fen(fen);
    for (const char* text : moves) {
        move m = read_coord(b, text);
        EXPECT_TRUE(b.is_legal(m)) << fen << " " << text;
        b.make_move(m);
    }
    return b;
}

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Positions rich in special moves: castling both ways, en passant, promotions,
// pins, checks, Chess960 castling with shared squares.
const char* const rich_positions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "1rqbkrbn/1ppppp1p/1n6/p1N3p1/8/2P4P/PP1PPPP1/1RQBKRBN w FBfb - 0 9",
    "rk2r3/8/8/8/8/8/8/RK2R3 w AEae - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
};

}  // namespace

// Every position of a small tree: the incremental update after make_move equals the
// position rebuilt from scratch and the one read back from its own FEN, keys
// included.
TEST(make_move, incremental_update_equals_rebuild)
{
    int checked = 0;
    for (const char* fen : rich_positions) {
        board root = from_fen(fen);
        for (move m1 : legal_moves(root)) {
            board b1 = root;
            b1.make_move(m1);
            for (move m2 : legal_moves(b1)) {
                board b2 = b1;
                b2.make_move(m2);
                for (const board* b : {&b1, &b2}) {
                    board rebuilt = *b;
                    rebuilt.update_derived();
                    ASSERT_TRUE(rebuilt.same_position(*b)) << fen << " " << fen_of(*b);
                    ASSERT_EQ(rebuilt.in_check, b->in_check);
                    board parsed;
                    std::string text = fen_of(*b, false);
                    ASSERT_NE(parsed.set_fen(text.c_str()), nullptr) << text;
                    ASSERT_TRUE(parsed.same_position(*b)) << fen << " -> " << text;
                    ASSERT_EQ(parsed.zobrist_key, b->zobrist_key) << text;
                    ASSERT_EQ(parsed.halfmove_clock, b->halfmove_clock) << text;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

TEST(make_move, special_cases)
{
    board b = after(start_fen, {"e2e4"});
    EXPECT_EQ(b.ep_square, 0);
    EXPECT_EQ(b.zobrist_key, from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1").zobrist_key);
    EXPECT_EQ(b.fullmove_number, 1);
    // make_move leaves the full-move number to the game code.
    b = after(start_fen, {"e2e4", "d7d5", "e4e5", "f7f5"});
    EXPECT_EQ(b.ep_square, 21);  // f6
    EXPECT_EQ(fen_of(b), "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1");

    const char* rooks = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    EXPECT_EQ(after(rooks, {"e1e2"}).castling[white], 0);
    EXPECT_EQ(after(rooks, {"h1h2"}).castling[white], 0x10);
    EXPECT_EQ(after(rooks, {"a1a8"}).castling[black], 0x08);
    EXPECT_EQ(after(rooks, {"a1a8"}).castling[white], 0x08);

    // Chess960: king f1 and short rook g1 swap places.
    b = after("4k3/8/8/8/8/8/8/5KR1 w G - 0 1", {"f1g1"});
    EXPECT_EQ(b.squares[62], piece_code(white, king));
    EXPECT_EQ(b.squares[61], piece_code(white, rook));
    EXPECT_EQ(b.bb[white], square_bit[61] | square_bit[62]);
    EXPECT_EQ(b.king_square[white], 62);

    // Promotion with capture: three material counts change, the pawn key loses the pawn.
    board before = from_fen("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    b = after("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", {"e7d8q"});
    EXPECT_EQ(b.material_count(white, pawn), 0);
    EXPECT_EQ(b.material_count(white, queen), 1);
    EXPECT_EQ(b.material_count(black, rook), 0);
    EXPECT_EQ(b.pawn_key, before.pawn_key ^ zobrist_piece[white][pawn][12]);
    EXPECT_TRUE(b.in_check);

    // Discovered checks: a rook or knight leaving a bishop's diagonal; en passant
    // removing the last blocker between a rook and the king.
    EXPECT_TRUE(after("7k/8/8/8/8/8/1R6/B3K3 w - - 0 1", {"b2b7"}).in_check);
    EXPECT_TRUE(after("7k/8/8/8/8/8/1N6/B3K3 w - - 0 1", {"b2d1"}).in_check);
    EXPECT_TRUE(after("8/8/8/1R1pP2k/8/8/8/4K3 w - d6 0 1", {"e5d6"}).in_check);
}

TEST(make_move, null_move_and_clock)
{
    board b = from_fen("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1");
    board n = b;
    n.make_null_move();
    EXPECT_EQ(n.side, black);
    EXPECT_EQ(n.ep_square, 0);
    EXPECT_EQ(n.halfmove_clock, 1);
    EXPECT_EQ(n.zobrist_key, b.zobrist_key ^ zobrist_side ^ zobrist_ep[5]);
    EXPECT_EQ(n.in_check, b.in_check);

    // The half-move clock counts on past 255 instead of wrapping back to 0.
    b = from_fen("4k3/8/8/8/8/8/8/4K2R w - - 255 200");
    b.make_move(read_coord(b, "h1h2"));
    EXPECT_EQ(b.halfmove_clock, 256);
    EXPECT_EQ(fen_of(b), "4k3/8/8/8/8/8/7R/4K3 b - - 256 200");
    EXPECT_EQ(b.draw_by_rule(), 2);
    b = from_fen("4k3/8/8/8/8/8/8/4K2R w - - 65535 1");
    b.make_move(read_coord(b, "h1h2"));
    EXPECT_EQ(b.halfmove_clock, 65535);
}

// is_legal agrees with the iterator on every code: each from/to pair with every
// promotion type and flag combination.
TEST(legality, is_legal_accepts_exactly_the_generated_moves)
{
    const char* positions[] = {
        start_fen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",                  // en passant along the pin
        "4k3/8/8/8/8/5n2/8/R3K2R w KQ - 0 1",                 // knight check
        "4k3/8/3N4/8/8/8/8/4R1K1 b - - 0 1",                  // double check
        "4k3/8/8/1b6/8/8/4B3/5K2 w - - 0 1",                  // pinned bishop
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "r3k2r/8/8/8/8/2n5/8/R3K2R w KQkq - 0 1",             // castling through attack
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "4k3/8/8/8/8/8/8/rR2K3 w B - 0 1",                    // castling rook pinned on the rank
        "4k3/8/8/8/8/8/8/r1RK4 w C - 0 1",                    // the castling rook shields nothing
        "3rk3/8/8/8/8/8/8/R2K4 w A - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 1",
        "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",                  // en passant opening the rank
        "8/8/8/2k5/3Pp3/8/8/3K4 b - d3 0 1",                  // en passant taking the checker
    };
    const move flag_sets[] = {0, move_capture, move_en_passant, move_castling, move_capture | move_en_passant};
    for (const char* fen : positions) {
        board b = from_fen(fen);
        std::vector<move> generated = legal_moves(b);
        std::sort(generated.begin(), generated.end());
        ASSERT_TRUE(std::adjacent_find(generated.begin(), generated.end()) == generated.end()) << fen;
        std::vector<move> accepted;
        for (int from = 0; from < 64; ++from)
            for (int to = 0; to < 64; ++to)
                for (int promotion = 0; promotion < 8; ++promotion)
                    for (move flags : flag_sets) {
                        move m = make_move_code(from, to, flags | move(promotion) << 12);
                        if (b.is_legal(m))
                            accepted.push_back(m);
                    }
        std::sort(accepted.begin(), accepted.end());
        EXPECT_EQ(accepted, generated) << fen;
    }
    board b = from_fen(start_fen);
    EXPECT_FALSE(b.is_legal(0));
    EXPECT_FALSE(b.is_legal(null_move));
    EXPECT_FALSE(b.is_legal(read_coord(b, "e2e4") | 0x40000));
}

TEST(legality, refusals)
{
    struct legality_case {
        const char* fen;
        move m;
        bool legal;
    };
    const int e1 = 60, g1 = 62, c1 = 58, e7 = 12, e8 = 4;
    const legality_case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", make_move_code(e1, g1, move_castling), true},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", make_move_code(e1, 63, move_castling), false},  // king-takes-rook
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", make_move_code(e1, g1), false},                 // flag missing
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", make_move_code(e1, c1, move_castling), true},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", make_move_code(e1, c1, move_castling), false},  // rook path blocked
        {"4k3/8/8/8/8/8/8/R2QK3 w Q - 0 1", make_move_code(e1, c1, move_castling), false},
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", make_move_code(e1, g1, move_castling), false},  // f1 attacked
        {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", make_move_code(e1, g1, move_castling), false},  // in check
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", make_move_code(e7, e8), false},
        {"3k4/4P3/8/8/8/8/8/4K3 b - - 0 1", make_move_code(e7, e8, move(queen) << 12), false},  // not White's turn
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", make_move_code(e7, e8, move(queen) << 12), true},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", make_move_code(e7, e8), false},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", make_move_code(e7, e8, move(king) << 12), false},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", make_move_code(e7, e8, move(pawn) << 12), false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", make_move_code(56, 48, move_capture), false},  // capture of nothing
        {"4k3/8/8/8/8/8/p7/R3K3 w - - 0 1", make_move_code(56, 48), false},               // quiet onto a piece
        {"4k3/8/8/8/8/8/p7/R3K3 w - - 0 1", make_move_code(56, 48, move_capture), true},
    };
    for (const legality_case& c : cases) {
        board b = from_fen(c.fen);
        EXPECT_EQ(b.is_legal(c.m), c.legal) << c.fen << " " << coord_of(b, c.m);
    }
}

TEST(move_iterator, order_and_stages)
{
    board b = from_fen(start_fen);
    std::vector<std::string> start = coords(b);
    const std::vector<std::string> expected_start = {
        "b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4",
        "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};
    std::sort(start.begin(), start.end());
    std::vector<std::string> sorted_expected = expected_start;
    std::sort(sorted_expected.begin(), sorted_expected.end());
    EXPECT_EQ(start, sorted_expected);
    // Pawns go first (a8 to h1 order means rank 2 pawns before the rank 1 knights).
    EXPECT_EQ(coords(b).front(), "a2a3");
    EXPECT_EQ(coords(b)[1], "a2a4");
    EXPECT_EQ(coords(b)[16], "b1a3");

    // Capture-promotions, then push-promotions, then castling, then quiet moves.
    b = from_fen("r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1");
    std::vector<std::string> order = coords(b);
    const std::vector<std::string> head = {"b7a8q", "b7a8n", "b7a8b", "b7a8r", "b7b8q", "b7b8n", "b7b8b", "b7b8r",
                                           "a1a8", "h1h8", "e1g1", "e1c1"};
    ASSERT_GE(order.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + head.size()), head);

    // Mate and stalemate: nothing, and nothing again.
    for (const char* fen : {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "k7/8/1Q6/8/8/8/8/7K b - - 0 1"}) {
        board end = from_fen(fen);
        move_iterator it;
        it.init(end);
        EXPECT_EQ(it.next(), 0u) << fen;
        EXPECT_EQ(it.next(), 0u) << fen;
    }

    // Double check: king moves only.
    b = from_fen("4k3/8/3N4/8/8/8/8/4R1K1 b - - 0 1");
    for (move m : legal_moves(b))
        EXPECT_EQ(move_from(m), b.king_square[black]);

    // En passant comes out with its own bit alone.
    b = from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(legal_moves(b).front(), make_move_code(28, 19, move_en_passant));

    // The largest known number of legal moves.
    b = from_fen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    EXPECT_EQ(legal_moves(b).size(), 218u);
}

// Placements far from any game still stay inside the iterator's buffer.
TEST(move_iterator, crowded_placements)
{
    const char* fens[] = {
        "QQQQQQQK/QQQQQQQQ/QQQQQQQQ/8/8/8/pppppppp/k7 w - - 0 1",
        "NNNNNNNN/NNNNNNNN/NNNNNNNN/NNNNNNNN/8/8/8/k6K w - - 0 1",
        "Q1Q1Q1Q1/1K6/Q1Q1Q1Q1/8/Q1Q1Q1Q1/8/pppppppp/k7 w - - 0 1",
    };
    for (const char* fen : fens) {
        board b = from_fen(fen);
        size_t n = legal_moves(b).size();
        EXPECT_LE(n, size_t(move_iterator::capacity)) << fen;
    }
}
