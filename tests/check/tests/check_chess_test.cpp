/*
 * Checks orvane-check's move generation and position commands. move_counts turns both divide
 * output and stockfish's go perft output into one map of move to count, so the first test can
 * compare the two for each entry in reference_cases regardless of line order or format; that test
 * is skipped when stockfish does not run. The other tests compare fixed expected text for perft,
 * divide, moves, fen in its three castling notations, play, chess960 numbering and draw.
 */
#include "tests/check/tests/reference_engine.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

// "MOVE COUNT" lines (divide) or "MOVE: COUNT" lines (stockfish) into a map.
std::map<std::string, unsigned long long> move_counts(const std::string& text)
{
    std::map<std::string, unsigned long long> counts;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Windows line ends are stripped before the split.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t space = line.find(' ');
        // The move ends at the first space: 4 characters for e2e4, 5 for a promotion such as
        // a7a8q, one more for stockfish's colon; anything else is not a move line.
        if (space == std::string::npos || space < 4 || space > 6)
            continue;
        std::string name = line.substr(0, space);
        if (name.back() == ':')
            name.pop_back();
        // total passes the length test, so it is dropped by name; other text such as stockfish's
        // Nodes searched line fails the file-letter test. Worked case: e2e4: 20 gives name e2e4
        // and count 20.
        if (name == "total" || name[0] < 'a' || name[0] > 'h')
            continue;
        // The count is read from just after the space; a later line with the same move overwrites
        // the earlier count.
        counts[name] = std::strtoull(line.c_str() + space + 1, nullptr, 10);
    }
    return counts;
}

struct reference_case {
    const char* fen;  // Shredder-FEN for the Chess960 positions
    // Perft depth used by both tools.
    int depth;
    bool chess960;
};

const reference_case reference_cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, false},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, false},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, false},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, false},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, false},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, false},
    {"8/8/8/2k5/3Pp3/8/8/3K4 b - d3 0 1", 6, false},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 4, true},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 4, true},
    {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", 4, true},
    {"1rqbkrbn/1ppppp1p/1n6/p1N3p1/8/2P4P/PP1PPPP1/1RQBKRBN w FBfb - 0 9", 4, true},
    {"rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1", 4, true},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 4, true},
    // X-FEN: White's outermost rook, then Black's inner short rook by its file.
    {"1k1r3r/2pp1Pb1/4qQp1/pB6/1p2PB2/7P/nPP2P1P/1R2K2R w Kd - 2 9", 3, true},
};

}  // namespace

// divide agrees with stockfish's "go perft" move by move, in standard chess and in
// Chess960 (castling written as the king taking its rook on both sides).
TEST(check_chess, divide_matches_stockfish)
{
    std::string probe;
    if (!run_reference_engine("quit\n", probe))
        GTEST_SKIP() << "stockfish is not available here (/usr/games/stockfish): skipped";
    for (const reference_case& c : reference_cases) {
        std::string input;
        // The Chess960 option is sent first, ahead of the position and go perft.
        if (c.chess960)
            input += "setoption name UCI_Chess960 value true\n";
        // quit ends the engine after it prints its counts.
        input += "position fen " + std::string(c.fen) + "\ngo perft " + std::to_string(c.depth) + "\nquit\n";
        std::string expected;
        ASSERT_TRUE(run_reference_engine(input, expected));
        auto reference = move_counts(expected);
        // An empty map means stockfish printed no move lines, which would let an empty divide
        // match.
        ASSERT_FALSE(reference.empty()) << c.fen << "\n" << expected;

        check_result r = run_check("divide " + in_quotes(c.fen) + " " + std::to_string(c.depth) +
                                   (c.chess960 ? " --chess960" : ""));
        ASSERT_EQ(r.exit_code, 0) << c.fen;
        // Map equality needs the same set of moves with the same count for each.
        EXPECT_EQ(move_counts(r.out), reference) << c.fen;
    }
}

