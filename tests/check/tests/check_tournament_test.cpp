// orvane-check game, tournament and tour-dump with fake-engine (both builds): games to
// their end, engine failures as results, a tournament stopped and resumed to its end,
// a second run on a ".tour" file in use refused, an empty one left by a failed creation
// taken for none.
#include "framework/core/child_process.h"
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/tournament_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using check_fixture::count_of;
using check_fixture::json_text;
using tournament_commands = check_fixture::tournament_folder;

// orvane-check running beside the test, its standard output collected.
class background_check : public tessel::child_process {
public:
    background_check() : child_process(false) {}
    ~background_check() override { kill(); }

    bool start(const std::string& args)
    {
        std::string program = std::string(ORVANE_BIN_DIR) + "/orvane-check";
        if (fs::exists(program + ".exe"))
            program += ".exe";
        return child_process::start(program.c_str(), "", args.c_str());
    }
    // Waits until the output holds the text, or the program has ended.
    bool wait_for(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (out_.find(text) != std::string::npos)
                    return true;
            }
            if (!is_running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

protected:
    void on_data(const uint8_t* bytes, int count, int pipe) override
    {
        if (pipe != 0)
            return;
        std::lock_guard<std::mutex> guard(lock_);
        out_.append(reinterpret_cast<const char*>(bytes), size_t(count));
    }

private:
    std::mutex lock_;
    std::string out_;
};

}  // namespace

TEST_F(tournament_commands, a_game_prints_its_moves_and_writes_its_pgn)
{
    const std::string pgn = dir + "/g.pgn";
    check_result r = run_check("game " + config() + "--white A --black B --pgn " + in_quotes(pgn));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("move white ", 0), 0u) << lines[0];
    EXPECT_EQ(lines.back(), "result 1/2-1/2 draw by adjudication (movecount)");
    const std::string text = read_file_bytes(pgn);
    EXPECT_NE(text.find("[White \"A\"]\n[Black \"B\"]"), std::string::npos) << text;
    EXPECT_NE(text.find("[Termination \"draw by adjudication (movecount)\"]"), std::string::npos);
    EXPECT_EQ(lines.size() - 1, count_of(text, "s}"));  // every move has its comment
    // The result text closes the moves as their last comment.
    EXPECT_NE(text.find("s} {draw by adjudication (movecount)} 1/2-1/2"), std::string::npos) << text;
}

TEST_F(tournament_commands, engine_failures_end_games_with_their_reasons)
{
    struct failure_case {
        const char* white;
        const char* result;
        const char* comment;  // the result text, the PGN's last comment
    } cases[] = {
        {"Crash", "result 0-1 white disconnects", "{white disconnects} 0-1"},
        {"Illegal", "result 0-1 white plays illegal move", "{white forfeits by illegal move "},
        {"Hang", "result 0-1 white forfeits on time", "{white forfeits on time} 0-1"},
        // A move after the flag loses; the opponent, already asked, adds no move.
        {"Late", "result 0-1 white forfeits on time", "{white forfeits on time} 0-1"},
        {"XCrash", "result 0-1 white disconnects", "{white disconnects} 0-1"},
        // Megabytes without a line end: the line is cut, the engine's move still counts.
        {"Flood", "result 1/2-1/2 draw by adjudication (movecount)", "{draw by adjudication (movecount)} 1/2-1/2"},
    };
    for (const failure_case& c : cases) {
        const std::string pgn = dir + "/" + c.white + ".pgn";
        check_result r = run_check("game " + config() + "--white " + c.white + " --black A --pgn " + in_quotes(pgn));
        EXPECT_EQ(r.exit_code, 0) << c.white;
        std::vector<std::string> lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty()) << c.white;
        EXPECT_EQ(lines.back(), c.result) << c.white;
        std::string text = read_file_bytes(pgn);
        for (char& ch : text)  // the writer wraps lines inside comments too
            if (ch == '\n')
                ch = ' ';
        EXPECT_NE(text.find(c.comment), std::string::npos) << c.white << "\n" << text;
    }
    check_result late = run_check("game " + config() + "--white Late --black A");
    EXPECT_EQ(count_of(late.out, "move "), 1u) << late.out;
    check_result r = run_check("game " + config() + "--white Silent --black A");
    EXPECT_EQ(r.exit_code, 1);
    r = run_check("game " + config() + "--white Nobody --black A");
    EXPECT_EQ(r.exit_code, 1);
}

