// A round robin of Debian's UCI engines started in the main window through the test
// driver, as the new-tournament dialog's Ok starts one: every game is played to
// "tournament finished: %s", the PGN holds each ordered pair once per cycle with its
// tags, each player's W-L-D in the ".cross.txt" crosstable and the schedule copied to
// the clipboard agree with it, and the ".tour" file is current. A second tournament
// quit while its games run is saved and comes back paused at the next start with the
// games its PGN holds. An aborted one is let go of at once, and one whose lock
// cannot be made opens read-only.
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using shell_test::temp_folder;

namespace {

using shell_test::count_of;
using shell_test::holds;

const char* const engines[] = {"/usr/games/stockfish", "/usr/games/toga2", "/usr/games/glaurung"};

// The value of a tag in one game's text.
std::string tag_of(const std::string& game, const std::string& name)
{
    const std::string start = "[" + name + " \"";
    const size_t at = game.find(start);
    if (at == std::string::npos)
        return std::string();
    const size_t end = game.find("\"]", at);
    return game.substr(at + start.size(), end - at - start.size());
}

std::vector<std::string> games_of(const std::string& pgn)
{
    std::vector<std::string> out;
    size_t at = pgn.find("[Event ");
    while (at != std::string::npos) {
        const size_t next = pgn.find("\n[Event ", at + 1);
        out.push_back(pgn.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return out;
}

// Each player's wins, losses and draws in the crosstable text (the "+W-L=D" column)
// equal the tally of the PGN's results, and the crosstable lists every player of it.
void expect_crosstable_agrees(const std::string& cross, const std::vector<std::string>& games)
{
    std::map<std::string, std::array<int, 3>> tally;  // name -> wins, losses, draws
    for (const std::string& g : games) {
        const std::string white = tag_of(g, "White"), black = tag_of(g, "Black"), result = tag_of(g, "Result");
        std::array<int, 3>& w = tally[white];
        std::array<int, 3>& b = tally[black];
        if (result == "1-0") {
            ++w[0];
            ++b[1];
        } else if (result == "0-1") {
            ++w[1];
            ++b[0];
        } else if (result == "1/2-1/2") {
            ++w[2];
            ++b[2];
        }
    }
    // "  1 name   1.5/2  75.0  +190.8  ...  +1-0=1  ..." (the first +W-L=D after the points)
    const std::regex row("^\\s*\\d+\\s+(.*?)\\s+\\d+\\.\\d/\\d+\\s.*?\\+(\\d+)-(\\d+)=(\\d+)");
    std::map<std::string, std::array<int, 3>> listed;
    std::istringstream in(cross);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            listed[m[1].str()] = {std::stoi(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str())};
    }
    EXPECT_EQ(listed.size(), tally.size()) << cross;
    for (const auto& [name, wld] : tally) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(listed.count(name)) << cross;
        EXPECT_EQ(listed[name], wld) << cross;
    }
}

// Two engine games at a time at most: without it the scheduler gives a tournament as
// many games as the machine has cores (less three), and a test that quits or aborts
// after the first game ends throws the others' work away (on a machine whose cores
// the test shares with other tests, their time).
void limit_to_two_games(const temp_folder& home)
{
    home.put("config/concurrency.json", "{\"core_budget\": 2, \"memory_budget\": 1000, \"io_core_budget\": 1}\n");
}

class tournament_run : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* e : engines)
            if (!fs::exists(e))
                GTEST_SKIP() << e << " is not installed";
        exe = fs::path(shell_test::program_path("orvane")).filename().string();
        if (fs::path(exe).extension() == ".exe")
            GTEST_SKIP() << "Debian's engines are Linux programs, which a Windows build cannot start";
        home = std::make_unique<temp_folder>(false);
        std::error_code ec;
        for (const std::string& name : {exe, std::string("gui_data.zip"), std::string("bundle_config.dat")}) {
            fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home->dir()) / name, ec);
            ASSERT_FALSE(ec) << name << ": " << ec.message();
        }
        ASSERT_EQ(run("wait_frames 2\nquit\n"), 0) << home->get("log/app.log");
        const std::string check = shell_test::program_path("orvane-check");
        for (const char* e : engines) {
            const std::string name = fs::path(e).filename().string();
            // glaurung searches with one thread fewer than the machine has cores unless told.
            const std::string options =
                name == "glaurung" ? ",\"options\":[{\"name\":\"Threads\",\"type\":\"spin\",\"value\":1}]" : "";
            home->put("engine.json",
                      "{\"name\":\"" + name + "\",\"command\":\"" + e + "\",\"protocol\":\"uci\"" + options + "}");
            ASSERT_EQ(shell_test::run_program(check, home->dir(), "engines --file config/engines.json.gz add @engine.json",
                                              30000),
                      0);
        }
        shell_test::allow_slow_engine_loads(*home);
        home->put("config/time_control.json",
                  "{\"active_set\":0,\"time_control\":[{\"time_control\":[{\"moves\":0,\"base\":2,\"increment\":0.05}],"
                  "\"name\":\"fast\",\"mode\":\"tournament\",\"margin_ms\":300}]}");
    }

    int run(const std::string& script)
    {
        home->put("script.txt", script);
        shell_test::set_environment("ORVANE_SCRIPT", (home->dir() + "/script.txt").c_str());
        const int code = shell_test::run_program(home->dir() + "/" + exe, home->dir(), "", 400000);
        shell_test::set_environment("ORVANE_SCRIPT", nullptr);
        return code;
    }

    void put_request(const std::string& file, const std::string& name, int cycles)
    {
        home->put(file, "{\"name\":\"" + name + "\",\"file\":\"" + name +
                            "\",\"settings\":{\"type\":\"round_robin\",\"cycles\":" + std::to_string(cycles) +
                            ",\"tc_set\":[0,0],\"participants\":[\"stockfish\",\"toga2\",\"glaurung\"]}}");
    }

    std::string exe;
    std::unique_ptr<temp_folder> home;
};

