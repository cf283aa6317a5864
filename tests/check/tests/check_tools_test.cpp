// orvane-check book-build, annotate-game and epd-run (both builds; epd-run with
// fake-engine, which solves a position when its first legal move is the answer).
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Absolute before the tests change folder (under Wine a path from the root names the
// current folder's drive).
const std::string fake = fs::absolute(FAKE_ENGINE_PATH).generic_string();
const std::string data = fs::absolute("data/tools").generic_string();

// A scratch folder that is also the current folder while the test runs (epd-run
// writes its log under "log" there).
class tool_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The steady-clock tick count in the name gives each test run its own scratch folder.
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_tools_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
        home = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override
    {
        // The process leaves the folder before removing it, because it is still the current
        // folder. The error_code overload keeps a failed removal from throwing in TearDown.
        fs::current_path(home);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void write(const std::string& name, const std::string& text)
    {
        // Binary mode writes the text byte for byte, so there is no newline translation on
        // Windows.
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << text;
    }
    // An engine list with one UCI engine.
    std::string engine_list(const std::string& command, const std::string& options)
    {
        // The command and options are pasted into the JSON without escaping, so they must hold no
        // quotes or backslashes. Options is the inner text of the options array and is empty for
        // none.
        write("engines.json", "[{\"name\":\"fake\",\"command\":\"" + command +
                                  "\",\"protocol\":\"uci\",\"options\":[" + options + "]}]");
        // Returns an absolute path, so the list can be named from any folder.
        return dir + "/engines.json";
    }
    std::string dir;
    fs::path home;
};

TEST_F(tool_commands, book_build_counts_games_and_reports_a_corrupt_one)
{
    const std::string out = dir + "/book.bin";
    // Stderr goes to err.txt, so stdout holds only the three summary lines.
    check_result r = run_check("book-build " + in_quotes(data + "/twenty_games.pgn") + " " + in_quotes(out) + " 2>" +
                               in_quotes(dir + "/err.txt"));
    EXPECT_EQ(r.exit_code, 0);
    // The file's name speaks of twenty games but 19 are counted, and stderr names game 17 as the
    // one in error.
    EXPECT_EQ(r.out, "games 19\nentries 13\ndone!\n");
    // 13 entries of 16 bytes each: the file must be exactly 208 bytes.
    EXPECT_EQ(fs::file_size(out), 13u * 16);
    std::ifstream err(dir + "/err.txt");
    const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("error in game 17: "), std::string::npos) << said;

    // Overwrites the same book. --min-count 7 still keeps the e5 entry seen 7 times, so the limit
    // is inclusive.
    r = run_check("book-build " + in_quotes(data + "/twenty_games.pgn") + " " + in_quotes(out) +
                  " --min-count 7 --max-plies 2 2>&1");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("entries 2\n"), std::string::npos) << r.out;  // 1. e4 13 and 1... e5 7
}

TEST_F(tool_commands, book_build_bad_input_writes_nothing)
{
    const std::string out = dir + "/book.bin";
    struct {
        std::string args;
    } cases[] = {
        {in_quotes(dir) + " " + in_quotes(out)},  // a folder
        {in_quotes(dir + "/missing.pgn") + " " + in_quotes(out)},
        {in_quotes(data + "/twenty_games.pgn") + " " + in_quotes(out) + " --min-count many"},
        {in_quotes(data + "/twenty_games.pgn")},
    };
    // Each bad call must print one line, exit 1 and leave no book.bin. The last case has no output
    // path.
    for (const auto& c : cases) {
        check_result r = run_check("book-build " + c.args + " 2>&1");
        EXPECT_EQ(r.exit_code, 1) << c.args;
        EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
        EXPECT_FALSE(fs::exists(out)) << c.args;
    }
}

