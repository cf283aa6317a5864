// orvane-check comment-points, and the ui-snapshot scenes game_tab (a loaded game's
// graphs, a game between humans ended by the user) and ui_game_overview.
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/scene_dir.h"
#include "tests/check/tests/tournament_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// holds returns true when part occurs anywhere in text, so the order of checked parts does not
// matter.
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The moves and the result of a PGN text: comments dropped, blanks and line breaks
// made single spaces.
std::string movetext(const std::string& pgn)
{
    // The search finds the first move line after the tags. With no "\n1. " the loop starts at the
    // end and the result is empty.
    size_t start = pgn.find("\n1. ");
    std::string out;
    int depth = 0;
    // The scan starts on that newline itself, which is a blank, so it adds nothing while out is
    // still empty.
    for (size_t i = start == std::string::npos ? pgn.size() : start; i < pgn.size(); ++i) {
        const char c = pgn[i];
        // Braces change depth and are never copied, so nested comments are dropped too. Example:
        // "1. e4 {0.35/18 1.52s} e5" becomes "1. e4 e5".
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (depth == 0 && (c == ' ' || c == '\n' || c == '\r')) {
            // A run of blanks becomes one space, and no space is added at the start.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else if (depth == 0) {
            out += c;
        }
    }
    // A trailing blank before the end of the text would leave a space, so it is trimmed here.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

using game_tab_folder = check_fixture::tournament_folder;

}  // namespace

TEST(check_game_tab, comment_points_read_each_number_with_its_own_sign)
{
    // The expected output shows side 1 flipping the sign of the evaluation (-1.20 becomes 1.2),
    // depth 17 after the slash, and the two times as time and decision.
    check_result r = run_check("comment-points \"-1.20/17 0.50s 0.03s\" --side 1");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "eval 1.2\ndepth 17\ntime 0.5\ndecision 0.03\n");
    // Without --side the sign is kept, and mate in 5 is printed as eval 5005.
    r = run_check("comment-points \"+M5/30 0.20s\"");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "eval 5005\ndepth 30\ntime 0.2\n");
    // A comment with no number together with side 2 exits with code 1.
    EXPECT_EQ(run_check("comment-points x --side 2 2>&1").exit_code, 1);
}

TEST(check_game_tab, a_loaded_game_fills_the_graphs_and_labels)
{
    scene_dir dir("orvane-check-game-tab-");
    // Three commented moves: two by White and one by Black, the last being a mate score.
    dir.put("g.pgn", "[White \"A\"]\n[Black \"B\"]\n\n1. e4 {0.35/18 1.52s} e5 {-0.20/17 0.50s} 2. Nf3 {+M5/30 0.20s} "
                     "1-0\n");
    dir.put("scene.json", R"({"size": [1000, 600], "root": {"type": "game_tab", "name": "t", "pgn": "g.pgn"}})");
    check_result r = run_check("ui-snapshot scene.json out.pam --dump dump.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string dump = dir.read("dump.txt");
    // Evaluations by side (Black's negated), depths and times; no nodes in comments.
    for (const char* part : {"t.graph0 ui_graph ", "points0=2 points1=1 top=\"20.0\" bottom=\"0.2\"",
                             "t.graph1 ui_graph ", "t.graph2 ui_graph ", "top=\"1.5s\" bottom=\"0.2s\"",
                             "t.graph3 ui_graph ", "t.board ui_board", "t.moves ", "t.tags ", "t.panel0 ", "t.panel1 ",
                             "t.material widget", "text=\"material +0\"", "text=\"fifty 0\"", "text=\"32 men\""})
        EXPECT_TRUE(holds(dump, part)) << part << "\n" << dump;
}

TEST(check_game_tab, a_game_between_humans_ends_by_the_users_result)
{
    scene_dir dir("orvane-check-game-tab-");
    dir.put("scene.json",
            R"({"size": [1000, 600], "root": {"type": "game_tab", "name": "t", "white": "human", "black": "human"}})");
    // Two moves by clicks on the board, then a draw by the user; the game as PGN.
    dir.put("events.txt", "click @t.board/e2\nclick @t.board/e4\nclick @t.board/e7\nclick @t.board/e5\n"
                          "result t draw\nsave t game.pgn\n");
    // --log writes the scene's event lines to log.txt, which the checks below search.
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --log log.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string log = dir.read("log.txt");
    EXPECT_TRUE(holds(log, "t game_started")) << log;
    EXPECT_TRUE(holds(log, "t move 0 e2e4 0")) << log;
    EXPECT_TRUE(holds(log, "t move 1 e7e5 0")) << log;
    EXPECT_TRUE(holds(log, "t game_over 3 25")) << log;
    const std::string pgn = dir.read("game.pgn");
    EXPECT_TRUE(holds(pgn, "1. e4 e5")) << pgn;
    EXPECT_TRUE(holds(pgn, "[Result \"1/2-1/2\"]")) << pgn;
}

TEST(check_game_tab, a_tab_with_sound_plays_each_move_sound_and_one_without_none)
{
    struct scene_case {
        const char* sound;  // the scene's field, or empty
        size_t moves, captures;
    };
    // With sound, 1. e4 d5 2. exd5 gives two move sounds and one capture sound, so the capture
    // plays only the capture sound. Without the field no sound is logged.
    for (const scene_case& c : {scene_case{R"(, "sound": true)", 2, 1}, scene_case{"", 0, 0}}) {
        SCOPED_TRACE(c.sound);
        scene_dir dir("orvane-check-game-tab-");
        dir.put("scene.json", std::string(R"({"size": [1000, 600], "root": {"type": "game_tab", "name": "t",)") +
                                  R"( "white": "human", "black": "human")" + c.sound + "}}");
        // 1. e4 d5 2. exd5: two moves and a capture.
        dir.put("events.txt", "click @t.board/e2\nclick @t.board/e4\nclick @t.board/d7\nclick @t.board/d5\n"
                              "click @t.board/e4\nclick @t.board/d5\nframe 2\n");
        check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --log log.txt");
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string log = dir.read("log.txt");
        // ASSERT stops the case if the capture move was not logged, since the sound counts would
        // mean nothing then.
        ASSERT_TRUE(holds(log, "t move 0 e4d5 0")) << log;
        EXPECT_EQ(check_fixture::count_of(log, "t sound sounds/move.wav 100\n"), c.moves) << log;
        EXPECT_EQ(check_fixture::count_of(log, "t sound sounds/capture.wav 100\n"), c.captures) << log;
    }
    scene_dir dir("orvane-check-game-tab-");
    // A sound field given as the number 1 makes the scene fail with exit code 1.
    dir.put("scene.json", R"({"root": {"type": "game_tab", "name": "t", "white": "human", "sound": 1}})");
    EXPECT_EQ(run_check("ui-snapshot scene.json out.pam 2>&1").exit_code, 1);
}

TEST(check_game_tab, the_overview_leaves_out_games_between_humans)
{
    scene_dir dir("orvane-check-game-tab-");
    dir.put("scene.json", R"({"size": [900, 700], "root": {"type": "ui_game_overview", "name": "o",
 "boards_per_row": 3, "games": [{"white": "human", "black": "human"}]}})");
    check_result r = run_check("ui-snapshot scene.json out.pam --dump dump.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string dump = dir.read("dump.txt");
    EXPECT_TRUE(holds(dump, "tiles=48")) << dump;
    // Tile 0 shows no game, so the game between two humans is left out of the overview.
    EXPECT_TRUE(holds(dump, "\ntile 0 game -1 shown=0")) << dump;
}

