// orvane-check match and analyse with Debian's engines (Linux only): Velkor against
// stockfish, every packaged engine against stockfish with PGN checked by
// pgn-extract, and a thousand analysis stops with stockfish. A missing engine skips
// its part with a message.
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool present(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// TEXT between single quotes, one word for the POSIX shell.
std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

// True when pgn-extract reads every game of the file without a complaint.
bool pgn_extract_accepts(const std::string& pgn, int games, std::string& why)
{
    if (!present("/usr/games/pgn-extract")) {
        why = "pgn-extract is missing";
        return true;
    }
    const std::string out = pgn + ".out";
    const std::string command = "/usr/games/pgn-extract -r " + shell_quoted(pgn) + " >" + shell_quoted(out) + " 2>&1";
    const int status = std::system(command.c_str());
    why = read_file_bytes(out);
    const std::string expected = std::to_string(games) + " games matched out of " + std::to_string(games) + ".";
    return status == 0 && why.find(expected) != std::string::npos && why.find("rror") == std::string::npos;
}

// Processes whose command line holds the text.
int processes_with(const std::string& text)
{
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string cmdline = read_file_bytes(std::string("/proc/") + e->d_name + "/cmdline");
        for (char& c : cmdline)
            if (c == '\0')
                c = ' ';
        count += cmdline.find(text) != std::string::npos && cmdline.find("orvane-check") == std::string::npos;
    }
    closedir(proc);
    return count;
}

class match_engines : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_engines_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

const char* const stockfish = "/usr/games/stockfish";

}  // namespace

