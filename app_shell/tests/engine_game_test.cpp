// A single engine game started in the main window as the new-game dialog starts one:
// the bundle's Velkor against Debian's stockfish at a fast clock, played to its end in
// a game tab (headless: the null window backend without a display).
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using shell_test::temp_folder;

namespace {

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const stockfish = "/usr/games/stockfish";

}  // namespace

TEST(engine_game, velkor_against_stockfish_plays_to_its_end_in_a_tab)
{
    if (!fs::exists(stockfish))
        GTEST_SKIP() << stockfish << " is not installed";
    const std::string exe = fs::path(shell_test::program_path("orvane")).filename().string();
    if (fs::path(exe).extension() == ".exe")
        GTEST_SKIP() << stockfish << " is a Linux program, which a Windows build cannot start";
    temp_folder home(false);
    const std::string engine = fs::path(shell_test::program_path("velkor-sse42")).filename().string();
    const std::string check = shell_test::program_path("orvane-check");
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

    // The first start unpacks the configuration; stockfish joins the bundle's engines,
    // and time control 0 becomes 2 s + 0.05 s.
    ASSERT_EQ(run("wait_frames 2\nquit\n"), 0) << home.get("log/app.log");
    home.put("stockfish.json", std::string("{\"name\":\"stockfish\",\"command\":\"") + stockfish +
                                   "\",\"protocol\":\"uci\"}");
    ASSERT_EQ(shell_test::run_program(check, home.dir(), "engines --file config/engines.json.gz add @stockfish.json",
                                      30000),
              0);
    home.put("config/time_control.json",
             "{\"active_set\":0,\"time_control\":[{\"time_control\":[{\"moves\":0,\"base\":2,\"increment\":0.05}],"
             "\"name\":\"fast\",\"mode\":\"tournament\",\"margin_ms\":200}]}");

    const char* script =
        "start_game Velkor stockfish 0\n"
        "wait 2\n"
        "snapshot mid.pam\n"
        "wait_log \"game finished: Velkor vs stockfish \" 120\n"
        "dump tabs\n"
        "quit\n";
    ASSERT_EQ(run(script), 0) << home.get("log/app.log");
    const std::string text = home.get("log/app.log");
    EXPECT_FALSE(holds(text, "cannot find engine")) << text;
    EXPECT_FALSE(holds(text, "failed to start engine")) << text;
    // The game's tab is open and current, its caption ends with the result.
    const size_t tab = text.find("script: tab id=2 kind=0 current=1 shown=1 title=Velkor vs stockfish ");
    ASSERT_NE(tab, std::string::npos) << text;
    const std::string caption = text.substr(tab, text.find('\n', tab) - tab);
    EXPECT_TRUE(holds(caption, " 1-0") || holds(caption, " 0-1") || holds(caption, " \xC2\xBD-\xC2\xBD")) << caption;
    // The picture of the window mid-game.
    const std::string picture = home.get("mid.pam");
    EXPECT_EQ(picture.compare(0, 3, "P7\n"), 0);
    EXPECT_GT(picture.size(), size_t(100000));
}