// A home folder beside copies of the program, Velkor and the archives, its settings
// made by a first run; run starts the program there with a script and waits for its end.
struct velkor_home {
    const std::string exe = fs::path(shell_test::program_path("orvane")).filename().string();
    const std::string engine = fs::path(shell_test::program_path("velkor-sse42")).filename().string();
    temp_folder home{false};

    void set_up()
    {
        std::error_code ec;
        for (const std::string& name : {exe, engine, std::string("gui_data.zip"), std::string("bundle_config.dat")}) {
            fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
            ASSERT_FALSE(ec) << name << ": " << ec.message();
        }
        ASSERT_EQ(run("wait_frames 2\nquit\n"), 0) << home.get("log/app.log");
    }
    int run(const std::string& script)
    {
        home.put("script.txt", script);
        shell_test::set_environment("ORVANE_SCRIPT", (home.dir() + "/script.txt").c_str());
        const int code = shell_test::run_program(home.dir() + "/" + exe, home.dir(), "", 300000);
        shell_test::set_environment("ORVANE_SCRIPT", nullptr);
        return code;
    }
};

}  // namespace

TEST_F(tournament_run, a_round_robin_plays_every_game_and_its_files_agree)
{
    put_request("rr.json", "rr", 2);
    const char* script =
        "start_tournament rr.json\n"
        "wait_moves 2 120\n"
        "snapshot running.pam\n"
        "wait_log \"tournament finished: rr\" 360\n"
        "dump tournaments\n"
        "press rr\n"
        "press \"Copy schedule\"\n"
        "dump clipboard\n"
        "quit\n";
    ASSERT_EQ(run(script), 0) << home->get("log/app.log");
    const std::string log = home->get("log/app.log");
    EXPECT_FALSE(holds(log, "cannot find engine")) << log;
    EXPECT_FALSE(holds(log, "failed to start engine")) << log;
    EXPECT_TRUE(holds(log, "script: tournament type=0 paused=0 finished=1 games=6 done=6 running=0 cycles=2 ")) << log;
    EXPECT_TRUE(holds(log, "script: participant 0 stockfish\nscript: participant 1 toga2\nscript: participant 2 glaurung"))
        << log;

    // Every ordered pair once in the cycle's six games, with the tags a tournament writes.
    const std::string pgn = home->get("tournaments/rr.pgn");
    const std::vector<std::string> games = games_of(pgn);
    ASSERT_EQ(games.size(), 6u) << pgn;
    std::set<std::pair<std::string, std::string>> pairs;
    std::map<std::string, std::string> results;  // "White - Black" -> result
    for (const std::string& g : games) {
        pairs.insert({tag_of(g, "White"), tag_of(g, "Black")});
        results[tag_of(g, "White") + " - " + tag_of(g, "Black")] = tag_of(g, "Result");
        EXPECT_FALSE(tag_of(g, "Round").empty()) << g;
        EXPECT_FALSE(tag_of(g, "Termination").empty()) << g;
        EXPECT_TRUE(tag_of(g, "Result") == "1-0" || tag_of(g, "Result") == "0-1" || tag_of(g, "Result") == "1/2-1/2")
            << g;
    }
    EXPECT_EQ(pairs.size(), 6u);
    expect_crosstable_agrees(home->get("tournaments/rr.cross.txt"), games);
    if (fs::exists("/usr/games/pgn-extract")) {
        const int code = shell_test::run_program("/usr/games/pgn-extract", home->dir(),
                                                 "-s -otournaments/checked.pgn tournaments/rr.pgn", 60000);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(games_of(home->get("tournaments/checked.pgn")).size(), 6u);
    }

    // The copied schedule: one line per pairing, its result as the PGN has it.
    const size_t clip = log.find("script: clipboard ");
    ASSERT_NE(clip, std::string::npos) << log;
    const std::string lines = log.substr(clip + 18, log.find('\n', clip) - clip - 18);
    const std::regex line_form("Game (\\d+) round (\\d+): (\\w+) - (\\w+)  (1-0|0-1|1/2-1/2)\\\\n");
    int count = 0;
    for (std::sregex_iterator it(lines.begin(), lines.end(), line_form), end; it != end; ++it, ++count)
        EXPECT_EQ(results[(*it)[3].str() + " - " + (*it)[4].str()], (*it)[5].str()) << (*it)[0].str();
    EXPECT_EQ(count, 6) << lines;

    // The resumable file: magic, 0x1A, version 11.
    const std::string tour = home->get("tournaments/rr.tour");
    ASSERT_GT(tour.size(), 12u);
    EXPECT_EQ(tour.compare(0, 9, std::string("qzt_tour\x1A", 9)), 0);
    EXPECT_EQ(uint8_t(tour[9]), 11);
}

