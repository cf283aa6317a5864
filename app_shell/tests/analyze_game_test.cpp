// "Analyze game" as a user runs it, in the program started with a script: Velkor
// (and stockfish, when the Linux build finds it) annotates a game from its first
// move (opening positions included), the annotated tab is saved with "Save pgn as"
// and pgn-extract reads the file back; an engine that exits in the middle of the
// run, or answers a position without a score, ends the run with its reason in the
// window, and the program goes on.
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using shell_test::temp_folder;

namespace {

using shell_test::count_of;
using shell_test::holds;

const char* const game_pgn =
    "[Event \"test\"]\n[Site \"?\"]\n[Date \"2026.12.16\"]\n[Round \"1\"]\n[White \"A\"]\n[Black \"B\"]\n"
    "[Result \"*\"]\n\n"
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O\n"
    "9. h3 Nb8 10. d4 Nbd7 11. Nbd2 Bb7 12. Bc2 Re8 13. Nf1 Bf8 14. Ng3 g6 15. a4 c5\n"
    "16. d5 c4 17. Bg5 h6 18. Be3 Nc5 19. Qd2 h5 20. Bg5 Qc7 *\n";

// A fresh program folder with the program, Velkor, the archives and the game; the
// first start unpacks the configuration.
struct program_folder {
    temp_folder home{false};
    std::string exe = fs::path(shell_test::program_path("orvane")).filename().string();

    bool windows() const { return fs::path(exe).extension() == ".exe"; }

    void prepare()
    {
        const std::string velkor = fs::path(shell_test::program_path("velkor-sse42")).filename().string();
        std::error_code ec;
        for (const std::string& name : {exe, velkor, std::string("gui_data.zip"), std::string("bundle_config.dat")}) {
            fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
            ASSERT_FALSE(ec) << name << ": " << ec.message();
        }
        ASSERT_EQ(run("wait_frames 2\nquit\n"), 0) << home.get("log/app.log");
        home.put("game.pgn", game_pgn);
    }
    int run(const std::string& script)
    {
        home.put("script.txt", script);
        shell_test::set_environment("ORVANE_SCRIPT", (home.dir() + "/script.txt").c_str());
        const int code = shell_test::run_program(home.dir() + "/" + exe, home.dir(), "", 180000);
        shell_test::set_environment("ORVANE_SCRIPT", nullptr);
        return code;
    }
    void analysis_engine(const std::string& name)
    {
        home.put("config/analysis.json", "{\"active_set\":0,\"engines\":[[\"" + name +
                                             "\"]],\"game_analysis_time_per_move\":0.1}");
    }
};

// Opens the game and starts "Analyze game" with seconds per move: enough for a
// first score on a loaded machine.
std::string analyze_script(const char* seconds)
{
    return std::string("open game.pgn\n"
                       "pgn 0 30\n"
                       "cmd cm_analyze_game\n"
                       "window \"Analyze game\"\n"
                       "set \"Time per move:\" ") +
           seconds + "\npress Run\n";
}

}  // namespace