TEST(check_chess, perft_and_divide)
{
    check_result r = run_check("perft startpos 4");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "197281\n");
    r = run_check("perft " + in_quotes("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1") + " 4");
    EXPECT_EQ(r.out, "43238\n");

    r = run_check("divide startpos 2");
    EXPECT_EQ(r.exit_code, 0);
    // The first line must be a2a3 with 20 replies and the next must start with a, which fixes
    // where the listing starts.
    EXPECT_EQ(r.out.substr(0, 9), "a2a3 20\na");
    // 20 moves each answered by 20 give total 400, printed after the last move, g1h3.
    EXPECT_NE(r.out.find("\ng1h3 20\ntotal 400\n"), std::string::npos);
    EXPECT_EQ(move_counts(r.out).size(), 20u);

    // A start position with the king on e and rooks on a and h: castling is written
    // e1g1 normally and e1h1 with --chess960.
    const std::string castle = in_quotes("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // Castling prints as the king's two-square step normally and as the king taking its own rook
    // with --chess960.
    EXPECT_NE(run_check("divide " + castle + " 1").out.find("e1g1 1\ne1c1 1\n"), std::string::npos);
    EXPECT_NE(run_check("divide " + castle + " 1 --chess960").out.find("e1h1 1\ne1a1 1\n"), std::string::npos);

    EXPECT_EQ(run_check("perft startpos x 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("perft " + in_quotes("8/8/8 w") + " 1 2>&1").exit_code, 1);
}

TEST(check_chess, moves_fen_play_chess960_draw)
{
    check_result r = run_check("moves " + in_quotes("4k3/8/8/8/8/8/4P3/4K2R w K - 0 1"));
    EXPECT_EQ(r.exit_code, 0);
    // Castling is listed first, with its SAN O-O.
    EXPECT_EQ(r.out.substr(0, 13), "e1g1 O-O\ne2e3");
    // The SAN carries the check sign.
    EXPECT_NE(r.out.find("h1h8 Rh8+\n"), std::string::npos);

    const std::string chess960 = in_quotes("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9");
    // The input uses Shredder file letters; by default and with --xfen the output gives KQkq for
    // these outermost rooks, while --shredder keeps HFhf.
    EXPECT_EQ(run_check("fen " + chess960).out, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9\n");
    EXPECT_EQ(run_check("fen " + chess960 + " --xfen").out,
              "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9\n");
    EXPECT_EQ(run_check("fen " + chess960 + " --shredder").out,
              "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9\n");
    EXPECT_EQ(run_check("fen startpos").out, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
    // A position without a white king is refused.
    EXPECT_EQ(run_check("fen " + in_quotes("4k3/8/8/8/8/8/8/4R3 w - - 0 1") + " 2>&1").exit_code, 1);

    r = run_check("play startpos e4 e5 Nf3 Nc6 Bb5 a6 O-O");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 1 4\n");
    // Coordinate moves and SAN can be mixed, and e1h1 castles as king takes rook, giving the same
    // FEN as O-O.
    r = run_check("play startpos e2e4 e7e5 g1f3 Nc6 f1b5 a7a6 e1h1");
    EXPECT_EQ(r.out, "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 1 4\n");
    r = run_check("play startpos e4 e5 Ke3 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("illegal move \"Ke3\""), std::string::npos);
    r = run_check("play startpos e4 hello 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("unreadable move \"hello\""), std::string::npos);

    // Number 518 gives the standard start; 0 and 959 are the ends of the range, 0 printed with
    // Shredder letters.
    EXPECT_EQ(run_check("chess960 518").out, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
    EXPECT_EQ(run_check("chess960 0 --shredder").out, "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\n");
    EXPECT_EQ(run_check("chess960 959").out, "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1\n");

    // Expected codes: 1 for king and knight against king, 2 for a halfmove clock of 150, 0 for the
    // start position.
    EXPECT_EQ(run_check("draw " + in_quotes("4k3/8/8/8/8/8/8/4KN2 w - - 0 1")).out, "1\n");
    EXPECT_EQ(run_check("draw " + in_quotes("4k3/8/8/8/8/8/8/4K2R w - - 150 90")).out, "2\n");
    EXPECT_EQ(run_check("draw startpos").out, "0\n");
}
