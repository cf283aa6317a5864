// The main road's end: Velkor plays stockfish in a game tab, and "Save pgn as" writes
// the finished game, which chessops reads back with every move legal and whose tags
// name both players and the result the tab shows. Skipped without stockfish and on a
// Windows build (which cannot start Debian's stockfish).
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using shell_test::temp_folder;

namespace {

using shell_test::holds;

using shell_test::stockfish;

}  // namespace

TEST(save_game, velkor_against_stockfish_saved_and_read_back)
{
    if (!fs::exists(stockfish))
        GTEST_SKIP() << stockfish << " is not installed";
    const std::string exe = fs::path(shell_test::program_path("orvane")).filename().string();
    if (fs::path(exe).extension() == ".exe")
        GTEST_SKIP() << stockfish << " is a Linux program, which a Windows build cannot start";
    temp_folder home(false);
    const std::string engine = fs::path(shell_test::program_path("velkor-sse42")).filename().string();
    std::error_code ec;
    for (const std::string& name : {exe, engine, std::string("gui_data.zip"), std::string("bundle_config.dat")}) {
        fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    auto run = [&](const std::string& script) {
        home.put("script.txt", script);
        shell_test::set_environment("ORVANE_SCRIPT", (home.dir() + "/script.txt").c_str());
        const int code = shell_test::run_program(home.dir() + "/" + exe, home.dir(), "", 180000);
        shell_test::set_environment("ORVANE_SCRIPT", nullptr);
        return code;
    };
    ASSERT_EQ(run("wait_frames 2\nquit\n"), 0) << home.get("log/app.log");
    home.put("stockfish.json", std::string("{\"name\":\"stockfish\",\"command\":\"") + stockfish +
                                   "\",\"protocol\":\"uci\"}");
    ASSERT_EQ(shell_test::run_program(shell_test::program_path("orvane-check"), home.dir(),
                                      "engines --file config/engines.json.gz add @stockfish.json", 30000),
              0);
    home.put("config/time_control.json",
             "{\"active_set\":0,\"time_control\":[{\"time_control\":[{\"moves\":0,\"base\":1,\"increment\":0.02}],"
             "\"name\":\"fast\",\"mode\":\"tournament\",\"margin_ms\":200}]}");

    const char* script = "start_game Velkor stockfish 0\n"
                         "wait_log \"game finished: Velkor vs stockfish \" 120\n"
                         "dump tabs\n"
                         "cmd cm_save_game\n"
                         "window \"Save pgn as\"\n"
                         "file \"velkor vs stockfish\"\n"
                         "wait_file \"velkor vs stockfish.pgn\"\n"
                         "dump tabs\n"
                         "quit\n";
    ASSERT_EQ(run(script), 0) << home.get("log/app.log");
    const std::string log = home.get("log/app.log");
    const std::string game = home.get("velkor vs stockfish.pgn");
    EXPECT_TRUE(holds(game, "[White \"Velkor\"]")) << game;
    EXPECT_TRUE(holds(game, "[Black \"stockfish\"]")) << game;
    // The result the tab's caption showed is the file's.
    const size_t tab = log.find("title=Velkor vs stockfish ");
    ASSERT_NE(tab, std::string::npos) << log;
    const std::string caption = log.substr(tab, log.find('\n', tab) - tab);
    const char* const results[][2] = {{" 1-0", "[Result \"1-0\"]"}, {" 0-1", "[Result \"0-1\"]"},
                                      {" \xC2\xBD-\xC2\xBD", "[Result \"1/2-1/2\"]"}};
    bool matched = false;
    for (const auto& r : results)
        if (holds(caption, r[0])) {
            matched = true;
            EXPECT_TRUE(holds(game, r[1])) << caption << "\n" << game;
        }
    EXPECT_TRUE(matched) << caption;
    // Saved from an ordinary tab: the tab is named after its file.
    EXPECT_TRUE(holds(log, "kind=0 current=1 shown=1 title=velkor vs stockfish.pgn\n")) << log;

    // chessops reads it with every move legal (skipped without node and chessops).
    const char* from_env = std::getenv("NODE_PATH");
    const std::string modules = from_env && *from_env ? from_env : "/opt/orvane-node/node_modules";
    if (fs::exists(modules + "/chessops/package.json") && std::system("node --version > /dev/null 2>&1") == 0) {
        const std::string file = home.dir() + "/velkor vs stockfish.pgn";
        const std::string tool = (fs::path(__FILE__).parent_path() / "tools" / "pgn_same_games.mjs").string();
        const std::string command = "NODE_PATH='" + modules + "' node '" + tool + "' '" + file + "' '" + file + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << game;
    }
}
