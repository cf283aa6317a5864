// A single engine game started in the main window, by the test driver as the new-game
// dialog's Ok does and through the dialog itself: the bundle's Velkor against Debian's
// stockfish at a fast clock, played to its end in a game tab (headless: the null
// window backend without a display).
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using shell_test::temp_folder;

namespace {

using shell_test::holds;

using shell_test::stockfish;

// A program folder with orvane, Velkor, the data and a configuration where stockfish
// joins the engines and time control 0 is 2 s + 0.05 s.
struct program_home {
    program_home() : home(false)
    {
        exe = fs::path(shell_test::program_path("orvane")).filename().string();
        const std::string engine = fs::path(shell_test::program_path("velkor-sse42")).filename().string();
        std::error_code ec;
        for (const std::string& name : {exe, engine, std::string("gui_data.zip"), std::string("bundle_config.dat")}) {
            fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
            if (ec) {
                error = name + ": " + ec.message();
                return;
            }
        }
        // The first start unpacks the configuration.
        if (run("wait_frames 2\nquit\n") != 0) {
            error = "first start: " + home.get("log/app.log");
            return;
        }
        home.put("stockfish.json", std::string("{\"name\":\"stockfish\",\"command\":\"") + stockfish +
                                       "\",\"protocol\":\"uci\"}");
        if (shell_test::run_program(shell_test::program_path("orvane-check"), home.dir(),
                                    "engines --file config/engines.json.gz add @stockfish.json", 30000) != 0)
            error = "cannot add stockfish";
        shell_test::allow_slow_engine_loads(home);
        home.put("config/time_control.json",
                 "{\"active_set\":0,\"time_control\":[{\"time_control\":[{\"moves\":0,\"base\":2,"
                 "\"increment\":0.05}],\"name\":\"fast\",\"mode\":\"tournament\",\"margin_ms\":200}]}");
    }
    int run(const std::string& script)
    {
        home.put("script.txt", script);
        shell_test::set_environment("ORVANE_SCRIPT", (home.dir() + "/script.txt").c_str());
        const int code = shell_test::run_program(home.dir() + "/" + exe, home.dir(), "", 180000);
        shell_test::set_environment("ORVANE_SCRIPT", nullptr);
        return code;
    }
    std::string log() { return home.get("log/app.log"); }

    temp_folder home;
    std::string exe;
    std::string error;
};

bool is_windows_build()
{
    return fs::path(shell_test::program_path("orvane")).extension() == ".exe";
}

}  // namespace

namespace {

// The game's tab is open and current, its caption ends with the result.
void expect_finished_tab(const std::string& text)
{
    EXPECT_FALSE(holds(text, "cannot find engine")) << text;
    EXPECT_FALSE(holds(text, "failed to start engine")) << text;
    const size_t tab = text.find("script: tab id=2 kind=0 current=1 shown=1 title=Velkor vs stockfish ");
    ASSERT_NE(tab, std::string::npos) << text;
    const std::string caption = text.substr(tab, text.find('\n', tab) - tab);
    EXPECT_TRUE(holds(caption, " 1-0") || holds(caption, " 0-1") || holds(caption, " \xC2\xBD-\xC2\xBD")) << caption;
}

}  // namespace

TEST(engine_game, velkor_against_stockfish_plays_to_its_end_in_a_tab)
{
    if (!fs::exists(stockfish))
        GTEST_SKIP() << stockfish << " is not installed";
    if (is_windows_build())
        GTEST_SKIP() << stockfish << " is a Linux program, which a Windows build cannot start";
    program_home p;
    ASSERT_EQ(p.error, "");

    const char* script =
        "start_game Velkor stockfish 0\n"
        "wait_moves 2 120\n"
        "snapshot mid.pam\n"
        "wait_log \"game finished: Velkor vs stockfish \" 120\n"
        "dump tabs\n"
        "dump game\n"
        "quit\n";
    ASSERT_EQ(p.run(script), 0) << p.log();
    const std::string text = p.log();
    expect_finished_tab(text);
    // The move list's game: both players, the result, and stockfish's moves commented
    // with score, depth and time ("{0.35/18 1.52s}").
    EXPECT_TRUE(holds(text, "script: pgn [White \"Velkor\"]")) << text;
    EXPECT_TRUE(holds(text, "script: pgn [Black \"stockfish\"]")) << text;
    const size_t first_move = text.find("script: pgn 1. ");
    ASSERT_NE(first_move, std::string::npos) << text;
    const std::string moves = text.substr(first_move);
    EXPECT_TRUE(moves.find('/') != std::string::npos && moves.find("s}") != std::string::npos) << moves;
    // The picture of the window mid-game.
    const std::string picture = p.home.get("mid.pam");
    EXPECT_EQ(picture.compare(0, 3, "P7\n"), 0);
    EXPECT_GT(picture.size(), size_t(100000));
}