TEST_F(match_engines, velkor_against_stockfish_with_pondering)
{
    const std::string velkor = std::string(ORVANE_BIN_DIR) + "/velkor-sse42";
    if (!present(stockfish) || !present(velkor))
        GTEST_SKIP() << "stockfish or velkor-sse42 is missing";
    const std::string pgn = dir + "/velkor.pgn";
    // Clocks generous enough that a loaded machine running the sanitizer build loses
    // no game on time (at 40/2 stockfish forfeited there). An engine short of time
    // near the period's end still overran by a few hundred milliseconds when its
    // process waited for a core (one run in ten on two busy cores, either engine),
    // and once by 2.5 s when every core was busy: three seconds of margin let a late
    // move stand, so only a game that breaks the protocol or the rules is an anomaly.
    check_result r = run_check("match --white " + shell_quoted(velkor) + " --black " + stockfish +
                               " --black-option Threads=1 --black-option Hash=16 --tc 40/6+0.1 --margin 3000"
                               " --games 2 --swap --ponder --concurrency 2 --pgn " + shell_quoted(pgn));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("total games=2 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" anomalies=0"), std::string::npos) << r.out;
    std::string why;
    EXPECT_TRUE(pgn_extract_accepts(pgn, 2, why)) << why;
}

TEST_F(match_engines, debian_engines_play_whole_games)
{
    if (!present(stockfish))
        GTEST_SKIP() << "stockfish is missing";
    const std::string ini = dir + "/polyglot.ini";
    FILE* f = std::fopen(ini.c_str(), "w");
    ASSERT_TRUE(f);
    std::fprintf(f, "[PolyGlot]\nEngineCommand = %s\nEngineDir = .\nBook = false\n[Engine]\nThreads = 1\n", stockfish);
    std::fclose(f);
    // Pondering for some: glaurung answers "stop" during a ponder search only after
    // seconds, which at these clocks ends its games by the five-second stop limit.
    struct engine {
        const char* program;
        const char* proto;
        std::string args;
        bool ponder;
    };
    const engine engines[] = {
        {"toga2", "uci", "", true},           {"glaurung", "uci", "", false},    {"ethereal-chess", "uci", "", false},
        {"fairy-stockfish", "uci", "", true}, {"fairymax", "xboard", "", false}, {"phalanx", "xboard", "", true},
        {"sjeng", "xboard", "", false},       {"hoichess", "xboard", "", true},  {"gnuchess", "xboard", "", false},
        {"polyglot", "xboard", " " + ini, true},
    };
    int played = 0;
    const std::string pgn = dir + "/all.pgn";
    for (size_t i = 0; i < sizeof engines / sizeof engines[0]; ++i) {
        const engine& e = engines[i];
        const std::string program = std::string("/usr/games/") + e.program;
        if (!present(program)) {
            std::printf("skipped %s: not installed\n", e.program);
            continue;
        }
        const bool ponder = e.ponder;
        // glaurung searches with one thread fewer than the machine has cores unless told.
        const std::string threads = std::string(e.program) == "glaurung" ? " --white-option Threads=1" : "";
        const std::string command = "match --white " + shell_quoted(program + e.args) + " --white-proto " + e.proto +
                                    threads +
                                    " --black " + stockfish + " --black-option Threads=1 --black-option Hash=16"
                                    " --tc 40/1.5+0.03 --games 1 --openings data/match_openings.pgn --plies 4"
                                    " --adjudicate resign_enabled=true,resign_threshold_cp=700,draw_enabled=true,"
                                    "draw_move_number=20,draw_move_count=6,draw_threshold_cp=15,"
                                    "movecount_enabled=true,movecount=60" +
                                    (ponder ? " --ponder" : "") + " --pgn " + shell_quoted(pgn);
        // gnuchess now and then never answers its handshake when it starts on a busy
        // machine: a game that did not start is tried again, twice at most.
        check_result r = run_check(command);
        for (int retry = 0; retry < 2 && r.exit_code == 1 && r.out.rfind("total games=0 ", 0) == 0; ++retry) {
            std::printf("%s did not start; trying again\n", e.program);
            r = run_check(command);
        }
        EXPECT_EQ(r.exit_code, 0) << e.program << "\n" << r.out;
        // A game ends by a rule, an adjudication or the engine's own doing (old
        // engines lose on time at these clocks); never by a host fault.
        int reason = 0;
        const size_t at = r.out.find(" reason=");
        ASSERT_NE(at, std::string::npos) << e.program << "\n" << r.out;
        reason = std::atoi(r.out.c_str() + at + 8);
        EXPECT_TRUE(reason != 3 && reason != 4 && reason != 7 && reason != 8) << e.program << "\n" << r.out;
        played += r.out.find("total games=1 ") != std::string::npos;
        std::printf("%s%s: %s", e.program, ponder ? " (ponder)" : "", r.out.c_str());
    }
    if (played == 0)
        GTEST_SKIP() << "no engine besides stockfish is installed";
    std::string why;
    EXPECT_TRUE(pgn_extract_accepts(pgn, played, why)) << why;
}

TEST_F(match_engines, a_thousand_analysis_stops_each_answered_by_its_own_bestmove)
{
    if (!present(stockfish))
        GTEST_SKIP() << "stockfish is missing";
    const std::string log = dir + "/analyse.log";
    std::string steps;
    for (int i = 0; i < 1000; ++i)
        steps += i % 2 ? " analyse option:Hash=16 stop" : " analyse stop";
    check_result r = run_check(std::string("analyse --engine ") + stockfish + " --option Threads=1 --log " +
                               shell_quoted(log) + steps);
    EXPECT_EQ(r.exit_code, 0);
    int states = 0;
    for (const std::string& line : lines_of(r.out))
        if (line.rfind("state ", 0) == 0) {
            ++states;
            EXPECT_TRUE(line == "state ready" || line == "state analysing") << line;
        }
    EXPECT_EQ(states, 1 + 1000 + 500 + 1000);
    int stops = 0, bestmoves = 0;
    bool ready = true;
    for (const std::string& line : lines_of(read_file_bytes(log))) {
        if (line.find(" > stop") != std::string::npos)
            ++stops;
        if (line.find(" < bestmove ") != std::string::npos) {
            ++bestmoves;
            EXPECT_EQ(bestmoves, stops) << line;
            ready = true;
        }
        if (line.find(" > go ") != std::string::npos)
            ready = false;
        if (ready && line.find(" < info ") != std::string::npos)
            ADD_FAILURE() << "info after ready: " << line;
    }
    // The last stop comes with "quit" at the end.
    EXPECT_EQ(stops, 1501);
    EXPECT_EQ(bestmoves, 1500);
}

TEST_F(match_engines, no_engine_is_left_running)
{
    const std::string fake = FAKE_ENGINE_PATH;
    const std::string token = "left-running-" + std::to_string(getpid());
    const char* const faults[] = {"--crash-at 2", "--hang-at 2", "--ignore-quit", "--illegal-at 2"};
    for (const char* fault : faults) {
        check_result r = run_check("match --white " + shell_quoted(fake + " --name " + token) + " --black " +
                                   shell_quoted(fake + " --name " + token + " " + fault) + " --tc 1+0");
        EXPECT_EQ(r.exit_code, 0) << fault;
        EXPECT_EQ(processes_with(token), 0) << fault;
    }
}