TEST_F(tournament_run, quitting_while_games_run_saves_and_the_next_start_resumes_paused)
{
    put_request("long.json", "long", 4);
    limit_to_two_games(*home);
    const char* script =
        "start_tournament long.json\n"
        "wait_log \"game finished: \" 120\n"
        "cmd cm_quit\n"
        "wait_window \"Really quit?\" 10\n"
        "window \"Really quit?\"\n"
        "press Yes\n";
    ASSERT_EQ(run(script), 0) << home->get("log/app.log");
    const std::string pgn = home->get("tournaments/long.pgn");
    const size_t played = games_of(pgn).size();
    EXPECT_GE(played, 1u);
    ASSERT_TRUE(home->exists("tournaments/long.tour"));
    EXPECT_TRUE(holds(home->get("config/recent.json"), "long.tour")) << home->get("config/recent.json");

    ASSERT_EQ(run("wait_frames 10\ndump tournaments\nquit\n"), 0) << home->get("log/app.log");
    const std::string log = home->get("log/app.log");
    EXPECT_TRUE(holds(log, "script: tournament type=0 paused=1 finished=0 games=12 done=" + std::to_string(played) +
                               " running=0 "))
        << "the PGN holds " << played << " games\n"
        << log;
}

// The same road with the bundle's own engine, which every build can run (under Wine
// too): two entries of Velkor play both colours, the schedule copied agrees with the
// PGN.
TEST(tournament_run_velkor, two_velkor_entries_play_a_round_robin_to_its_end)
{
    velkor_home v;
    ASSERT_NO_FATAL_FAILURE(v.set_up());
    const std::string& engine = v.engine;
    temp_folder& home = v.home;
    auto run = [&v](const std::string& script) { return v.run(script); };
    home.put("engine.json", "{\"name\":\"Velkor 2\",\"command\":\"" + engine + "\",\"protocol\":\"uci\"}");
    ASSERT_EQ(shell_test::run_program(shell_test::program_path("orvane-check"), home.dir(),
                                      "engines --file config/engines.json.gz add @engine.json", 30000),
              0);
    shell_test::allow_slow_engine_loads(home);
    home.put("config/time_control.json",
             "{\"active_set\":0,\"time_control\":[{\"time_control\":[{\"moves\":0,\"base\":2,\"increment\":0.05}],"
             "\"name\":\"fast\",\"mode\":\"tournament\",\"margin_ms\":300}]}");
    home.put("cup.json", "{\"name\":\"cup\",\"file\":\"cup\",\"settings\":{\"type\":\"round_robin\",\"cycles\":2,"
                         "\"tc_set\":[0,0],\"participants\":[\"Velkor\",\"Velkor 2\"]}}");
    const char* script =
        "start_tournament cup.json\n"
        "wait_log \"tournament finished: cup\" 240\n"
        "dump tournaments\n"
        "press cup\n"
        "press \"Copy schedule\"\n"
        "dump clipboard\n"
        "quit\n";
    ASSERT_EQ(run(script), 0) << home.get("log/app.log");
    const std::string log = home.get("log/app.log");
    EXPECT_TRUE(holds(log, "script: tournament type=0 paused=0 finished=1 games=2 done=2 running=0 cycles=2 ")) << log;
    const std::vector<std::string> games = games_of(home.get("tournaments/cup.pgn"));
    ASSERT_EQ(games.size(), 2u);
    expect_crosstable_agrees(home.get("tournaments/cup.cross.txt"), games);
    const size_t clip = log.find("script: clipboard ");
    ASSERT_NE(clip, std::string::npos) << log;
    const std::string lines = log.substr(clip, log.find('\n', clip) - clip);
    // The PGN lists games as they ended; the schedule in game order.
    for (const std::string& g : games) {
        const std::string round = tag_of(g, "Round");
        EXPECT_TRUE(holds(lines, "Game " + round + " round " + round + ": " + tag_of(g, "White") + " - " +
                                     tag_of(g, "Black") + "  " + tag_of(g, "Result") + "\\n"))
            << lines << "\n" << g;
    }
}

