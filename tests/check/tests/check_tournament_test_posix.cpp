// orvane-check tournament and game with Debian's stockfish and Velkor (Linux only): a
// game and a logged tournament with openings, its PGN checked by pgn-extract and by
// the stored checksums; a runner killed with SIGKILL leaves no engine behind and its
// tournament resumes to the end with every game once; a full disk stops a run, and at
// a tournament's creation leaves its name free. A missing engine skips.
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/tournament_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using check_fixture::count_of;
using check_fixture::json_text;

bool present(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

const std::string stockfish = "/usr/games/stockfish";
const std::string velkor = std::string(ORVANE_BIN_DIR) + "/velkor-sse42";
const std::string fairymax = "/usr/games/fairymax";
const std::string phalanx = "/usr/games/phalanx";

// Processes whose command line holds the text (orvane-check itself not counted).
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

class real_engines : public check_fixture::tournament_folder {
protected:
    std::string extra_engines() const override
    {
        return ",{\"name\":\"Velkor\",\"protocol\":\"uci\",\"command\":\"" + json_text(velkor) +
               "\",\"options\":[{\"name\":\"Hash\",\"value\":8}]},"
               "{\"name\":\"Stockfish\",\"protocol\":\"uci\",\"command\":\"" + stockfish +
               "\",\"options\":[{\"name\":\"Hash\",\"value\":8}]},"
               "{\"name\":\"Fairymax\",\"protocol\":\"xboard\",\"command\":\"" + fairymax + "\"},"
               "{\"name\":\"Phalanx\",\"protocol\":\"xboard\",\"command\":\"" + phalanx + "\"}";
    }
    void SetUp() override
    {
        if (!present(stockfish) || !present(velkor))
            GTEST_SKIP() << "stockfish or velkor-sse42 is missing";
        tournament_folder::SetUp();
        write(dir + "/config/time_control.json",
              "{\"active_set\":0,\"time_control\":[{\"mode\":\"fixed time\",\"fixed_time\":0.02,\"margin_ms\":200},"
              "{\"time_control\":[{\"moves\":0,\"base\":1,\"increment\":0.01}],\"margin_ms\":50}]}");
        write(dir + "/config/book.json",
              "{\"active_set\":0,\"books\":[{\"filename\":\"" + json_text(std::filesystem::absolute("data/tournament_openings.pgn").generic_string()) +
                  "\",\"max_plies\":6}]}");
    }
};

using deaf_engine = check_fixture::tournament_folder;
using killed_runner = check_fixture::tournament_folder;
using full_disk = check_fixture::tournament_folder;

// Starts orvane-check with the arguments, its standard output into a file; the pid.
// With a size limit, every file it writes stops at that many bytes (its writes past
// it fail as on a full disk).
pid_t start_check(const std::vector<std::string>& args, const std::string& out, long size_limit = 0)
{
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = fork();
    if (pid != 0) {
        close(fd);
        return pid;
    }
    if (size_limit > 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {rlim_t(size_limit), rlim_t(size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    int null = open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0)
        _exit(127);
    dup2(fd, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    std::string program = ORVANE_BIN_DIR "/orvane-check";
    argv.push_back(program.data());
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// orvane-check run by the shell after the shell's own commands; its standard output
// and error together.
check_result run_shell(const std::string& before, const std::string& args)
{
    return run_command_line(before + " exec '" ORVANE_BIN_DIR "/orvane-check' " + args + " 2>&1");
}

// Every finished game of the ".tour" file lies in the tournament PGN where its entry
// says, end to end, with the result its entry gives; the PGN holds nothing else.
void expect_games_laid_end_to_end(const std::string& tour, const std::string& pgn_path, size_t games)
{
    check_result dump = run_check("tour-dump " + in_quotes(tour));
    ASSERT_EQ(dump.exit_code, 0);
    EXPECT_NE(dump.out.find("\"finished_count\" : " + std::to_string(games)), std::string::npos) << dump.out;
    const std::string pgn = read_file_bytes(pgn_path);
    EXPECT_EQ(count_of(pgn, "[Event \"T\"]"), games);
    struct entry {
        size_t offset, length;
        int code;
    };
    std::vector<entry> entries;
    const std::regex item("\"offset\" : ([0-9]+),\\s*\"length\" : ([0-9]+),\\s*\"crc\" : [0-9]+,\\s*\"code\" : ([0-9])");
    for (std::sregex_iterator i(dump.out.begin(), dump.out.end(), item), end; i != end; ++i)
        entries.push_back({std::stoul((*i)[1]), std::stoul((*i)[2]), std::stoi((*i)[3])});
    ASSERT_EQ(entries.size(), games) << dump.out;
    std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) { return a.offset < b.offset; });
    size_t at = 0;
    const char* results[] = {"*", "1-0", "0-1", "1/2-1/2"};
    for (const entry& e : entries) {
        EXPECT_EQ(e.offset, at) << pgn;
        const std::string text = pgn.substr(e.offset, e.length);
        EXPECT_EQ(text.rfind("[Event \"T\"]", 0), 0u) << text;
        EXPECT_NE(text.find("[Result \"" + std::string(results[e.code]) + "\"]"), std::string::npos) << text;
        at = e.offset + e.length;
    }
    EXPECT_EQ(at, pgn.size());
}

}  // namespace

TEST_F(real_engines, velkor_against_stockfish_in_a_logged_tournament)
{
    check_result r = run_check("tournament " + config() + "--cores 2 " +
                               settings("round_robin", "\"Velkor\",\"Stockfish\"", 1,
                                        ",\"book_set\":0,\"log\":true,\"disable_concurrency\":true"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament finished: T");
    const std::string pgn = read_file_bytes(dir + "/t.pgn");
    EXPECT_EQ(count_of(pgn, "[Event \"T\"]"), 2u);
    EXPECT_NE(pgn.find("{book}"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("[Round \"1\"]"), std::string::npos);
    EXPECT_NE(pgn.find("[TimeControl \"0.02/move\"]"), std::string::npos);
    if (present("/usr/games/pgn-extract")) {
        const std::string command = "/usr/games/pgn-extract -r " + in_quotes(dir + "/t.pgn") + " > " +
                                    in_quotes(dir + "/x.out") + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string said = read_file_bytes(dir + "/x.out");
        EXPECT_NE(said.find("2 games matched out of 2."), std::string::npos) << said;
        EXPECT_EQ(said.find("rror"), std::string::npos) << said;
    }
    const std::string debug = read_file_bytes(dir + "/t.debug");
    EXPECT_EQ(count_of(debug, "**----------New game---\r\n"), 2u);
    EXPECT_EQ(count_of(debug, "---Starting engine "), 4u);
    EXPECT_GT(count_of(debug, "*Found move:"), 10u);
    EXPECT_NE(debug.find(" >first : uci\r\n"), std::string::npos);
    // Every game reads back from the PGN by its offset and checksum.
    check_result dump = run_check("tour-dump " + in_quotes(dir + "/t.tour"));
    EXPECT_NE(dump.out.find("\"finished_count\" : 2"), std::string::npos) << dump.out;
}

// Debian's xboard engines in a round robin with Velkor. (gnuchess is left out: started
// a few at a time on a busy machine, an instance now and then never answers the
// handshake at all, whatever is sent to it; the match test plays it alone.)
TEST_F(real_engines, xboard_engines_play_a_round_robin)
{
    if (!present(fairymax) || !present(phalanx))
        GTEST_SKIP() << "fairymax or phalanx is missing";
    check_result r = run_check("tournament " + config() + "--cores 3 " +
                               settings("round_robin", "\"Velkor\",\"Fairymax\",\"Phalanx\"", 2) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament finished: T");
    EXPECT_EQ(r.out.find("failed to start"), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "\nend "), 6u) << r.out;
    if (present("/usr/games/pgn-extract")) {
        const std::string command = "/usr/games/pgn-extract -r " + in_quotes(dir + "/t.pgn") + " > " +
                                    in_quotes(dir + "/x.out") + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string said = read_file_bytes(dir + "/x.out");
        EXPECT_NE(said.find("6 games matched out of 6."), std::string::npos) << said;
        EXPECT_EQ(said.find("rror"), std::string::npos) << said;
    }
    check_result dump = run_check("tour-dump " + in_quotes(dir + "/t.tour"));
    EXPECT_NE(dump.out.find("\"finished_count\" : 6"), std::string::npos) << dump.out;
}

TEST_F(real_engines, a_killed_runner_leaves_no_engine_and_its_tournament_resumes)
{
    const std::string token = "killed-runner-" + std::to_string(getpid());
    write(dir + "/config/engines.json", "[{\"name\":\"Slow1\",\"protocol\":\"uci\",\"command\":\"" +
                                            json_text(FAKE_ENGINE_PATH) + "\",\"arguments\":[\"--moves\",\"random:1\","
                                            "\"--delay\",\"20\",\"--name\",\"" + token + "\"]},"
                                            "{\"name\":\"Slow2\",\"protocol\":\"uci\",\"command\":\"" +
                                            json_text(FAKE_ENGINE_PATH) + "\",\"arguments\":[\"--moves\",\"random:2\","
                                            "\"--delay\",\"20\",\"--name\",\"" + token + "\"]}]");
    ASSERT_EQ(run_check("deflate --format gzip --level 1 " + in_quotes(dir + "/config/engines.json") + " " +
                        in_quotes(dir + "/config/engines.json.gz"))
                  .exit_code,
              0);
    const std::string s = settings("gauntlet", "\"Slow1\",\"Slow2\"", 4);
    const std::string out = dir + "/run.out";
    const std::string command = "'" ORVANE_BIN_DIR "/orvane-check' tournament " + config() +
                                "--cores 2 --save-interval-ms 0 " + s + " > " + in_quotes(out) + " 2>/dev/null & echo $! > " +
                                in_quotes(dir + "/pid");
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Kill it once a game has ended and the next one runs.
    for (int i = 0; i < 600 && count_of(read_file_bytes(out), "start ") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int pid = std::atoi(read_file_bytes(dir + "/pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // The engines end with their host; wait for it, with a generous bound.
    for (int i = 0; i < 600 && processes_with(token) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(processes_with(token), 0);

    check_result r = run_check("tournament " + config() + "--resume " + in_quotes(dir + "/t.tour"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament finished: T");
    check_result dump = run_check("tour-dump " + in_quotes(dir + "/t.tour"));
    EXPECT_NE(dump.out.find("\"finished_count\" : 4"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("\"running\" : []"), std::string::npos);
    EXPECT_EQ(processes_with(token), 0);
}

// An engine that ignores "quit" is killed when its close time runs out: the game ends
// as usual and the command returns with no engine left.
TEST_F(deaf_engine, is_killed_after_the_game)
{
    check_result r = run_check("game " + config() + "--white Deaf --black A");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(lines_of(r.out).back(), "result 1/2-1/2 draw by adjudication (movecount)");
    EXPECT_EQ(processes_with(deaf_name), 0);
}

// A runner killed with SIGKILL again and again, at moments spread over the games and
// their saves, and resumed each time: in the end the tournament PGN holds every game
// exactly once, laid end to end as the ".tour" file's entries say, and each entry's
// result is the one its text gives.
TEST_F(killed_runner, leaves_every_game_in_the_pgn_once)
{
    std::string list = "[";
    for (int i = 1; i <= 3; ++i)
        list += std::string(i > 1 ? "," : "") + "{\"name\":\"E" + std::to_string(i) +
                "\",\"protocol\":\"uci\",\"command\":\"" + json_text(FAKE_ENGINE_PATH) +
                "\",\"arguments\":[\"--moves\",\"random:" + std::to_string(i) + "\",\"--delay\",\"8\"]}";
    write(dir + "/config/engines.json", list + "]");
    ASSERT_EQ(run_check("deflate --format gzip --level 1 " + in_quotes(dir + "/config/engines.json") + " " +
                        in_quotes(dir + "/config/engines.json.gz"))
                  .exit_code,
              0);
    // Twelve games.
    const std::string s = settings("round_robin", "\"E1\",\"E2\",\"E3\"", 3);
    const std::string tour = dir + "/t.tour", out = dir + "/run.out";
    ASSERT_EQ(run_check("tournament " + config() + "--stop-after-games 0 " + s).exit_code, 0);
    const std::vector<std::string> resume = {"tournament", "--config", dir + "/config", "--cores", "2", "--resume", tour};
    // A fixed seed: the same moments on every run, spread from before the first game
    // ends to well into the later ones.
    std::mt19937 moments(20261216);
    bool finished = false;
    int kills = 0;
    for (; kills < 30 && !finished; ++kills) {
        const pid_t pid = start_check(resume, out);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + moments() % 700));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        finished = read_file_bytes(out).find("tournament finished: T") != std::string::npos;
    }
    if (!finished) {
        check_result r = run_check("tournament " + config() + "--cores 2 --resume " + in_quotes(tour));
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(lines_of(r.out).back(), "tournament finished: T");
    }

    expect_games_laid_end_to_end(tour, dir + "/t.pgn", 12);
}

// A disk that fills up (here: a limit on file sizes) stops the run at its first
// failed write, with the message and a non-zero exit, never "tournament finished".
// With room again the resume plays what was lost, and the PGN holds every game once.
TEST_F(full_disk, stops_the_run_and_the_resume_loses_no_game)
{
    // Six games of about 2 KB of text each.
    const std::string s = settings("round_robin", "\"A\",\"B\",\"C\"", 2);
    const std::string tour = dir + "/t.tour", out = dir + "/run.out";
    ASSERT_EQ(run_check("tournament " + config() + "--stop-after-games 0 " + s).exit_code, 0);
    const pid_t pid =
        start_check({"tournament", "--config", dir + "/config", "--cores", "2", "--resume", tour}, out, 5000);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string printed = read_file_bytes(out);
    EXPECT_NE(printed.find("tournament T paused: cannot write " + dir + "/t.pgn"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("tournament finished"), std::string::npos) << printed;
    EXPECT_LE(read_file_bytes(dir + "/t.pgn").size(), 5000u);

    check_result r = run_check("tournament " + config() + "--resume " + in_quotes(tour));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament finished: T");
    expect_games_laid_end_to_end(tour, dir + "/t.pgn", 6);
}

// A disk full when a tournament is made (no file may grow): the first save fails with a
// message that names the ".tour" file, and the empty file the exclusive create made
// stays. With room again a new run takes the name without --overwrite and plays.
TEST_F(full_disk, at_the_creation_names_the_file_and_leaves_the_name_free)
{
    const std::string s = settings("round_robin", "\"A\",\"B\",\"C\"");
    const std::string tour = dir + "/t.tour";
    check_result r = run_shell("trap '' XFSZ; ulimit -f 0;", "tournament " + config() + s);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("failed to save tournament T: cannot write " + tour), std::string::npos) << r.out;
    ASSERT_TRUE(std::filesystem::exists(tour));
    EXPECT_EQ(std::filesystem::file_size(tour), 0u);

    // One game at a time: two side by side end together (both drawn at the same move
    // count), and the stop may come after both.
    r = run_check("tournament " + config() + "--cores 1 --stop-after-games 1 " + s);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament stopped after 1 games") << r.out;
    r = run_check("tournament " + config() + "--cores 2 --resume " + in_quotes(tour));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "tournament finished: T");
}
