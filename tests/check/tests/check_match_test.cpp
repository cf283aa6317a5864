// orvane-check match, analyse, probe and logo with fake-engine (both builds).
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder named with the steady clock's tick count; TearDown removes it
// with an error_code so cleanup never throws.
class match_commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_match_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

}  // namespace

TEST_F(match_commands, games_from_openings_with_swapped_colours)
{
    const std::string pgn = dir + "/games.pgn";
    const std::string log = dir + "/games.log";
    // Two fake engines with different random seeds; black writes "oops" to stderr. Four games with
    // swapped colours, two at a time, from the openings file, with the PGN and log written in the
    // folder.
    check_result r = run_check("match --white " + in_quotes(fake_engine + " --moves random:1") + " --black " +
                               in_quotes(fake_engine + " --moves random:2 --stderr-at 1:oops") +
                               " --tc 10+0.1 --games 4 --swap --concurrency 2 --openings data/match_openings.pgn"
                               " --plies 3 --event Test --pgn " + in_quotes(pgn) + " --log " + in_quotes(log));
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    // Four game lines and one total line.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // Indexed by game number 1 to 4; index 0 is unused.
    int seen[5] = {};
    // With two games at once the finish order varies, so each line is checked by its game number,
    // not by its place.
    for (size_t i = 0; i < 4; ++i) {
        int game = 0, white = 0, black = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "game %d white=%d black=%d", &game, &white, &black), 3) << lines[i];
        ASSERT_TRUE(game >= 1 && game <= 4);
        ++seen[game];
        // With --swap, odd games have engine 1 as white and even games engine 2; black is always
        // the other, 3 minus white.
        EXPECT_EQ(white, game % 2 == 1 ? 1 : 2) << lines[i];
        EXPECT_EQ(black, 3 - white);
    }
    EXPECT_EQ(seen[1] + seen[2] + seen[3] + seen[4], 4);
    // rfind(text, 0) == 0 is a prefix test.
    EXPECT_EQ(lines[4].rfind("total games=4 ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find(" anomalies=0"), std::string::npos);

    const std::string games = read_file_bytes(pgn);
    size_t count = 0;
    // ++at moves past each hit so the same tag is not found twice.
    for (size_t at = 0; (at = games.find("[Event \"Test\"]", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 4u);
    // Both colour assignments appear; two engines with one name are told apart as "fake-engine"
    // and "fake-engine 2".
    EXPECT_NE(games.find("[White \"fake-engine\"]\n[Black \"fake-engine 2\"]"), std::string::npos);
    EXPECT_NE(games.find("[White \"fake-engine 2\"]\n[Black \"fake-engine\"]"), std::string::npos);
    // Two different openings appear in the games.
    EXPECT_NE(games.find("\n1. e4 c5 2. Nf3 "), std::string::npos);
    EXPECT_NE(games.find("\n1. d4 Nf6 2. c4 "), std::string::npos);
    EXPECT_EQ(games.find("[FEN"), std::string::npos);

    // Each log line is a time, a game, an engine and a mark: '>' for sent, '<' for read, '!' for
    // stderr and '#' for the engine's own log lines.
    bool sent = false, read = false, err = false, engine_log = false;
    for (const std::string& line : lines_of(read_file_bytes(log))) {
        unsigned ms;
        int game, engine;
        char dir_mark;
        // Every line of the log must parse into these four fields.
        ASSERT_EQ(std::sscanf(line.c_str(), "%u %d %d %c", &ms, &game, &engine, &dir_mark), 4) << line;
        sent |= dir_mark == '>' && line.find(" > uci") != std::string::npos;
        read |= dir_mark == '<' && line.find(" < bestmove ") != std::string::npos;
        err |= dir_mark == '!' && line.find(" ! oops") != std::string::npos;
        engine_log |= dir_mark == '#' && line.find("engine init (") != std::string::npos;
    }
    EXPECT_TRUE(sent && read && err && engine_log);
}

TEST_F(match_commands, misbehaving_engines_lose_with_the_right_reason)
{
    struct fault_case {
        const char* black;
        const char* tc;
        const char* result;
    };
    // Black's fault flag, the time control, and the expected start of the result text.
    const fault_case cases[] = {
        {"--crash-at 3", "10+0.1", "result=1-0 reason=4 plies=5 text=black disconnects"},
        {"--illegal-at 3", "10+0.1", "result=1-0 reason=8 plies=5 text=black forfeits by illegal move "},
        {"--hang-at 2", "1+0", "result=1-0 reason=6 plies=3 text=black forfeits on time"},
        {"--delay 700", "0.5/move", "result=1-0 reason=6 plies=2 text=black forfeits on time"},
    };
    for (const fault_case& c : cases) {
        check_result r = run_check("match --white " + in_quotes(fake_engine) + " --black " + in_quotes(fake_engine + " " + c.black) +
                                   " --tc " + c.tc + " --margin 20");
        EXPECT_EQ(r.exit_code, 0) << c.black;
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 2u) << c.black << "\n" << r.out;
        // find(...) == 0 fixes only the start: the illegal-move text goes on with the move itself.
        EXPECT_EQ(lines[0].find(std::string("game 1 white=1 black=2 ") + c.result), 0u) << lines[0];
        // Each fault is one anomaly and a win for white.
        EXPECT_EQ(lines[1], "total games=1 wins1=1 wins2=0 draws=0 anomalies=1");
    }
    // Noise that is no fault: banners, floods without a line end, an engine that
    // ignores "quit" (killed after the unloader's wait).
    const char* const harmless[] = {"--banner", "--flood-at 2:3000000", "--ignore-quit"};
    // Each harmless flag must still finish with anomalies=0.
    for (const char* flags : harmless) {
        check_result r =
            run_check("match --white " + in_quotes(fake_engine) + " --black " + in_quotes(fake_engine + " " + flags) + " --tc 10+0.1");
        EXPECT_EQ(r.exit_code, 0) << flags;
        EXPECT_NE(r.out.find("anomalies=0"), std::string::npos) << flags << "\n" << r.out;
    }
}

TEST_F(match_commands, an_engine_that_does_not_start_is_not_counted)
{
    // The silent engine plays white and is started first: the verdict never hangs
    // on how fast a good engine starts on a loaded machine.
    check_result r = run_check("match --white " + in_quotes(fake_engine + " --no-handshake") + " --black " + in_quotes(fake_engine) +
                               " --tc 10+0.1 --load-timeout 3 2>" + in_quotes(dir + "/err.txt"));
    // Exit 1 and no games counted when an engine does not start.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "total games=0 wins1=0 wins2=0 draws=0 anomalies=0\n");
    const std::string err = read_file_bytes(dir + "/err.txt");
    EXPECT_NE(err.find("failed to start engine fake-engine"), std::string::npos) << err;
    EXPECT_EQ(err.find("fake-engine 2"), std::string::npos) << err;  // black was never started
}

TEST_F(match_commands, xboard_fake_engines_play_from_a_position)
{
    const std::string pgn = dir + "/x.pgn";
    // White speaks xboard, black is renamed Other, and the game starts from a FEN with black to
    // move.
    check_result r = run_check("match --white " + in_quotes(fake_engine + " --xboard") + " --white-proto xboard --black " +
                               in_quotes(fake_engine) + " --black-name Other --tc 40/10+0.1 --fen " +
                               in_quotes("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1") + " --pgn " + in_quotes(pgn));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("game 1 white=1 black=2 result=", 0), 0u) << r.out;
    const std::string games = read_file_bytes(pgn);
    EXPECT_NE(games.find("[Black \"Other\"]"), std::string::npos);
    EXPECT_NE(games.find("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]"), std::string::npos);
    // Black moves first, so the movetext starts with "1... ".
    EXPECT_NE(games.find("\n1... "), std::string::npos);
}

TEST_F(match_commands, analyse_steps_and_probe)
{
    // Steps run in order on one engine, ending with a second analysis from a new position.
    check_result r = run_check("analyse --engine " + in_quotes(fake_engine + " --ponder") +
                               " think:50 move:e7e5 analyse stop option:Hash=32 newgame " +
                               in_quotes("fen:8/8/8/8/8/5k2/8/5K1q w - - 0 1") + " analyse");
    EXPECT_EQ(r.exit_code, 0);
    // Reports come on the engine's reader thread: they are checked apart from the steps.
    std::string steps, infos;
    // Lines starting "info " go to infos, all others to steps.
    for (const std::string& line : lines_of(r.out))
        (line.rfind("info ", 0) == 0 ? infos : steps) += line + "\n";
    EXPECT_EQ(steps,
              "state ready\n"
              "move a2a3\n"
              "state ready\n"
              "state ready\n"
              "state analysing\n"
              "state ready\n"
              "state ready\n"
              "state ready\n"
              "state ready\n"
              "state ready\n"
              "exit ended\n");
    EXPECT_EQ(infos, "info 2 1 1 cp 12 a2a3\ninfo 3 1 1 cp 12 a3a4\n");
    // Probe prints protocol, id, author, then each option as one JSON line.
    r = run_check("probe --engine " + in_quotes(fake_engine + " --name X"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "protocol uci\nid X\nauthor nobody\n"
              "{\"name\":\"Hash\",\"type\":\"spin\",\"default\":16,\"min\":1,\"max\":1024,\"value\":16}\n");
    r = run_check("probe --proto xboard --engine " + in_quotes(fake_engine + " --xboard"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "protocol xboard\nid fake-engine\nauthor \n");
    // A silent engine under --timeout 200 fails with nothing on standard output.
    r = run_check("probe --timeout 200 --engine " + in_quotes(fake_engine + " --no-handshake"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
}

// Detection asks UCI first (10 s, at once for a UCI engine), then xboard.
TEST_F(match_commands, probe_detects_the_protocol)
{
    struct detect_case {
        const char* engine;
        const char* out;
    };
    // A UCI engine is found as UCI; an xboard engine is found after the UCI attempt.
    const detect_case cases[] = {
        {" --name X",
         "protocol uci\nid X\nauthor nobody\n"
         "{\"name\":\"Hash\",\"type\":\"spin\",\"default\":16,\"min\":1,\"max\":1024,\"value\":16}\n"},
        {" --xboard --name Y", "protocol xboard\nid Y\nauthor \n"},
    };
    for (const detect_case& c : cases) {
        check_result r = run_check("probe --proto detect --engine " + in_quotes(fake_engine + c.engine));
        EXPECT_EQ(r.exit_code, 0) << c.engine;
        EXPECT_EQ(r.out, c.out) << c.engine;
    }
}

TEST_F(match_commands, logo_chains)
{
    const std::string d = "data/logos/";
    // missing.png is given twice. Each image yields a line of halved sizes down to 1x1 and a row0
    // colour; each failed one yields one empty line, four in all. Sizes halve rounding down and
    // stop at 1: 16x3 becomes 8x1, then 4x1. Failures still exit with 0.
    check_result r = run_check("logo " + d + "logo_512.png " + d + "logo_513x100.png " + d + "logo_top_red.PNG " + d +
                               "logo_1x1.bmp " + d + "logo.jpeg " + d + "logo_bad.png " + d + "missing.png " + d +
                               "missing.png 2>" + in_quotes(dir + "/err.txt"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "512x512 256x256 128x128 64x64 32x32 16x16 8x8 4x4 2x2 1x1\nrow0 FF008000\n"
              "256x50 128x25 64x12 32x6 16x3 8x1 4x1 2x1 1x1\nrow0 FF0A141E\n"
              "4x2 2x1 1x1\nrow0 FF0000FF\n"
              "1x1\nrow0 FF010203\n"
              "\n\n\n\n");
    const std::string err = read_file_bytes(dir + "/err.txt");
    EXPECT_NE(err.find("unsupported format data/logos/logo.jpeg"), std::string::npos) << err;
    EXPECT_NE(err.find("failed to read data/logos/logo_bad.png"), std::string::npos) << err;
    const size_t first = err.find("failed to open data/logos/missing.png");
    ASSERT_NE(first, std::string::npos) << err;
    // The second missing.png must not print "failed to open" again.
    EXPECT_EQ(err.find("failed to open", first + 1), std::string::npos) << err;
}

// The milestone pairing on both builds: Velkor against an engine with a clock, and
// the PGN read back by the program's own reader.
TEST_F(match_commands, velkor_plays_a_fake_engine)
{
    // The built engine binary, with ".exe" where that file exists; the test is skipped when it is
    // not built.
    std::string velkor = std::string(ORVANE_BIN_DIR) + "/velkor-sse42";
    if (fs::exists(velkor + ".exe"))
        velkor += ".exe";
    if (!fs::exists(velkor))
        GTEST_SKIP() << "velkor-sse42 is not built";
    const std::string pgn = dir + "/velkor.pgn";
    // Two games with swapped colours against a fake engine.
    check_result r = run_check("match --white " + in_quotes(velkor) + " --black " + in_quotes(fake_engine + " --moves random:7") +
                               " --tc 40/3+0.05 --games 2 --swap --pgn " + in_quotes(pgn));
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[2].rfind("total games=2 ", 0), 0u) << r.out;
    EXPECT_NE(lines[2].find(" anomalies=0"), std::string::npos) << r.out;
    // pgn-index starts with the game count, 2.
    r = run_check("pgn-index " + in_quotes(pgn));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.substr(0, 2), "2\n") << r.out;
    // Game 1's moves read back give more than ten lines.
    r = run_check("pgn-moves " + in_quotes(pgn) + " 1");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_GT(lines_of(r.out).size(), 10u) << r.out;
}
