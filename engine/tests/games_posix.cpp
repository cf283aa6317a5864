// Short games over UCI through the game harness script, every move checked by
// stockfish's move list: Velkor against itself on two threads, and against
// stockfish at its lowest skill.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/tests/run_program.h"

// The harness's exit status; its report goes to *report.
static int play(const std::string& engine1, const std::string& engine2, int games, std::string* report) {
    const std::string script = std::string(ORVANE_TEST_DATA) + "/../../tools/play_games.py";
    const std::string command = "python3 '" + script + "' --engine1 '" + engine1 + "' --engine2 '" + engine2 +
                                "' --games " + std::to_string(games) +
                                " --time 3000 --inc 50 --max-plies 160 --concurrency 2"
                                // CI runs these beside the other test programs: allow for
                                // scheduling delays; the timed matches are run by hand.
                                " --margin 1500";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) report->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(games, against_itself_on_two_threads) {
    const std::string velkor = own_folder() + "velkor-avx2 Threads=2";
    std::string report;
    EXPECT_EQ(play(velkor, velkor, 2, &report), 0) << report;
}

TEST(games, against_stockfish_at_low_skill) {
    std::string report;
    EXPECT_EQ(play(own_folder() + "velkor-sse42", "/usr/games/stockfish Skill Level=0", 2, &report), 0) << report;
}
