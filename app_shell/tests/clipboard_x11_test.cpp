// The clipboard commands against other X11 programs, on a private Xvfb server: a FEN
// and a PGN text of about a megabyte offered by xclip are pasted, and the FEN and PGN
// that cm_copy_fen and cm_copy_pgn put on the CLIPBOARD selection are what xclip reads
// (texts this big travel in INCR pieces both ways). Skipped without Xvfb or xclip.
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

using shell_test::holds;

// Waits until the file exists and holds a line break; its text, or empty in time.
std::string wait_for_text(const shell_test::temp_folder& dir, const std::string& name, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string t = dir.get(name);
        if (t.find('\n') != std::string::npos)
            return t;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

// A long game with a long comment after every move, then many short games.
std::string big_pgn()
{
    const char* const moves[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string text = "[Event \"big\"]\n[White \"Ann\"]\n[Black \"Bob\"]\n[Result \"*\"]\n\n";
    const std::string filler(1000, 'x');
    for (int i = 0; i < 400; ++i) {
        if (i % 2 == 0)
            text += std::to_string(i / 2 + 1) + ". ";
        text += std::string(moves[i % 4]) + " {c" + std::to_string(i) + " " + filler + "} ";
    }
    text += "*\n\n";
    for (int g = 0; g < 2000; ++g)
        text += "[Event \"short " + std::to_string(g) + "\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n";
    return text;
}

}  // namespace

TEST(clipboard_x11, fen_and_pgn_of_any_size_pass_to_and_from_other_programs)
{
    if (!have("Xvfb") || !have("xclip"))
        GTEST_SKIP() << "Xvfb or xclip is missing: no X11 clipboard test";
    shell_test::temp_folder home(false);
    const std::string exe = shell_test::program_path("orvane");
    std::error_code ec;
    for (const char* name : {"orvane", "gui_data.zip", "bundle_config.dat"}) {
        fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    const std::string dir = home.dir();
    // Xvfb writes its display number once it listens.
    std::system(("Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp > '" + dir + "/display' 2>/dev/null & echo $! > '" +
                 dir + "/xvfb.pid'")
                    .c_str());
    const std::string number = wait_for_text(home, "display", 60000);
    const pid_t server = pid_t(std::atoi(home.get("xvfb.pid").c_str()));
    ASSERT_FALSE(number.empty());
    const std::string display = "DISPLAY=:" + number.substr(0, number.find('\n')) + " ";

    const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    home.put("fen.txt", fen);
    home.put("big.pgn", big_pgn());
    // xclip keeps serving its text in the background until another program takes the
    // selection. It goes into the background before it owns the selection, so the offer
    // waits until the clipboard reads back as the file: orvane may own the selection
    // from an earlier copy and would otherwise paste its own text.
    auto offer = [&](const std::string& file) {
        const std::string path = "'" + dir + "/" + file + "'";
        const int status = std::system((display + "xclip -i -selection clipboard " + path + " >/dev/null 2>&1").c_str());
        if (status != 0)
            return status;
        for (int i = 0; i < 600; ++i) {
            if (std::system((display + "timeout 20 xclip -o -selection clipboard 2>/dev/null | cmp -s - " + path).c_str()) == 0)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    };
    auto read_clipboard = [&](const std::string& file) {
        return std::system((display + "timeout 20 xclip -o -selection clipboard > '" + dir + "/" + file + "' 2>/dev/null").c_str());
    };
    ASSERT_EQ(offer("fen.txt"), 0);
    home.put("script.txt", "wait_frames 5\n"
                           "cmd cm_paste\n"
                           "cmd cm_new_tab\n"
                           "cmd cm_paste\n"  // the scratchpad again
                           "cmd cm_copy_fen\n"
                           "wait_file step1 60\n"
                           "cmd cm_paste_new\n"
                           // The megabyte loads in the background: wait until the
                           // list holds all of it and its first game is open.
                           "wait_label 100% 120\n"
                           "wait_label Ann 120\n"
                           "dump window main\n"
                           "cmd cm_copy_pgn\n"
                           "wait_file step2 60\n"
                           "quit\n");
    std::system(("(cd '" + dir + "' && " + display + "ORVANE_SCRIPT='" + dir +
                 "/script.txt' ./orvane > out.txt 2>&1; echo $? > '" + dir + "/exit') &")
                    .c_str());
    // orvane owns the selection once the action after the copy has started (a
    // command's "ok" is logged before it runs).
    auto wait_log = [&](const std::string& line) {
        for (int i = 0; i < 6000; ++i) {
            if (holds(home.get("log/app.log"), line))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    EXPECT_TRUE(wait_log("script: 6: wait_file")) << home.get("log/app.log");
    EXPECT_EQ(read_clipboard("copied_fen.txt"), 0) << home.get("xclip_error.txt");
    EXPECT_EQ(home.get("copied_fen.txt"), fen);
    ASSERT_EQ(offer("big.pgn"), 0);
    home.put("step1", "");
    EXPECT_TRUE(wait_log("script: 12: wait_file")) << home.get("log/app.log");
    EXPECT_EQ(read_clipboard("copied_pgn.txt"), 0) << home.get("xclip_error.txt");
    home.put("step2", "");
    EXPECT_FALSE(wait_for_text(home, "exit", 60000).empty());
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    const std::string log = home.get("log/app.log");
    // Every game of the pasted megabyte is listed, and its first game was opened.
    EXPECT_TRUE(holds(log, "state=2001/2001:")) << log;
    const std::string copied = home.get("copied_pgn.txt");
    EXPECT_GT(copied.size(), size_t(400000));
    EXPECT_TRUE(holds(copied, "[White \"Ann\"]")) << copied.substr(0, 200);
    EXPECT_TRUE(holds(copied, "{c399 ")) << copied.substr(copied.size() > 200 ? copied.size() - 200 : 0);
    EXPECT_EQ(home.get("exit"), "0\n") << log;
}
