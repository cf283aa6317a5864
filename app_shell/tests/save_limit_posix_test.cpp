// "Save pgn as" under a file-size limit (RLIMIT_FSIZE, as `prlimit --fsize` sets it):
// the write stops part way, and the file that was there keeps every byte, whether it
// was to be overwritten or appended to; the user reads "failed to write" in red. Skipped
// without prlimit.
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using shell_test::holds;

}  // namespace

TEST(save_limit, a_write_cut_by_the_file_size_limit_leaves_the_file_as_it_was)
{
    const char* const prlimit = "/usr/bin/prlimit";
    if (!fs::exists(prlimit))
        GTEST_SKIP() << "prlimit is not installed";
    shell_test::temp_folder home(false);
    std::error_code ec;
    for (const char* name : {"orvane", "gui_data.zip", "bundle_config.dat"}) {
        fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    auto run = [&](const std::string& script, const std::string& limit) {
        home.put("script.txt", script);
        shell_test::set_environment("ORVANE_SCRIPT", (home.dir() + "/script.txt").c_str());
        const std::string program = home.dir() + "/orvane";
        const int code = limit.empty() ? shell_test::run_program(program, home.dir(), "", 120000)
                                       : shell_test::run_program(prlimit, home.dir(), limit + " " + program, 120000);
        shell_test::set_environment("ORVANE_SCRIPT", nullptr);
        return code;
    };
    // The configuration is made without a limit.
    ASSERT_EQ(run("quit\n", ""), 0) << home.get("log/app.log");
    // A game of about 200 KB (a long comment after every move) in its own file.
    std::string game = "[Event \"long\"]\n[White \"Ann\"]\n[Black \"Bob\"]\n[Result \"*\"]\n\n";
    const char* const moves[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < 200; ++i)
        game += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : std::string()) + moves[i % 4] + " {" +
                std::string(1000, 'a' + i % 26) + "} ";
    game += "*\n";
    home.put("long.pgn", game);
    std::string old_text;
    for (int i = 0; i < 100; ++i)
        old_text += "[Event \"old " + std::to_string(i) + "\"]\n\n1. e4 e5 *\n\n";
    home.put("kept.pgn", old_text);

    const std::string script = "open long.pgn\n"
                               "wait_frames 10\n"
                               "cmd cm_save_game\n"
                               "window \"Save pgn as\"\n"
                               "file kept.pgn\n"
                               "window \"Overwrite existing pgn?\"\n"
                               "press Yes\n"
                               "wait_closed \"Save pgn as\"\n"
                               "cmd cm_save_game\n"
                               "window \"Save pgn as\"\n"
                               "file kept.pgn\n"
                               "window \"Overwrite existing pgn?\"\n"
                               "press No\n"
                               "wait_closed \"Save pgn as\"\n"
                               "dump messages\n"
                               "quit\n";
    // 64 KB: more than the log and the configuration need, less than the game.
    ASSERT_EQ(run(script, "--fsize=65536"), 0) << home.get("log/app.log");
    EXPECT_EQ(home.get("kept.pgn"), old_text);
    const std::string log = home.get("log/app.log");
    EXPECT_TRUE(holds(log, "script: message level=5 failed to write ")) << log;
    for (const auto& e : fs::directory_iterator(home.dir()))
        EXPECT_FALSE(holds(e.path().filename().string(), "_#temp_")) << e.path();
}