TEST_F(tournament_commands, a_stopped_tournament_resumes_to_its_end)
{
    const std::string s = settings("round_robin", "\"A\",\"B\",\"C\"");
    check_result r = run_check("tournament " + config() + "--cores 2 --stop-after-games 2 " + s);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament stopped after 2 games");
    // Refused before anything is written: the tournament exists.
    EXPECT_EQ(run_check("tournament " + config() + s).exit_code, 1);

    r = run_check("tournament " + config() + "--cores 2 --resume " + in_quotes(dir + "/t.tour"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament finished: T");

    check_result dump = run_check("tour-dump " + in_quotes(dir + "/t.tour"));
    ASSERT_EQ(dump.exit_code, 0);
    // Six games (two cycles of three), each once, every one read back from the PGN.
    EXPECT_NE(dump.out.find("\"finished_count\" : 6"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("\"next_game\" : 6"), std::string::npos);
    EXPECT_NE(dump.out.find("\"replay_queue\" : []"), std::string::npos);
    const std::string pgn = read_file_bytes(dir + "/t.pgn");
    EXPECT_GE(count_of(pgn, "[Event \"T\"]"), 6u);
    EXPECT_NE(pgn.find("[PlyCount \""), std::string::npos);
    EXPECT_NE(pgn.find("[GameDuration \""), std::string::npos);
    EXPECT_FALSE(read_file_bytes(dir + "/t.cross.txt").empty());
    EXPECT_FALSE(read_file_bytes(dir + "/t.cross.html").empty());
}

TEST_F(tournament_commands, anomalies_are_logged_and_counted)
{
    check_result r = run_check("tournament " + config() + settings("gauntlet", "\"A\",\"Crash\""));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("end 1 1-0 black disconnects"), std::string::npos) << r.out;
    const std::string log = read_file_bytes(dir + "/t.anomaly.log");
    EXPECT_EQ(log.rfind("anomaly log time unit: microseconds (1 000 000/second)\n", 0), 0u) << log;
    EXPECT_NE(log.find("anomaly: black disconnects"), std::string::npos);
    EXPECT_NE(log.find("last engine output (Crash)"), std::string::npos);
    EXPECT_NE(log.find("pgn:\n[Event"), std::string::npos);
    check_result dump = run_check("tour-dump " + in_quotes(dir + "/t.tour"));
    EXPECT_NE(dump.out.find("\"disconnects\" : 2"), std::string::npos) << dump.out;
}

// UCI and xboard engines in one gauntlet with a late, a flooding and a crashing
// engine: each failure is scored, counted in its crosstable column and logged.
TEST_F(tournament_commands, a_gauntlet_scores_failing_engines)
{
    check_result r = run_check("tournament " + config() + "--cores 2 " +
                               settings("gauntlet", "\"A\",\"Late\",\"Flood\",\"XCrash\",\"X\""));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament finished: T");
    EXPECT_EQ(count_of(r.out, "\nend "), 8u) << r.out;
    EXPECT_EQ(count_of(r.out, " forfeits on time\n"), 2u) << r.out;
    EXPECT_EQ(count_of(r.out, " disconnects\n"), 2u) << r.out;
    EXPECT_EQ(count_of(r.out, " draw by adjudication (movecount)\n"), 4u) << r.out;
    EXPECT_NE(r.out.find("+0-2=0  [2 time losses]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+0-2=0  [2 disconnects]"), std::string::npos) << r.out;
    const std::string log = read_file_bytes(dir + "/t.anomaly.log");
    EXPECT_EQ(count_of(log, "last engine output (Late)"), 2u) << log;
    EXPECT_EQ(count_of(log, "last engine output (XCrash)"), 2u) << log;
    EXPECT_EQ(count_of(log, "anomaly: "), 4u) << log;
    const std::string pgn = read_file_bytes(dir + "/t.pgn");
    EXPECT_EQ(count_of(pgn, "[Event \"T\"]"), 8u);
    EXPECT_EQ(count_of(pgn, "{draw by adjudication (movecount)} 1/2-1/2"), 4u) << pgn;
}

TEST_F(tournament_commands, bad_settings_and_files_are_refused)
{
    EXPECT_EQ(run_check("tournament " + config() + settings("round_robin", "\"A\",\"A\"")).exit_code, 1);
    EXPECT_EQ(run_check("tournament " + config() + settings("round_robin", "\"A\",\"Nobody\"")).exit_code, 1);
    EXPECT_EQ(run_check("tournament " + config() + settings("team_match", "\"A\",\"B\",\"C\"")).exit_code, 1);
    // A time control without a clock or a limit.
    write(dir + "/s2.json", "{\"file\":\"" + json_text(dir + "/u") +
                                "\",\"type\":\"round_robin\",\"tc_set\":[1,1],\"participants\":[\"A\",\"B\"]}");
    EXPECT_EQ(run_check("tournament " + config() + in_quotes(dir + "/s2.json")).exit_code, 1);
    EXPECT_FALSE(fs::exists(dir + "/u.tour"));

    write(dir + "/v12.tour", std::string("qzt_tour\x1a\x0c\x00\x00\x00", 13));
    check_result r = run_check("tour-dump " + in_quotes(dir + "/v12.tour") + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("unsupported tour version 12, cannot load"), std::string::npos) << r.out;
    EXPECT_EQ(run_check("tournament " + config() + "--resume " + in_quotes(dir + "/v12.tour")).exit_code, 1);
}

// While one run plays a tournament, a second run on its ".tour" file, resuming it or
// starting it anew, is refused with a message; killed, the first leaves no lock behind.
TEST_F(tournament_commands, a_tour_file_in_use_is_refused_and_a_killed_run_frees_it)
{
    // Hang never answers its second search and has ten minutes for it: the first run
    // holds its game (and the file) for as long as the test needs.
    write(dir + "/config/time_control.json",
          "{\"active_set\":0,\"time_control\":[{\"mode\":\"fixed time\",\"fixed_time\":600,\"margin_ms\":800}]}");
    const std::string s = settings("gauntlet", "\"A\",\"Hang\"");
    const std::string tour = dir + "/t.tour";
    ASSERT_EQ(run_check("tournament " + config() + "--stop-after-games 0 " + s).exit_code, 0);

    background_check first;
    ASSERT_TRUE(first.start("tournament " + config() + "--resume " + in_quotes(tour))) << first.start_error();
    ASSERT_TRUE(first.wait_for("start 1 "));
    const std::string in_use = "tournament file " + tour + " is in use";
    check_result r = run_check("tournament " + config() + "--resume " + in_quotes(tour) + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(in_use), std::string::npos) << r.out;
    r = run_check("tournament " + config() + "--overwrite " + s + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find(in_use), std::string::npos) << r.out;
    EXPECT_TRUE(first.is_running());

    first.kill();
    r = run_check("tournament " + config() + "--stop-after-games 0 --resume " + in_quotes(tour) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // With standard error after it: engines whose start the stop cut short say so.
    EXPECT_TRUE(has_line(r.out, "tournament stopped after 0 games")) << r.out;
}

// A ".tour" file left empty by a creation that stopped before its first save (killed,
// or a full disk) blocks nothing: a resume says it was never saved, and a new run takes
// its name without --overwrite. Saved once, it is a tournament again.
TEST_F(tournament_commands, an_empty_tour_file_is_no_tournament)
{
    const std::string s = settings("round_robin", "\"A\",\"B\",\"C\"");
    const std::string tour = dir + "/t.tour";
    write(tour, "");
    check_result r = run_check("tournament " + config() + "--resume " + in_quotes(tour) + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("tournament file " + tour + " was never saved (it is empty)"), std::string::npos) << r.out;
    r = run_check("tournament " + config() + "--stop-after-games 0 " + s + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // With standard error after it: engines whose start the stop cut short say so.
    EXPECT_TRUE(has_line(r.out, "tournament stopped after 0 games")) << r.out;
    EXPECT_FALSE(read_file_bytes(tour).empty());
    r = run_check("tournament " + config() + s + " 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("tournament file " + tour + " exists (use --overwrite)"), std::string::npos) << r.out;
    r = run_check("tournament " + config() + "--stop-after-games 0 --resume " + in_quotes(tour));
    EXPECT_EQ(r.exit_code, 0) << r.out;
}
