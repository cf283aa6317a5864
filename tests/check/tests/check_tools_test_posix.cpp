// orvane-check analyze-game and epd-run with Debian's stockfish; the annotated game is
// read back by pgn-extract and, where installed, by chessops. A missing program skips.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fixed install paths. Each test or check that needs one of these programs skips when it is
// missing.
const char* const stockfish = "/usr/games/stockfish";
const char* const pgn_extract = "/usr/games/pgn-extract";
const std::string data = fs::absolute("data/tools").generic_string();

// True when the file exists and this process may execute it.
bool present(const char* program) { return access(program, X_OK) == 0; }
// TEXT between single quotes, one word for the POSIX shell.
std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

class stockfish_tools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips before any folder is made, so dir stays empty. TearDown tests this and returns
        // without changing folder.
        if (!present(stockfish))
            GTEST_SKIP() << "stockfish is missing";
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_tools_sf_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
        home = fs::current_path();
        fs::current_path(dir);
        // The list is written into the scratch folder, which is now the current folder, so the
        // tests name it as plain "engines.json". It pins Hash 16 and Threads 1.
        std::ofstream list(dir + "/engines.json");
        list << "[{\"name\":\"stockfish\",\"command\":\"" << stockfish
             << "\",\"protocol\":\"uci\",\"options\":[{\"name\":\"Hash\",\"type\":\"spin\",\"value\":16},"
                "{\"name\":\"Threads\",\"type\":\"spin\",\"value\":1}]}]";
    }
    void TearDown() override
    {
        if (dir.empty())
            return;
        fs::current_path(home);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    fs::path home;
};

// The score after a move, from White's side, as the comment writes it.
int32_t comment_score(const std::string& text)
{
    std::smatch m;
    // Takes the first "score/number" pair in the text. The score may have a sign and an M for
    // mate. INT32_MIN marks a comment with no score.
    if (!std::regex_search(text, m, std::regex("([-+]?)(M?)([0-9.]+)/[0-9]+")))
        return INT32_MIN;
    const int sign = m[1] == "-" ? -1 : 1;
    if (m[2] == "M")
        return sign * 10000;
    // Scores become centipawns: "-0.80/5" gives -80 and "3.00/5" gives 300. lround keeps float
    // error from turning 0.80 into 79. Any mate becomes ±10000, and larger scores are capped
    // there, so "+123.45/20" gives 10000.
    const int32_t cp = int32_t(std::lround(std::atof(m[3].str().c_str()) * 100));
    return sign * (cp > 10000 ? 10000 : cp);
}