TEST(engine_game, new_game_from_the_menu_starts_the_stored_game)
{
    if (!fs::exists(stockfish))
        GTEST_SKIP() << stockfish << " is not installed";
    if (is_windows_build())
        GTEST_SKIP() << stockfish << " is a Linux program, which a Windows build cannot start";
    program_home p;
    ASSERT_EQ(p.error, "");
    // The dialog opens as it was left: Velkor against stockfish.
    p.home.put("config/recent.json",
               "{\"new_game\":{\"human_name\":[\"Human\",\"Human\"],\"engine_name\":[\"Velkor\",\"stockfish\"],"
               "\"engine_player\":[true,true],\"engine_ponder\":[false,false],\"tc_set\":[0,0],\"book_set\":-1,"
               "\"adjudication_set\":-1,\"fen\":\"\",\"start_from_actual\":false}}");
    const char* script =
        "cmd cm_new_game\n"
        "wait_window \"New game\" 10\n"
        "window \"New game\"\n"
        "wait_frames 3\n"
        "press Ok\n"
        "window main\n"
        "wait_log \"game finished: Velkor vs stockfish \" 120\n"
        "dump tabs\n"
        "quit\n";
    ASSERT_EQ(p.run(script), 0) << p.log();
    expect_finished_tab(p.log());
}

TEST(engine_game, a_human_moves_on_the_board_and_velkor_answers)
{
    if (!fs::exists(stockfish))
        GTEST_SKIP() << stockfish << " is not installed";  // the shared set-up adds it
    if (is_windows_build())
        GTEST_SKIP() << "the shared set-up adds a Linux engine";
    program_home p;
    ASSERT_EQ(p.error, "");
    // The human plays White by two clicks a move; Velkor answers each time. The board
    // takes no move until Velkor has started and none while Velkor is on the move, which
    // a slow (sanitizer) build or a busy machine stretches far: each move waits for it.
    const char* script =
        "start_game human Velkor 0\n"
        "move e2 e4 120\n"
        "move d2 d4 120\n"
        "wait_moves 4 120\n"
        "dump game\n"
        "dump window\n"
        "quit\n";
    ASSERT_EQ(p.run(script), 0) << p.log();
    const std::string text = p.log();
    const size_t first_move = text.find("script: pgn 1. e4 ");
    ASSERT_NE(first_move, std::string::npos) << text;
    const std::string moves = text.substr(first_move, text.find("script: widget") - first_move);
    // 1. e4, Velkor's answer, 2. d4 and Velkor's second answer.
    EXPECT_TRUE(holds(moves, " 2. d4 ")) << moves;
    EXPECT_TRUE(holds(text, "script: pgn [White \"Human\"]")) << text;
    EXPECT_TRUE(holds(text, "script: widget label enabled=1 state=- fifty ")) << text;
}