// The tournament_folder fixture supplies dir, config(), write() and in_quotes(). The same two
// engines play once headless and once in a tab, and the two PGN files are compared only by
// movetext, so tags and comments may differ.
TEST_F(game_tab_folder, the_same_engine_game_gives_the_same_pgn_in_a_tab_and_headless)
{
    const std::string headless = dir + "/h.pgn";
    check_result r = run_check("game " + config() + "--white A --black B --tc 0 --pgn " + in_quotes(headless));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    write(dir + "/scene.json", R"({"size": [900, 600], "root": {"type": "game_tab", "name": "t", "white": "A",
 "black": "B", "tc": 0}})");
    // The events wait for the game_over log line, with 60000 as the wait limit, and then save the
    // tab's game.
    write(dir + "/events.txt", "wait-log \"t game_over\" 60000\nsave t " + in_quotes(dir + "/t.pgn") + "\n");
    r = run_check("ui-snapshot " + in_quotes(dir + "/scene.json") + " " +
                  in_quotes(dir + "/out.pam") + " " + config() + "--events " +
                  in_quotes(dir + "/events.txt") + " --log " + in_quotes(dir + "/log.txt"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string log = read_file_bytes(dir + "/log.txt");
    ASSERT_TRUE(holds(log, "t game_over 3 21")) << log;  // the move-count rule
    const std::string in_tab = movetext(read_file_bytes(dir + "/t.pgn"));
    // More than 100 characters shows that a real game was played, so matching two empty or very
    // short texts cannot pass.
    EXPECT_GT(in_tab.size(), 100u) << in_tab;
    EXPECT_EQ(in_tab, movetext(read_file_bytes(headless)));
}

// The overview's games share one scheduler: under a budget of one core the second
// engine game cannot start and no tile shows it; by default both run.
TEST_F(game_tab_folder, the_overview_starts_only_the_games_its_budget_admits)
{
    struct budget_case {
        const char* budget;  // the scene's field, or empty
        const char* second_tile;
        bool refused;
    };
    // With the budget field, the second game is refused: tile 1 shows game -1 and the log has "o
    // not_started 1". Without it, both games run and tile 1 shows game 1.
    for (const budget_case& c : {budget_case{R"("budget": [100000, 1, 1], )", "\ntile 1 game -1 shown=0", true},
                                 budget_case{"", "\ntile 1 game 1 shown=1", false}}) {
        SCOPED_TRACE(c.budget);
        write(dir + "/scene.json", std::string(R"({"size": [900, 700], "root": {"type": "ui_game_overview", "name": "o", )") +
                                       c.budget + R"("boards_per_row": 2, "games": [{"white": "A", "black": "B"},
 {"white": "B", "black": "A"}]}})");
        check_result r = run_check("ui-snapshot " + in_quotes(dir + "/scene.json") + " " +
                                   in_quotes(dir + "/out.pam") + " " + config() + "--dump " +
                                   in_quotes(dir + "/dump.txt") + " --log " +
                                   in_quotes(dir + "/log.txt"));
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string dump = read_file_bytes(dir + "/dump.txt");
        EXPECT_TRUE(holds(dump, "\ntile 0 game 0 shown=1")) << dump;
        EXPECT_TRUE(holds(dump, c.second_tile)) << dump;
        // Comparing against c.refused checks both ways: the refusal line must appear under the
        // budget and must not appear without it.
        EXPECT_EQ(holds(read_file_bytes(dir + "/log.txt"), "o not_started 1"), c.refused);
    }
    // A two-element budget makes the scene fail with exit code 1.
    write(dir + "/bad.json", R"({"root": {"type": "ui_game_overview", "name": "o", "budget": [1, 2]}})");
    EXPECT_EQ(run_check("ui-snapshot " + in_quotes(dir + "/bad.json") + " " +
                        in_quotes(dir + "/out.pam") + " 2>&1")
                  .exit_code,
              1);
}