TEST_F(stockfish_tools, analyze_game_classes_follow_from_the_comments)
{
    const std::string in = dir + "/game.pgn", out = dir + "/annotated.pgn";
    {
        std::ofstream f(in);
        // Seven plies. The mating seventh ply carries no comment, so six comments are expected.
        f << "[Event \"sf\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n"
             "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
    }
    check_result r = run_check("analyze-game " + shell_quoted(in) + " " + shell_quoted(out) +
                               " --engine stockfish --engines engines.json --time 1 2>/dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.rfind("ply -1 (100.0%) (", 0), 0u) << r.out;
    std::ifstream f(out);
    const std::string pgn((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Main-line comments in order (the engine's lines carry none); the mate is not judged.
    std::string movetext = pgn.substr(pgn.find("\n\n") + 2);
    std::vector<std::string> comments;
    int depth = 0;
    // Depth counts open parentheses, so comments inside the engine's lines are skipped. Jumping i
    // to the closing brace keeps parentheses inside a comment from changing depth.
    for (size_t i = 0; i < movetext.size(); ++i) {
        if (movetext[i] == '(')
            ++depth;
        else if (movetext[i] == ')')
            --depth;
        else if (movetext[i] == '{') {
            const size_t end = movetext.find('}', i);
            if (depth == 0)
                comments.push_back(movetext.substr(i + 1, end - i - 1));
            i = end;
        }
    }
    ASSERT_EQ(comments.size(), 6u) << pgn;
    EXPECT_NE(comments[5].find("blunder"), std::string::npos) << "6... Nf6?? allows mate: " << pgn;
    for (size_t i = 1; i < comments.size(); ++i) {
        for (char& c : comments[i])
            c = c == '\n' ? ' ' : c;
        const int32_t before = comment_score(comments[i - 1]), after = comment_score(comments[i]);
        ASSERT_NE(before, INT32_MIN) << comments[i - 1];
        ASSERT_NE(after, INT32_MIN) << comments[i];
        // comments[0] belongs to White's first move, so an even index is a White move. The scores
        // are from White's side, so White loses by a fall and Black by a rise. Example: 30 before
        // and -50 after a White move is a loss of 80, an inaccuracy.
        const bool white_moved = i % 2 == 0;
        int32_t loss = white_moved ? before - after : after - before;
        loss = loss < 0 ? 0 : loss;
        // The thresholds are 200 cp for a blunder, 100 for a mistake and 50 for an inaccuracy. A
        // gain counts as a loss of 0 and gets no word.
        const char* word = loss >= 200 ? "blunder" : loss >= 100 ? "mistake" : loss >= 50 ? "inaccuracy" : nullptr;
        // Only the word for the computed class may appear, and none of the other two.
        for (const char* w : {"blunder", "mistake", "inaccuracy"})
            EXPECT_EQ(comments[i].find(w) != std::string::npos, word && std::string(w) == word)
                << "move " << i + 1 << ": " << comments[i] << " after " << comments[i - 1];
        if (word) {
            // A judged move must also show the exact computed loss.
            EXPECT_NE(comments[i].find("(" + std::to_string(loss) + " cp loss)"), std::string::npos) << comments[i];
        }
    }
    if (present(pgn_extract)) {
        // pgn-extract must return 0 on the annotated file.
        const std::string command = std::string(pgn_extract) + " -s " + shell_quoted(out) + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << pgn;
    }
    const char* from_env = std::getenv("NODE_PATH");
    // Uses NODE_PATH when it is set and not empty, else a fixed module folder.
    const std::string modules = from_env && *from_env ? from_env : "/opt/orvane-node/node_modules";
    struct stat info;
    // Runs the check only when the chessops module folder exists and node starts. Otherwise it
    // passes quietly.
    if (stat((modules + "/chessops").c_str(), &info) == 0 && std::system("node --version > /dev/null 2>&1") == 0) {
        // The script is found relative to the starting folder. Passing the same file twice makes
        // the comparison depend only on chessops reading every game.
        const std::string command = "NODE_PATH=" + shell_quoted(modules) + " node " +
                                    shell_quoted(home.generic_string() + "/../../../app_shell/tests/tools/pgn_same_games.mjs") +
                                    " " + shell_quoted(out) + " " + shell_quoted(out) + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "chessops cannot read " << pgn;
    }
}

TEST_F(stockfish_tools, mate_in_one_suite_in_parallel)
{
    // --cores 4 runs the positions in parallel. The row order must still match the file.
    check_result r = run_check("epd-run " + shell_quoted(data + "/mates.epd") +
                               " --engine stockfish --engines engines.json --time 1 --cores 4 2>/dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 14u) << r.out;
    // A verdict is "D<depth> <move> <seconds>s" with two decimals.
    const std::regex solved("D[0-9]+ (Qg8#|Ra8#|Ra1#) ([0-9]+\\.[0-9][0-9])s");
    // Rows 8 to 10 are the first three positions. Each must be solved within the 1-second budget.
    for (int row = 8; row <= 10; ++row) {
        std::smatch m;
        const std::string verdict = lines[size_t(row)].substr(62);
        ASSERT_TRUE(std::regex_match(verdict, m, solved)) << verdict;
        const double t = std::atof(m[2].str().c_str());
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 1.0);
    }
    // Stockfish plays the mate in the avoid-move row, so that row fails.
    EXPECT_TRUE(std::regex_match(lines[11].substr(62), std::regex("failed: D[0-9]+ Ra8#"))) << lines[11];
    EXPECT_EQ(lines[13].rfind("solved: 3/4 (75.0%) [tried 4] avg solution time: ", 0), 0u) << lines[13];
}

}  // namespace

namespace {

// The book builder against Debian's polyglot make-book on random drawn games: there
// polyglot's weights are the move counts, so both books must hold the same bytes for
// every minimum count and ply limit.
TEST(polyglot_agreement, drawn_games_give_the_same_book)
{
    const char* const polyglot = "/usr/games/polyglot";
    if (!present(polyglot))
        GTEST_SKIP() << "polyglot is not installed";
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string dir =
        (fs::temp_directory_path() / ("orvane_check_tools_pg_" + std::to_string(stamp))).generic_string();
    fs::create_directories(dir);
    const std::string pgn = dir + "/games.pgn", ours = dir + "/ours.bin", theirs = dir + "/polyglot.bin";
    // Writes the game file shared by every case. Both tools must count 600 games in it.
    ASSERT_EQ(run_check("random-games 600 7 " + shell_quoted(pgn)).exit_code, 0);
    struct {
        int minimum, plies;
    } cases[] = {{1, 0}, {2, 0}, {3, 20}, {5, 8}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        // Polyglot gets -max-ply 1024 where book-build gets 0. The byte comparison requires both
        // to build the same book.
        const std::string command = std::string(polyglot) + " make-book -pgn " + shell_quoted(pgn) + " -bin " +
                                    shell_quoted(theirs) + " -min-game " + std::to_string(c.minimum) + " -max-ply " +
                                    std::to_string(c.plies ? c.plies : 1024) + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        check_result r = run_check("book-build " + shell_quoted(pgn) + " " + shell_quoted(ours) + " --min-count " +
                                   std::to_string(c.minimum) + " --max-plies " + std::to_string(c.plies) + " 2>&1");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("games 600\n"), std::string::npos) << r.out;
        std::ifstream a(ours, std::ios::binary), b(theirs, std::ios::binary);
        const std::string x((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
        const std::string y((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        EXPECT_GT(x.size(), 0u);
        // The size is compared first for a readable message, then every byte.
        EXPECT_EQ(x.size(), y.size()) << "min " << c.minimum << " plies " << c.plies;
        EXPECT_TRUE(x == y) << "min " << c.minimum << " plies " << c.plies;
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    fs::remove_all(dir, ec);
}

}  // namespace