TEST(engine_game, the_game_overview_shows_the_running_game_with_its_players)
{
    if (!fs::exists(stockfish))
        GTEST_SKIP() << stockfish << " is not installed";
    if (is_windows_build())
        GTEST_SKIP() << stockfish << " is a Linux program, which a Windows build cannot start";
    program_home p;
    ASSERT_EQ(p.error, "");
    // A game between two humans never shows; the engine game takes the first tile.
    const char* script =
        "start_game human human 0\n"
        "start_game Velkor stockfish 0\n"
        "cmd cm_view_games\n"
        "window \"Active game overview\"\n"
        "wait_label Velkor 60\n"
        "wait_label stockfish 60\n"
        "dump window \"Active game overview\"\n"
        "cmd cm_view_games\n"
        "wait_closed \"Active game overview\"\n"
        "quit\n";
    ASSERT_EQ(p.run(script), 0) << p.log();
    const std::string text = p.log();
    const size_t at = text.find("script: window title=Active game overview");
    ASSERT_NE(at, std::string::npos) << text;
    // The dump's lines, up to the command that closes the window.
    const std::string window = text.substr(at, text.find("cmd cm_view_games", at) - at);
    EXPECT_TRUE(holds(window, "state=- Velkor")) << window;
    EXPECT_TRUE(holds(window, "state=- stockfish")) << window;
    EXPECT_FALSE(holds(window, "state=- Human")) << window;
}

TEST(engine_game, an_engine_that_cannot_start_is_posted_to_the_user_and_shown_in_the_debug_console)
{
    program_home p;
    ASSERT_EQ(p.error, "");
    p.home.put("dead.json", "{\"name\":\"dead\",\"command\":\"no-such-engine-program\",\"protocol\":\"uci\"}");
    ASSERT_EQ(shell_test::run_program(shell_test::program_path("orvane-check"), p.home.dir(),
                                      "engines --file config/engines.json.gz add @dead.json", 30000),
              0);
    const char* script =
        "start_game Velkor dead 0\n"
        "wait_window \"Debug console\" 30\n"
        "dump windows\n"
        "dump messages\n"
        "dump window \"Debug console\"\n"
        "close \"Debug console\"\n"
        "wait_closed \"Debug console\" 10\n"
        "quit\n";
    ASSERT_EQ(p.run(script), 0) << p.log();
    const std::string text = p.log();
    const std::string failure = "failed to start engine dead: cannot find the program ";
    EXPECT_TRUE(holds(text, "script: window modal=1 title=Debug console\n")) << text;
    EXPECT_TRUE(holds(text, "script: message level=5 " + failure)) << text;
    EXPECT_TRUE(holds(text, "script: line " + failure)) << text;
    EXPECT_FALSE(holds(text, "title=Engine failed to start")) << text;
}

TEST(engine_game, the_overwrite_and_quit_questions_show_their_whole_text)
{
    program_home p;
    ASSERT_EQ(p.error, "");
    const std::string engine = fs::path(shell_test::program_path("velkor-sse42")).filename().string();
    p.home.put("second.json", "{\"name\":\"Velkor 2\",\"command\":\"" + engine + "\",\"protocol\":\"uci\"}");
    ASSERT_EQ(shell_test::run_program(shell_test::program_path("orvane-check"), p.home.dir(),
                                      "engines --file config/engines.json.gz add @second.json", 30000),
              0);
    const std::string request = "\",\"settings\":{\"type\":\"round_robin\",\"cycles\":50,\"tc_set\":[0,0],"
                                "\"participants\":[\"Velkor\",\"Velkor 2\"]}}";
    // A tournament whose file is there already, under a name too long for one line of
    // its question, and one that runs while the program is asked to quit.
    const std::string old = "an-older-tournament-whose-file-name-is-long-enough-to-need-a-second-line";
    p.home.put("tournaments/" + old + ".tour", "old");
    p.home.put("old.json", "{\"name\":\"old\",\"file\":\"" + old + request);
    p.home.put("long.json", "{\"name\":\"long\",\"file\":\"long" + request);
    const char* script =
        "start_tournament old.json\n"
        "wait_window \"Overwrite existing tournament?\" 10\n"
        "dump clipped \"Overwrite existing tournament?\"\n"
        "dump window \"Overwrite existing tournament?\"\n"
        "window \"Overwrite existing tournament?\"\n"
        "press Cancel\n"
        "wait_closed \"Overwrite existing tournament?\" 10\n"
        "window main\n"
        "start_tournament long.json\n"
        "cmd cm_quit\n"
        "wait_window \"Really quit?\" 10\n"
        "dump clipped \"Really quit?\"\n"
        "dump window \"Really quit?\"\n"
        "window \"Really quit?\"\n"
        "press Yes\n";
    ASSERT_EQ(p.run(script), 0) << p.log();
    const std::string text = p.log();
    // No label of either question cuts its text.
    for (const char* question : {"Overwrite existing tournament?", "Really quit?"}) {
        SCOPED_TRACE(question);
        const size_t at = text.find(std::string("dump clipped \"") + question);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find("script: clipped", at), text.find("script: clipped count=0\n", at)) << text;
    }
    // The path is wrapped, nothing of it lost; the old file stays as it was.
    const size_t dump = text.find("script: window title=Overwrite existing tournament?");
    ASSERT_NE(dump, std::string::npos) << text;
    std::string shown;
    int lines = 0;
    const std::string label = "script: widget label enabled=1 state=- ";
    const size_t buttons = text.find("script: widget button", dump);
    for (size_t at = text.find(label, dump); at < buttons; at = text.find(label, at + 1), ++lines)
        shown += text.substr(at + label.size(), text.find('\n', at) - at - label.size());
    EXPECT_NE(shown.find(old), std::string::npos) << shown;
    EXPECT_GT(lines, 1) << shown;
    EXPECT_EQ(p.home.get("tournaments/" + old + ".tour"), "old");
    EXPECT_TRUE(holds(text, label + "Some tournaments are still running. Really quit?\n")) << text;
}