// A tournament aborted in the main window (Abort, then Yes) lets go of its files at
// once: another program resumes it while the window still runs, and the window opens
// it again afterwards with the game played meanwhile. Then, with its lock's name taken
// by a folder (no lock can be made there, as in a folder the user may not write), it
// opens read-only: paused with its games, the user told once that it cannot be saved
// there, and nothing written; the other program refuses to resume it.
TEST(tournament_run_velkor, an_aborted_tournament_is_let_go_at_once)
{
    // Wine's null display keeps the main window at 800 pixels, and the schedule panel's
    // Abort button lies past its right edge, where no click reaches it.
    if (fs::path(shell_test::program_path("orvane")).extension() == ".exe")
        GTEST_SKIP() << "the schedule panel's Abort button lies outside an 800-pixel main window";
    velkor_home v;
    ASSERT_NO_FATAL_FAILURE(v.set_up());
    const std::string& exe = v.exe;
    const std::string& engine = v.engine;
    const std::string check = shell_test::program_path("orvane-check");
    temp_folder& home = v.home;
    auto run = [&v](const std::string& script) { return v.run(script); };
    for (const char* name : {"Velkor 2", "Velkor 3"}) {
        home.put("engine.json", std::string("{\"name\":\"") + name + "\",\"command\":\"" + engine + "\",\"protocol\":\"uci\"}");
        ASSERT_EQ(shell_test::run_program(check, home.dir(), "engines --file config/engines.json.gz add @engine.json", 30000),
                  0);
    }
    home.put("config/time_control.json",
             "{\"active_set\":0,\"time_control\":[{\"time_control\":[{\"moves\":0,\"base\":2,\"increment\":0.05}],"
             "\"name\":\"fast\",\"mode\":\"tournament\",\"margin_ms\":300}]}");
    home.put("cup.json", "{\"name\":\"cup\",\"file\":\"cup\",\"settings\":{\"type\":\"round_robin\",\"cycles\":2,"
                         "\"tc_set\":[0,0],\"participants\":[\"Velkor\",\"Velkor 2\",\"Velkor 3\"]}}");
    limit_to_two_games(home);

    // The window runs on while the other program resumes the aborted tournament.
    const char* script =
        "start_tournament cup.json\n"
        "wait_log \"game finished: \" 240\n"
        "press cup\n"
        "press Abort\n"
        "window \"Abort tournament\"\n"
        "press Yes\n"
        "window main\n"
        "wait_file resumed.txt 300\n"
        "open tournaments/cup.tour\n"
        "wait_frames 5\n"
        "dump tournaments\n"
        "quit\n";
    home.put("script.txt", script);
    shell_test::set_environment("ORVANE_SCRIPT", (home.dir() + "/script.txt").c_str());
    int window_code = -1;
    std::thread window([&] { window_code = shell_test::run_program(home.dir() + "/" + exe, home.dir(), "", 400000); });
    auto log_holds = [&](const std::string& text) { return holds(home.get("log/app.log"), text); };
    auto wait_until = [](double seconds, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    // Aborted; its lock file goes with its release.
    const bool aborted = wait_until(300, [&] { return log_holds("script: 8: wait_file"); });
    const bool released = aborted && wait_until(60, [&] { return !home.exists("tournaments/cup.tour.lock"); });
    // Two games at a time here too: the resume stops after the first.
    const char* const resume = "tournament --resume tournaments/cup.tour --stop-after-games 1 --cores 2";
    const int resumed = released ? shell_test::run_program(check, home.dir(), resume, 120000) : -1;
    home.put("resumed.txt", "");
    window.join();
    shell_test::set_environment("ORVANE_SCRIPT", nullptr);
    const std::string log = home.get("log/app.log");
    ASSERT_TRUE(aborted) << log;
    EXPECT_TRUE(released) << log;
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(window_code, 0) << log;
    EXPECT_FALSE(holds(log, "is in use")) << log;
    const size_t played = games_of(home.get("tournaments/cup.pgn")).size();
    EXPECT_GE(played, 2u);
    // A slow machine (a sanitizer build) may play the rest before the Abort is answered,
    // and the resume then plays the last game.
    const std::string state = "script: tournament type=0 paused=1 finished=" + std::string(played == 6 ? "1" : "0") +
                              " games=6 done=" + std::to_string(played) + " running=0 ";
    EXPECT_TRUE(holds(log, state))
        << "the PGN holds " << played << " games\n"
        << log;

    // No lock can be made beside it: shown read-only, told once, nothing written.
    fs::create_directory(fs::path(home.dir()) / "tournaments/cup.tour.lock");
    const std::string tour = home.get("tournaments/cup.tour"), pgn = home.get("tournaments/cup.pgn");
    ASSERT_EQ(run("open tournaments/cup.tour\nwait_frames 5\ndump tournaments\ndump messages\nquit\n"), 0)
        << home.get("log/app.log");
    const std::string shown = home.get("log/app.log");
    const std::string notice = "tournament file tournaments/cup.tour cannot be saved there: it is shown read-only";
    EXPECT_EQ(count_of(shown, "script: message level=4 " + notice + "\n"), 1u) << shown;
    EXPECT_TRUE(holds(shown, "cannot lock tournament file tournaments/cup.tour: ")) << shown;
    EXPECT_TRUE(holds(shown, state)) << shown;
    EXPECT_NE(shell_test::run_program(check, home.dir(), "tournament --resume tournaments/cup.tour", 60000), 0);
    EXPECT_EQ(home.get("tournaments/cup.tour"), tour);
    EXPECT_EQ(home.get("tournaments/cup.pgn"), pgn);
}
