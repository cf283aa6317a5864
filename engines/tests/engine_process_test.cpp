/*
 * Tests engine_process in two ways: bytes fed straight into split check how output is cut into
 * lines, and runs of the fake engine program check argument passing, line writing, exit reporting
 * and start failure. collected keeps each received line with an out: or err: prefix, counts exits
 * and truncation reports, and checks that each line's text is NUL-terminated after its length.
 */
#include "engines/engine_process.h"

#include "framework/core/string.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

struct collected {
    std::mutex lock;
    std::vector<std::string> lines;  // "out:" or "err:" prefix
    std::atomic<int> exits{0};
    std::atomic<int> truncations{0};

    void bind(engine_process& p)
    {
        p.line_received.bind_lambda([this](text_ref line, bool err) {
            EXPECT_EQ(line.text[line.length], '\0');
            std::lock_guard<std::mutex> g(lock);
            lines.push_back(std::string(err ? "err:" : "out:") + std::string(line.text, size_t(line.length)));
        });
        p.exited.bind_lambda([this] { exits.fetch_add(1); });
        p.line_truncated.bind_lambda([this](int) { truncations.fetch_add(1); });
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> g(lock);
        return lines;
    }
};

void feed(engine_process& p, const std::string& bytes, int pipe)
{
    // Pipe 0 is stdout and pipe 1 is stderr, as the err: prefix on pipe 1 lines shows.
    p.split(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), pipe);
}

std::string read_file(const std::string& name)
{
    std::string out;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

array<string> args_of(std::initializer_list<const char*> list)
{
    array<string> a;
    for (const char* s : list)
        a.push(string(s));
    return a;
}

}  // namespace

TEST(engine_process, splits_lines_on_cr_and_lf_and_drops_empty_ones)
{
    struct split_case {
        std::vector<std::string> blocks;
        std::vector<std::string> lines;
    };
    const std::string long_line(5000, 'x');
    // CR, LF and CRLF all end a line and empty lines are dropped. A line split across blocks is
    // joined, and text with no line end is held back.
    const split_case cases[] = {
        {{"a\r\nb\n\nc"}, {"out:a", "out:b"}},
        {{"\n\r\r\n", "one\n\rtwo\r"}, {"out:one", "out:two"}},
        {{"par", "tial", " line\n"}, {"out:partial line"}},
        {{long_line.substr(0, 1000), long_line.substr(1000), "\n"}, {"out:" + long_line}},
        {{"no end"}, {}},
    };
    for (const split_case& c : cases) {
        engine_process p(false);
        collected got;
        got.bind(p);
        for (const std::string& b : c.blocks)
            feed(p, b, 0);
        EXPECT_EQ(got.take(), c.lines) << c.blocks[0];
    }
}

TEST(engine_process, stderr_lines_stay_apart_from_a_stdout_line_being_assembled)
{
    engine_process p(false);
    collected got;
    got.bind(p);
    // Each pipe builds its own partial line, so stderr between the halves of bestmove does not
    // break the stdout line.
    feed(p, "best", 0);
    feed(p, "warning\n", 1);
    feed(p, "move e2e4\n", 0);
    EXPECT_EQ(got.take(), (std::vector<std::string>{"err:warning", "out:bestmove e2e4"}));
}

TEST(engine_process, an_overlong_line_is_cut_at_one_mebibyte_and_reported_once)
{
    engine_process p(false);
    collected got;
    got.bind(p);
    // Five 300000-byte blocks pass the 1 MiB cap. The line is cut to max_line_bytes and the rest
    // up to the newline is dropped. The second overlong line is cut too, but truncation is
    // reported only once.
    const std::string chunk(300000, 'y');
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5; ++i)
            feed(p, chunk, 0);
        feed(p, "\nshort\n", 0);
    }
    const std::vector<std::string> lines = got.take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), size_t(4 + engine_process::max_line_bytes));
    EXPECT_EQ(lines[1], "out:short");
    EXPECT_EQ(lines[2].size(), size_t(4 + engine_process::max_line_bytes));
    EXPECT_EQ(got.truncations.load(), 1);
}

TEST(engine_process, resolves_folder_and_command)
{
    string program, folder;
    // A relative command is joined to the folder, which is kept. An absolute command is used as
    // is. With no folder, a non-empty folder is filled in and the program is placed under it.
    engine_process::resolve(string("engines/e.exe"), string("c:/chess"), program, folder);
    EXPECT_STREQ(program.c_str(), "c:/chess/engines/e.exe");
    EXPECT_STREQ(folder.c_str(), "c:/chess");
    engine_process::resolve(string("/opt/e"), string("c:/chess"), program, folder);
    EXPECT_STREQ(program.c_str(), "/opt/e");
    engine_process::resolve(string("e"), string(), program, folder);
    EXPECT_FALSE(folder.is_empty());
    EXPECT_TRUE(program.ends_with("/e"));
    EXPECT_TRUE(program.starts_with(folder.c_str()));
}