// A new game between two engines set up in the tablebases' range, with tablebase
// adjudication on: decided before its first move, it ends at once with the tables'
// result and reason, through the dialog as a user starts it.
TEST(engine_game, a_game_the_tablebases_decide_at_its_start_ends_at_once)
{
    const std::string tables = ORVANE_SYZYGY_TESTDATA;
    if (tables.empty() || !fs::exists(tables + "/KRvK.rtbw"))
        GTEST_SKIP() << "no Syzygy tables at " << ORVANE_SYZYGY_TESTDATA << " (the checkout has no ../shared)";
    program_home p;
    ASSERT_EQ(p.error, "");
    p.home.put("config/adjudication.json",
               "{\"active_set\":0,\"adjudication\":[{\"name\":\"tables\",\"adjudication\":{\"tb_enabled\":true,"
               "\"tb_max_men\":5}}]}");
    p.home.put("config/recent.json",
               "{\"new_game\":{\"human_name\":[\"Human\",\"Human\"],\"engine_name\":[\"Velkor\",\"Velkor\"],"
               "\"engine_player\":[true,true],\"engine_ponder\":[false,false],\"tc_set\":[0,0],\"book_set\":-1,"
               "\"adjudication_set\":0,\"fen\":\"8/8/8/4k3/8/8/8/R3K3 w - - 0 1\",\"start_from_actual\":false}}");
    // The tables' folder is given on the Paths page of Settings, as a user gives it.
    const std::string script =
        "cmd cm_settings\n"
        "wait_window Settings 10\n"
        "window Settings\n"
        "select Paths\n"
        "wait_frames 2\n"
        "set \"Syzygy path:\" \"" + tables + "\"\n"
        "wait_log \"tablebases initialized\" 60\n"
        "close Settings\n"
        "wait_closed Settings 10\n"
        "window main\n"
        "cmd cm_new_game\n"
        "wait_window \"New game\" 10\n"
        "window \"New game\"\n"
        "wait_frames 3\n"
        "press Ok\n"
        "window main\n"
        "wait_log \"game finished: Velkor vs Velkor \" 60\n"
        "dump tabs\n"
        "dump game\n"
        "quit\n";
    ASSERT_EQ(p.run(script), 0) << p.log();
    const std::string text = p.log();
    EXPECT_TRUE(holds(text, "script: tab id=2 kind=0 current=1 shown=1 title=Velkor vs Velkor 1-0")) << text;
    EXPECT_TRUE(holds(text, "script: pgn [Result \"1-0\"]")) << text;
    EXPECT_TRUE(holds(text, "script: pgn [Termination \"white wins by adjudication (tablebase)\"]")) << text;
    EXPECT_TRUE(holds(text, "script: pgn [FEN \"8/8/8/4k3/8/8/8/R3K3 w - - 0 1\"]")) << text;
}