TEST(analyze_game, velkor_and_stockfish_annotate_the_game_saved_and_read_back)
{
    const char* const stockfish = "/usr/games/stockfish";
    for (const char* engine : {"Velkor", "stockfish"}) {
        program_folder p;
        p.prepare();
        if (std::string(engine) == "stockfish") {
            if (p.windows() || !fs::exists(stockfish))
                continue;  // a Linux program, which a Windows build cannot start
            p.home.put("engine.json", std::string("{\"name\":\"stockfish\",\"command\":\"") + stockfish +
                                          "\",\"protocol\":\"uci\"}");
            ASSERT_EQ(shell_test::run_program(shell_test::program_path("orvane-check"), p.home.dir(),
                                              "engines --file config/engines.json.gz add @engine.json", 30000),
                      0);
        }
        p.analysis_engine(engine);
        const std::string script = analyze_script("0.3") +
                                   "wait_closed \"Analyze game\" 120\n"
                                   "dump tabs\n"
                                   "cmd cm_save_game\n"
                                   "window \"Save pgn as\"\n"
                                   "file \"annotated\"\n"
                                   "wait_file \"annotated.pgn\"\n"
                                   "quit\n";
        ASSERT_EQ(p.run(script), 0) << engine << "\n" << p.home.get("log/app.log");
        EXPECT_TRUE(holds(p.home.get("log/app.log"), "current=1 shown=1 title=analysis0\n"))
            << p.home.get("log/app.log");
        const std::string game = p.home.get("annotated.pgn");
        EXPECT_TRUE(holds(game, "[orvane_internal_analysis \"1\"]")) << game;
        // Every move is judged, the first ones (Velkor's book positions) as well: each
        // comment holds a score and its depth.
        EXPECT_TRUE(holds(game, "1. e4 {")) << game;
        EXPECT_TRUE(holds(game, "e5 {")) << game;
        EXPECT_EQ(count_of(game, "{"), 40u) << game;
        // A marked move's comment ends with its loss (the writer may break the line there).
        std::string flat = game;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        EXPECT_EQ(count_of(flat, " cp loss)}"), count_of(game, "$")) << game;

        const char* const pgn_extract = "/usr/games/pgn-extract";
        if (p.windows() || !fs::exists(pgn_extract))
            continue;
        // pgn-extract reads the game with every move legal and writes it again with its
        // comments, NAGs and variations.
        const std::string command = std::string(pgn_extract) + " -s -o '" + p.home.dir() + "/checked.pgn' '" +
                                    p.home.dir() + "/annotated.pgn' 2> '" + p.home.dir() + "/checked.log'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string checked = p.home.get("checked.pgn");
        EXPECT_EQ(p.home.get("checked.log"), "") << checked;
        EXPECT_EQ(count_of(checked, "{"), 40u) << checked;
        EXPECT_EQ(count_of(checked, "$"), count_of(game, "$")) << checked;
        EXPECT_EQ(count_of(checked, "("), count_of(game, "(")) << checked;
        // pgn-extract breaks its lines where the comments' lengths put them.
        std::string checked_flat = checked;
        std::replace(checked_flat.begin(), checked_flat.end(), '\n', ' ');
        EXPECT_TRUE(holds(checked_flat, "20. Bg5")) << checked;
    }
}

TEST(analyze_game, an_engine_that_exits_or_gives_no_score_ends_the_run_with_its_reason)
{
    program_folder p;
    p.prepare();
    const std::string fake = fs::path(shell_test::program_path("fake-engine")).filename().string();
    std::error_code ec;
    fs::copy_file(fs::path(ORVANE_BIN_DIR) / fake, fs::path(p.home.dir()) / fake, ec);
    ASSERT_FALSE(ec) << ec.message();
    struct form {
        const char* name;
        const char* arguments;
        const char* shown;  // in the window's progress line
    };
    const form forms[] = {
        {"quitter", "[\"--crash-at\",\"3\"]",
         "ply 38 (7.3%) (0x inaccuracy 0x mistake 0x blunder): engine quitter exited; analysis stopped"},
        {"mute", "[\"--silent-at\",\"2\"]",
         "ply 39 (4.9%) (0x inaccuracy 0x mistake 0x blunder): no score from engine; you may want to increase max time "
         "per move"},
    };
    for (const form& f : forms) {
        p.home.put("engine.json", std::string("{\"name\":\"") + f.name + "\",\"command\":\"" + fake +
                                      "\",\"protocol\":\"uci\",\"arguments\":" + f.arguments + "}");
        ASSERT_EQ(shell_test::run_program(shell_test::program_path("orvane-check"), p.home.dir(),
                                          "engines --file config/engines.json.gz add @engine.json", 30000),
                  0);
        p.analysis_engine(f.name);
        // The window stays with the reason; Cancel closes it and the program goes on.
        const std::string script = analyze_script("0.5") + "wait_label \"" + f.shown +
                                   "\" 60\n"
                                   "press Cancel\n"
                                   "wait_closed \"Analyze game\" 20\n"
                                   "dump tabs\n"
                                   "quit\n";
        ASSERT_EQ(p.run(script), 0) << f.name << "\n" << p.home.get("log/app.log");
        EXPECT_FALSE(holds(p.home.get("log/app.log"), "title=analysis0")) << f.name;
    }
}