TEST(engine_process, arguments_arrive_unchanged)
{
    engine_process p(false);
    collected got;
    got.bind(p);
    // Spaces, an empty argument, quotes and a trailing backslash must reach the fake engine
    // intact. --echo-args prints the count and then each argument in brackets.
    ASSERT_TRUE(p.start(string(FAKE_ENGINE_PATH), string(), args_of({"--echo-args", "two words", "", "say \"hi\"", "c:\\x\\"})));
    ASSERT_TRUE(p.write_line(text_ref::literal("quit")));
    ASSERT_TRUE(p.wait_exit(10000));
    EXPECT_EQ(got.take(), (std::vector<std::string>{"out:args 5", "out:arg [--echo-args]", "out:arg [two words]",
                                                    "out:arg []", "out:arg [say \"hi\"]", "out:arg [c:\\x\\]"}));
    EXPECT_EQ(got.exits.load(), 1);
}

TEST(engine_process, writes_one_line_per_call_with_its_line_end)
{
    const std::string log = testing::TempDir() + "engine_process_writes.log";
    std::remove(log.c_str());
    for (bool crlf : {false, true}) {
        engine_process p(crlf);
        std::vector<std::string> sent;
        p.line_sent.bind_lambda([&sent](text_ref l) { sent.emplace_back(l.text, size_t(l.length)); });
        ASSERT_TRUE(p.start(string(FAKE_ENGINE_PATH), string(), args_of({"--log", log.c_str()})));
        // write_lines skips the empty lines, which neither reach the engine nor line_sent. The log
        // shows LF line ends, then CRLF for the process made with true.
        const text_ref lines[] = {text_ref::literal(""), text_ref::literal("go infinite"), text_ref::literal(""),
                                  text_ref::literal("stop")};
        ASSERT_TRUE(p.write_line(text_ref::literal("uci")));
        ASSERT_TRUE(p.write_lines(lines, 4));
        ASSERT_TRUE(p.write_line(text_ref::literal("quit")));
        ASSERT_TRUE(p.wait_exit(10000));
        EXPECT_EQ(sent, (std::vector<std::string>{"uci", "go infinite", "stop", "quit"}));
    }
    // The log holds both runs in order, since it was removed only before the loop.
    EXPECT_EQ(read_file(log), "uci\ngo infinite\nstop\nquit\nuci\r\ngo infinite\r\nstop\r\nquit\r\n");
    std::remove(log.c_str());
}

TEST(engine_process, exit_is_reported_once_and_a_kill_reports_nothing)
{
    engine_process p(false);
    collected got;
    got.bind(p);
    ASSERT_TRUE(p.start(string(FAKE_ENGINE_PATH), string(), array<string>()));
    ASSERT_TRUE(p.is_running());
    p.write_line(text_ref::literal("quit"));
    ASSERT_TRUE(p.wait_exit(10000));
    // A second wait after the exit returns true at once, and the exit is still counted only once.
    EXPECT_TRUE(p.wait_exit(0));
    EXPECT_EQ(got.exits.load(), 1);
    EXPECT_FALSE(p.is_running());
    // Writing to the ended engine fails at once and the program lives on.
    EXPECT_FALSE(p.write_line(text_ref::literal("isready")));

    ASSERT_TRUE(p.start(string(FAKE_ENGINE_PATH), string(), args_of({"--ignore-quit"})));
    // A kill raises no exit event and leaves the process unwritable.
    p.kill();
    EXPECT_EQ(got.exits.load(), 1);
    EXPECT_FALSE(p.write_line(text_ref::literal("uci")));
    EXPECT_TRUE(p.wait_exit(0));

    // Destroying a running engine process raises nothing either.
    {
        engine_process q(false);
        collected got2;
        got2.bind(q);
        ASSERT_TRUE(q.start(string(FAKE_ENGINE_PATH), string(), array<string>()));
        // Ends q while its engine runs, then rebuilds it in place so the scope's destructor has a
        // live object.
        q.~engine_process();
        new (&q) engine_process(false);
        EXPECT_EQ(got2.exits.load(), 0);
    }
}

TEST(engine_process, a_missing_program_does_not_start)
{
    engine_process p(false);
    // A program that cannot be found makes start return false, and writes fail afterwards.
    EXPECT_FALSE(p.start(string("no-such-engine-anywhere"), string(), array<string>()));
    EXPECT_FALSE(p.write_line(text_ref::literal("uci")));
}
