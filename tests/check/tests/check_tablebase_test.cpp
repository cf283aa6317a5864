// Games that the real Syzygy tables of ../shared/testdata/syzygy decide, through
// orvane-check match on both builds: the adjudicator ending a game by tablebase with
// its result and reason, and Velkor given the tables with "SyzygyPath" mating with
// KQvK and KRvK and holding a drawn KPvK against an engine without tables (Debian's
// stockfish on Linux; Velkor without tables on Windows, where no Linux program starts).
// Depth-limited moves keep the games alike on a loaded machine.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The game line and the total of a one-game match.
std::string game_line(const std::string& out)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("game 1 ", 0) == 0)
            return line;
    }
    return "";
}

class tablebase_games : public ::testing::Test {
protected:
    void SetUp() override
    {
        tables = ORVANE_SYZYGY_TESTDATA;
        if (tables.empty() || !fs::exists(tables + "/KQvK.rtbw"))
            GTEST_SKIP() << "no Syzygy tables at " << ORVANE_SYZYGY_TESTDATA << " (the checkout has no ../shared)";
        const std::string bin = ORVANE_BIN_DIR;
        const bool windows = fs::exists(bin + "/orvane-check.exe");
        velkor = bin + "/velkor-sse42" + (windows ? ".exe" : "");
        if (!fs::exists(velkor))
            GTEST_SKIP() << "velkor-sse42 is not built";
        opponent = windows ? velkor : "/usr/games/stockfish";
        if (!fs::exists(opponent))
            GTEST_SKIP() << "stockfish is missing";
    }
    std::string tables, velkor, opponent;
};

}  // namespace

// A forced pawn move zeroes the counter of a four-man position: the tables end the game
// on that ply with the side that wins, or drawn.
TEST_F(tablebase_games, adjudicator_ends_games_by_tablebase)
{
    struct game_case {
        const char* fen;
        const char* expected;
    };
    const game_case cases[] = {
        {"k7/p1K5/8/8/8/8/7Q/8 b - - 5 1", "result=1-0 reason=13 plies=1 text=white wins by adjudication (tablebase)"},
        {"8/7q/8/8/8/8/P1k5/K7 w - - 5 1", "result=0-1 reason=14 plies=1 text=black wins by adjudication (tablebase)"},
        {"k7/p1K5/8/8/8/8/7N/8 b - - 5 1", "result=1/2-1/2 reason=20 plies=1 text=draw by adjudication (tablebase)"},
    };
    for (const game_case& c : cases) {
        const check_result r = run_check("match --white " + in_quotes(opponent) + " --black " + in_quotes(opponent) +
                                         " --tc \"600, depth 8\" --fen " + in_quotes(c.fen) +
                                         " --adjudicate tb_enabled=true,tb_max_men=4 --syzygy " + in_quotes(tables));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("tablebases 4 pieces, 35 WDL files"), std::string::npos) << r.out;
        EXPECT_EQ(game_line(r.out), "game 1 white=1 black=2 " + std::string(c.expected)) << c.fen;
    }
    // A folder without tables is refused before any game starts.
    const check_result none = run_check("match --white " + in_quotes(opponent) + " --black " + in_quotes(opponent) +
                                        " --tc \"600, depth 8\" --syzygy " + in_quotes(tables + "/none"));
    EXPECT_NE(none.exit_code, 0);
    EXPECT_EQ(game_line(none.out), "");
}

// Velkor, given the tables, mates with the queen and the rook and holds the drawn pawn
// ending (the defender must take the opposition) against an engine without tables.
TEST_F(tablebase_games, velkor_with_tables_mates_and_holds)
{
    struct game_case {
        const char* fen;
        bool velkor_white;
        const char* expected;
    };
    const game_case cases[] = {
        {"8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", true, "result=1-0 reason=9 "},
        {"8/8/8/8/8/2k5/8/K6R w - - 0 1", true, "result=1-0 reason=9 "},
        {"3k4/8/8/3PK3/8/8/8/8 b - - 0 1", false, "result=1/2-1/2 "},
    };
    for (const game_case& c : cases) {
        const std::string with_tables = in_quotes(velkor) + (c.velkor_white ? " --white-option " : " --black-option ") +
                                        in_quotes("SyzygyPath=" + tables);
        const std::string other = in_quotes(opponent);
        const check_result r =
            run_check("match --white " + (c.velkor_white ? with_tables : other) + " --black " +
                      (c.velkor_white ? other : with_tables) + " --tc \"600, depth 12\" --fen " + in_quotes(c.fen));
        EXPECT_EQ(r.exit_code, 0) << r.out;
        const std::string line = game_line(r.out);
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.fen << "\n" << r.out;
        EXPECT_EQ(line.find("adjudication"), std::string::npos) << line;
    }
}