TEST_F(tool_commands, annotate_game_from_a_feed)
{
    const std::string out = dir + "/annotated.pgn";
    // Takes the game, a feed of recorded engine replies and the output path, in that order.
    check_result r = run_check("annotate-game " + in_quotes(data + "/three_plies.pgn") + " " +
                               in_quotes(data + "/three_plies.feed") + " " + in_quotes(out) + " 2>" +
                               in_quotes(dir + "/err.txt"));
    EXPECT_EQ(r.exit_code, 0);
    // The counts (one mistake, two blunders) match the three annotated moves checked below.
    EXPECT_EQ(r.out, "ply -1 (100.0%) (0x inaccuracy 1x mistake 2x blunder)\n");
    std::ifstream in(out, std::ios::binary);
    std::string pgn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Newlines become spaces, so a snippet still matches where the writer wrapped the movetext.
    for (size_t p; (p = pgn.find('\n')) != std::string::npos;)
        pgn[p] = ' ';
    EXPECT_NE(pgn.find("[orvane_internal_analysis \"1\"]"), std::string::npos) << pgn;
    // $2 and $4 are the PGN annotation codes for a mistake and a blunder. The parenthesis after
    // each comment holds the engine's line.
    EXPECT_NE(pgn.find("1. e4 $2 {book mistake -0.80/5 (100 cp loss)} (1. e4)"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("e5 $4 {blunder 3.00/5 (380 cp loss)} (Nf6 2. Bc4)"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("2. Nf3 $4 {blunder 0.20/5 (280 cp loss)} (2. Nf3)"), std::string::npos) << pgn;
    // Text from the source file must not be carried into the output.
    EXPECT_EQ(pgn.find("was here"), std::string::npos) << pgn;
    EXPECT_EQ(pgn.find("Bc4) *"), std::string::npos) << "the source variation stays out: " << pgn;
}

TEST_F(tool_commands, annotate_game_early_ends_and_bad_feeds)
{
    const std::string out = dir + "/annotated.pgn";
    // Feed blocks are separated by "--" lines. Here the second block has no score, so the analysis
    // stops there.
    write("short.feed", "info depth 5 score cp -20 pv b8c6\n--\ninfo depth 5 string thinking\n");
    write("long.feed", "info depth 1 score cp 1\n--\ninfo depth 1 score cp 1\n--\ninfo depth 1 score cp 1\n--\n"
                       "info depth 1 score cp 1\n--\ninfo depth 1 score cp 1\n");
    // The second block is "uciok", not an info line, so the feed is malformed.
    write("bad.feed", "info depth 1 score cp 1\n--\nuciok\n");
    write("empty.pgn", "[Event \"e\"]\n\n*\n");
    struct {
        std::string pgn, feed, said;
    } cases[] = {
        {data + "/three_plies.pgn", dir + "/short.feed", "no score from engine; you may want to increase max time per move"},
        {dir + "/empty.pgn", dir + "/long.feed", "no moves to analyze"},
        {data + "/three_plies.pgn", dir + "/long.feed", "orvane-check: malformed FEED"},
        {data + "/three_plies.pgn", dir + "/bad.feed", "orvane-check: malformed FEED"},
        {data + "/three_plies.pgn", dir + "/missing.feed", "orvane-check: cannot read"},
        {dir, dir + "/long.feed", "orvane-check: cannot"},
    };
    // The cases are: a scoreless block, a game with no moves, a feed with more blocks than the
    // game needs, a bad block, a missing feed, and a folder given as the game. Each must exit 1,
    // say its reason and write no output.
    for (const auto& c : cases) {
        check_result r = run_check("annotate-game " + in_quotes(c.pgn) + " " + in_quotes(c.feed) + " " + in_quotes(out) +
                                   " 2>&1");
        EXPECT_EQ(r.exit_code, 1) << c.feed;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(out)) << c.feed;
    }
}

TEST_F(tool_commands, epd_run_with_a_fake_engine)
{
    // Two seconds a position: fake-engine answers at once, and a loaded machine may take
    // a good part of a second to pass its answer on.
    const std::string list = engine_list(fake, "{\"name\":\"Hash\",\"type\":\"spin\",\"value\":16}");
    // Stderr goes to err.txt, so stdout holds the log path followed by the log's own text.
    check_result r = run_check("epd-run " + in_quotes(data + "/mates.epd") + " --engine fake --engines " +
                               in_quotes(list) + " --time 2 --min-ply 1 --serial 2>" + in_quotes(dir + "/err.txt"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::vector<std::string> lines = lines_of(r.out);
    // 14 lines: the log path, six header lines, a blank line, four position rows, a blank line and
    // the summary.
    ASSERT_EQ(lines.size(), 14u) << r.out;
    EXPECT_EQ(lines[0].rfind("log/epd_mates_", 0), 0u) << lines[0];
    // Only the length of a sample name is compared, because the time stamp in the name changes
    // from run to run.
    EXPECT_EQ(lines[0].size(), std::string("log/epd_mates_2024_03_05_07_08_09.log").size());
    std::ifstream in(dir + "/" + lines[0], std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Everything after the path line must equal the log file byte for byte.
    EXPECT_EQ(r.out.substr(lines[0].size() + 1), log);
    EXPECT_EQ(lines[1], "analyzing " + data + "/mates.epd");
    EXPECT_EQ(lines[2], "engine: fake");
    EXPECT_EQ(lines[3], "    Hash: 16");
    EXPECT_EQ(lines[4], "    Threads: 1");
    EXPECT_EQ(lines[5], "minimum ply: 1");
    EXPECT_EQ(lines[6], "time per position: 2.00s");
    EXPECT_EQ(lines[7], "");
    // fake-engine answers with its first legal move at depth 1.
    EXPECT_EQ(lines[8].substr(0, 62), "#1 m1 (bm Qg8#)" + std::string(45, ' ') + "  ");
    EXPECT_EQ(lines[8].substr(62, 8), "D1 Qg8# ");
    EXPECT_EQ(lines[9].substr(62, 8), "D1 Ra8# ");
    // Row 3 fails because the first legal move, Rb8, is not Ra1#. Row 4 is an avoid-move (am)
    // entry, so playing Ra8# fails it.
    EXPECT_EQ(lines[10], "#3 m3 (bm Ra1#)" + std::string(45, ' ') + "  failed: D1 Rb8");
    EXPECT_EQ(lines[11], "#4 a1 (am Ra8#)" + std::string(45, ' ') + "  failed: D1 Ra8#");
    EXPECT_EQ(lines[12], "");
    // Two of the four rows solved gives 50.0%.
    EXPECT_EQ(lines[13].rfind("solved: 2/4 (50.0%) [tried 4] avg solution time: ", 0), 0u) << lines[13];
}

TEST_F(tool_commands, epd_run_failures)
{
    // An engine that cannot start: every row fails, the log is still written.
    std::string list = engine_list(dir + "/no-such-engine", "");
    check_result r = run_check("epd-run " + in_quotes(data + "/mates.epd") + " --engine fake --engines " +
                               in_quotes(list) + " --time 0.05 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The first "avg solution time" after the log path must also be the last one, so the summary
    // appears only once after that line.
    EXPECT_EQ(r.out.find("avg solution time", r.out.find("log/epd_mates_")), r.out.rfind("avg solution time")) << r.out;
    int failed_rows = 0;
    for (const std::string& line : lines_of(r.out))
        failed_rows += line.size() > 62 && line.substr(60) == "  failed: [engine start failed]";
    EXPECT_EQ(failed_rows, 4) << r.out;

    // A budget above the limits is refused at once; no log.
    list = engine_list(fake, "{\"name\":\"Hash\",\"type\":\"spin\",\"value\":16}");
    // Removes the earlier run's log, so the check below sees only what this run writes.
    fs::remove_all(dir + "/log");
    r = run_check("epd-run " + in_quotes(data + "/mates.epd") + " --engine fake --engines " + in_quotes(list) +
                  " --hash 4096 --memory 1024 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"cannot run fake: it needs more than the scheduler limits"});
    // A log folder may exist but must stay empty.
    EXPECT_FALSE(fs::exists(dir + "/log") && !fs::is_empty(dir + "/log"));

    r = run_check("epd-run " + in_quotes(data + "/mates.epd") + " --engine nobody --engines " + in_quotes(list) + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"engine not found: nobody"});

    // An unreadable engine list, a folder as the suite, and the same for analyze-game.
    for (const std::string& args :
         {"epd-run " + in_quotes(data + "/mates.epd") + " --engine fake --engines " + in_quotes(dir + "/none.json"),
          "epd-run " + in_quotes(dir) + " --engine fake --engines " + in_quotes(list),
          "analyze-game " + in_quotes(data + "/three_plies.pgn") + " " + in_quotes(dir + "/out.pgn") +
              " --engine nobody --engines " + in_quotes(list),
          "analyze-game " + in_quotes(data + "/three_plies.pgn") + " " + in_quotes(dir + "/out.pgn") +
              " --engine fake --engines " + in_quotes(dir + "/none.json")}) {
        // Each call must exit 1 with one line of message and create no out.pgn.
        r = run_check(args + " 2>&1");
        EXPECT_EQ(r.exit_code, 1) << args;
        EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
        EXPECT_FALSE(fs::exists(dir + "/out.pgn"));
    }

    // The log cannot be written: "log" is a file.
    fs::remove_all(dir + "/log");
    // A plain file named "log" stands where the log folder would go, so writing the log must fail.
    write("log", "in the way");
    r = run_check("epd-run " + in_quotes(data + "/mates.epd") + " --engine fake --engines " + in_quotes(list) +
                  " --time 0.02 --min-ply 1 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("failed to write log/epd_mates_"), std::string::npos) << r.out;
}

}  // namespace
