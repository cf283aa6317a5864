#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The lines the command sent and the lines it read come from two threads, so only the
// order within each is fixed: the sent lines first, then the rest in their order.
std::string sent_then_read(const std::string& out)
{
    std::string sent, read;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        end = end == std::string::npos ? out.size() : end + 1;
        std::string line = out.substr(start, end - start);
        (line.rfind("sent: ", 0) == 0 ? sent : read) += line;
        start = end;
    }
    return sent + read;
}

}  // namespace

TEST(orvane_check_engine_host, engine_proc_writes_and_reads_lines)
{
    // The engine ends at "quit": the generous wait returns as soon as it has.
    check_result r = run_check("engine-proc --wait 60000 -- " + fake_engine +
                               " --echo-args \"a b\" \"\" < data/engine_proc_input.txt");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(sent_then_read(r.out),
              "sent: isready\nsent: quit\n"
              "out: args 3\nout: arg [--echo-args]\nout: arg [a b]\nout: arg []\nout: readyok\nexited\n");
    r = run_check("engine-proc -- no-such-engine-anywhere < data/engine_proc_input.txt");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "start failed\n");
}

TEST(orvane_check_engine_host, engine_proc_kills_an_engine_that_does_not_quit)
{
    // The kill comes 200 ms after the engine answered, however long its start took.
    check_result r = run_check("engine-proc --wait 200 --after-line readyok -- " + fake_engine +
                               " --ignore-quit < data/engine_proc_input.txt");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(sent_then_read(r.out), "sent: isready\nsent: quit\nout: readyok\nkilled\n");
}

TEST(orvane_check_engine_host, adjudicate_prints_results_and_illegal_moves)
{
    struct adjudicate_case {
        const char* args;
        const char* out;
    };
    const adjudicate_case cases[] = {
        {"f3 e5 g4 Qh4", "result 2 10 4 black wins by checkmate\n"},
        {"e4 e5", "running 29\n"},
        {"e4 e4", "illegal e4 at 2\n"},
        {"--set resign_enabled=true e4=-950 e5=30 Nf3=-1200 Nc6=40",
         "result 2 12 4 black wins by adjudication\n"},
        {"--fen \"4k3/8/8/8/8/2n5/8/R3K3 w - - 3 40\" --set tb_enabled=true --tb-stub 2 Kd2 Kd7 Kxc3 Kd6",
         "probe 8/3k4/8/8/8/2K5/8/R7 b - - 0 41\nresult 3 20 3 draw by adjudication (tablebase)\n"},
        {"--fen \"4k3/8/8/8/8/2n5/8/R3K3 w - - 3 40\" --set tb_enabled=true --tb-stub fault Kd2 Kd7 Kxc3 Kd6",
         "probe 8/3k4/8/8/8/2K5/8/R7 b - - 0 41\nrunning 22\n"},
    };
    for (const adjudicate_case& c : cases) {
        check_result r = run_check(std::string("adjudicate ") + c.args);
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(orvane_check_engine_host, clock_follows_periods)
{
    check_result r = run_check("clock --tc \"40/120+1\" own:5.2 opp check:200");
    EXPECT_EQ(r.out,
              "start remaining=121.000 increment=1.000 movestogo=80 movetime=0.000 nodes=0 depth=0\n"
              "own remaining=116.800 increment=1.000 movestogo=79 forfeit=0\n"
              "opp remaining=116.800 movestogo=78\n"
              "check forfeit=1\n");
    r = run_check("clock --tc \"\" own:1");
    EXPECT_EQ(r.out,
              "start remaining=121.000 increment=1.000 movestogo=0 movetime=0.000 nodes=0 depth=0\n"
              "own remaining=121.000 increment=1.000 movestogo=0 forfeit=0\n");
}

TEST(orvane_check_engine_host, pv_builds_san_text)
{
    check_result r = run_check(
        "pv \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\" --ponder e2e4 e7e5 g1f3 zz");
    EXPECT_EQ(r.out, "count 2\nbytes 11\ntext (e4) e5 Nf3\n");
}

TEST(orvane_check_engine_host, unload_closes_in_parallel_and_kills_the_stubborn)
{
    check_result r = run_check("unload --callbacks 2 -- " + fake_engine + " --and " + fake_engine + " --ignore-quit");
    EXPECT_EQ(r.exit_code, 0);
    // queued, both callbacks, engine 1 ended at once, engine 2 killed after 10 s.
    int callback_ms = -1, closed1 = -1, closed2 = -1, shutdown = -1;
    char word[32];
    size_t pos = 0;
    std::string text = r.out;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        int a = 0, b = 0;
        if (std::sscanf(line.c_str(), "callback %d %d", &a, &b) == 2 && a == 2)
            callback_ms = b;
        else if (std::sscanf(line.c_str(), "closed %d %d %31s", &a, &b, word) == 3)
            (a == 1 ? closed1 : closed2) = (std::string(word) == (a == 1 ? "ended" : "killed")) ? b : -2;
        else if (std::sscanf(line.c_str(), "shutdown %d", &b) == 1)
            shutdown = b;
    }
    // The bounds tell the behaviours apart, not the machine's speed: the callbacks and
    // engine 1 do not wait for the stubborn engine's 10 s, and engine 2 is killed after
    // one such wait, not two.
    EXPECT_GE(callback_ms, 0) << text;
    EXPECT_LT(callback_ms, 9900) << text;
    EXPECT_GE(closed1, 0) << text;
    EXPECT_LT(closed1, 9900) << text;
    EXPECT_GE(closed2, 9900) << text;
    EXPECT_LT(closed2, 19800) << text;
    EXPECT_GE(shutdown, closed2) << text;
}

TEST(orvane_check_engine_host, engine_proc_resolves_a_relative_command_in_its_folder)
{
    const std::string echo = CHILD_ECHO_PATH;
    const size_t slash = echo.find_last_of("/\\");
    const std::string folder = echo.substr(0, slash);
    const std::string name = echo.substr(slash + 1);
    check_result r = run_check("engine-proc --wait 60000 --cwd \"" + folder + "\" -- " + name +
                               " --pwd < data/engine_proc_input.txt");
    EXPECT_EQ(r.exit_code, 0);
    // The program ran in the folder: its current directory ends with the folder's name.
    const std::string last = folder.substr(folder.find_last_of("/\\") + 1);
    const size_t line_end = r.out.find('\n', r.out.find("out: "));
    ASSERT_NE(line_end, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(line_end - last.size(), last.size()), last) << r.out;
}
