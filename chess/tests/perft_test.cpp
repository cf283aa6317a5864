/*
 * Checks move generation by counting the leaf nodes of the legal-move tree from each listed
 * position to a fixed depth and comparing the total with the expected count. Each case gets a
 * fresh board, so no state carries over from one position to the next.
 */
#include "chess/board.h"
#include "chess/perft.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// One case: a FEN position, the search depth in plies, and the number of leaf positions expected
// at that depth.
struct perft_case {
    const char* fen;
    int depth;
    uint64_t nodes;
};

// Published counts of the usual test positions, at depths that stay quick in a
// sanitizer build.
const perft_case standard_cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
    // Chess960 start and middle-game positions (castling king-takes-rook).
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 3, 12189},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 3, 18002},
    {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", 3, 10471},
    {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9", 3, 13440},
    {"1rqbkrbn/1ppppp1p/1n6/p1N3p1/8/2P4P/PP1PPPP1/1RQBKRBN w FBfb - 0 9", 3, 14569},
};

}  // namespace

TEST(perft, matches_published_counts)
{
    for (const perft_case& c : standard_cases) {
        board b;
        // A null result from set_fen means the FEN was rejected. ASSERT ends the whole test there,
        // so the remaining cases do not run.
        ASSERT_NE(b.set_fen(c.fen), nullptr) << c.fen;
        // The FEN is streamed into the failure message so that a wrong count names its position.
        EXPECT_EQ(perft(b, c.depth), c.nodes) << c.fen;
    }
}
