// orvane-check pairings, swiss-round, crosstable, elo and sprt from the command line:
// the worked schedules, swiss rounds from files, rendered crosstables against golden
// files, and the SPRT's numbers and status text.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

const std::string games_data = ORVANE_TEST_DATA "/../../../../games/tests/data/";

std::string data_file(const std::string& name) { return in_quotes(games_data + name); }

// Equal texts, except that numbers printed with all their digits may differ in the
// last places (the C runtimes' log and pow differ by an ulp or two).
::testing::AssertionResult same_numbers(const std::string& got, const std::string& want)
{
    std::istringstream a(got), b(want);
    std::string x, y;
    while (true) {
        bool more_a = bool(a >> x), more_b = bool(b >> y);
        if (!more_a || !more_b) {
            if (more_a == more_b)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "lengths differ:\n" << got << "\nwant:\n" << want;
        }
        if (x == y)
            continue;
        char* end_x = nullptr;
        char* end_y = nullptr;
        double u = std::strtod(x.c_str(), &end_x), v = std::strtod(y.c_str(), &end_y);
        if (*end_x || *end_y || !(std::fabs(u - v) <= 1e-12 * std::fmax(1.0, std::fabs(v))))
            return ::testing::AssertionFailure() << "'" << x << "' against '" << y << "' in:\n" << got;
    }
}

}  // namespace

TEST(check_games, pairings_print_the_worked_schedules)
{
    check_result r = run_check("pairings round_robin 4 2 --reverse");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "0/1/1: 0-3\n1/1/2: 1-2\n2/2/1: 0-2\n3/2/2: 3-1\n4/3/1: 0-1\n5/3/2: 2-3\n0/4/1: 3-0\n1/4/2: 2-1\n"
              "2/5/1: 2-0\n3/5/2: 1-3\n4/6/1: 1-0\n5/6/2: 3-2\nsingle_game_rounds 0\n");
    EXPECT_EQ(run_check("pairings 1 4 1 --seeds 2").out, "0/1/1: 0-2\n0/1/2: 1-2\n1/1/3: 0-3\n1/1/4: 1-3\nsingle_game_rounds 0\n");
    EXPECT_EQ(run_check("pairings swiss 6 1 --base 3").out, "3/1/0: 0-3\n4/1/0: 4-1\n5/1/0: 2-5\nsingle_game_rounds 1\n");
    EXPECT_EQ(run_check("pairings team_match 4 2 --reverse").out,
              "0/1/1: 0-2\n1/1/2: 1-3\n0/2/1: 2-0\n1/2/2: 3-1\nsingle_game_rounds 0\n");
    EXPECT_EQ(run_check("pairings round_robin 4 1 --same-round --summary").out,
              "count 6\nsingle_game_rounds 0\nlast 2/3/2: 2-3\n");
    EXPECT_EQ(run_check("pairings sprt 5 -1 --reverse --summary").out,
              "count 100000\nsingle_game_rounds 1\nlast 99999/100000/1: 1-0\n");
    EXPECT_EQ(run_check("pairings team_match 5 2").out, "single_game_rounds 1\n");
    EXPECT_EQ(run_check("pairings round_robin 1 2 --summary").out, "count 0\nsingle_game_rounds 0\n");
    EXPECT_EQ(run_check("pairings knockout 4 1 2>&1").exit_code, 1);
}

TEST(check_games, swiss_round_pairs_from_the_standings)
{
    check_result r = run_check("swiss-round " + data_file("swiss_four.txt"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "pair 2 2 1 0 3\npair 3 2 1 1 2\n");
    r = run_check("swiss-round " + data_file("swiss_last_round.txt") + " --sort points 2>&1");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("swiss: relaxing max two consecutive colors rule"), std::string::npos);
    EXPECT_NE(r.out.find("relaxed\npair 4 3 1 0 1\npair 5 3 1 2 3\n"), std::string::npos) << r.out;
    r = run_check("swiss-round " + data_file("swiss_exhausted.txt") + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("failed to generate next swiss round"), std::string::npos);
}

TEST(check_games, crosstables_match_their_golden_files)
{
    struct golden {
        const char* args;
        const char* file;
    } cases[] = {
        {"round_robin.txt --type full --anomalies --description \" tc 10+0.1\" --status \"LLR: x\\n\"",
         "round_robin_full.golden"},
        {"round_robin.txt --html --sort points", "round_robin.html.golden"},
        {"swiss.txt --type full --swiss 2/5 --total 15", "swiss_full.golden"},
        {"swiss.txt --type full --swiss 2/5 --total 15 --html", "swiss_full.html.golden"},
        {"team.txt --type full --team --compact wld", "team_full.golden"},
        {"two.txt --compact points --anomalies", "two_compact.golden"},
        {"two.txt --type simple", "two_simple.golden"},
    };
    for (const golden& g : cases) {
        std::string args = g.args;
        std::string file = args.substr(0, args.find(' '));
        check_result r = run_check("crosstable " + data_file(file) + args.substr(file.size()));
        EXPECT_EQ(r.exit_code, 0) << args;
        std::string want = read_file_bytes(games_data + g.file);
        ASSERT_FALSE(want.empty()) << g.file;
        EXPECT_EQ(r.out, want) << g.args;
    }
    EXPECT_EQ(run_check("crosstable " + data_file("round_robin.txt") + " --type wide 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("crosstable " + data_file("swiss_four.txt") + " 2>&1").exit_code, 1);
}

TEST(check_games, elo_and_sprt_print_their_numbers)
{
    EXPECT_TRUE(same_numbers(run_check("elo 10 5 5").out, "elo 88.739499846542515\nerror 143.87788706196679\n"));
    EXPECT_EQ(run_check("elo 0 0 0").out, "elo nan\nerror nan\n");
    EXPECT_EQ(run_check("elo 0 4 0").out, "elo -inf\nerror nan\n");
    check_result r = run_check("sprt 100 80 220 --name \"fast set\"");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_numbers(r.out,
              "llr 0.5484168025960755\nbounds -2.9444389791664403 2.9444389791664403\ndraw_elo 215.42191717486781\n"
              "decision 0\nsprt: fast set elo0:0 elo1:5 a: 0.05 b: 0.05\nLLR: 0.55 (18.63%)  [-2.94 .. 2.94]\n"));
    EXPECT_NE(r.out.find("\nsprt: fast set elo0:0 elo1:5 a: 0.05 b: 0.05\nLLR: 0.55 (18.63%)  [-2.94 .. 2.94]\n"),
              std::string::npos);
    r = run_check("sprt 30 10 60 --elo0 -3 --elo1 2 --alpha 0.1 --beta 0.2");
    EXPECT_TRUE(same_numbers(r.out,
              "llr 0.79600246663752716\nbounds -1.5040773967762739 2.0794415416798357\ndraw_elo 260.962120524689\n"
              "decision 0\nLLR: 0.80 (38.28%)  [-1.50 .. 2.08]\n"));
    EXPECT_NE(r.out.find("\ndecision 0\nLLR: 0.80 (38.28%)  [-1.50 .. 2.08]\n"), std::string::npos);
    r = run_check("sprt 1000 800 2000 --alpha 1 2>&1");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("sprt: alpha must lie between 0 and 0.5, using 0.05"), std::string::npos);
    EXPECT_NE(r.out.find("decision 2\nLLR: 5.27 (100.00%)  [-2.94 .. 2.94]\nH1 accepted (passed)\n"), std::string::npos);
    r = run_check("sprt 1 2 3 --elo1 nan 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("invalid sprt parameters"), std::string::npos);
}
