/*
 * Tests the child-process wrapper by running a helper program at CHILD_ECHO_PATH through a
 * recorder subclass. The recorder collects each callback under a mutex, and its data and exit
 * callbacks notify a condition variable. The test thread starts the child, writes to it or waits
 * on the recorder, and then checks the captured output, the exit count and the thread that raised
 * the exit. The cases cover ordering, large output on both pipes, timeouts and kill, writes to an
 * ended child, argument quoting, the working folder, failed starts and closing the job.
 */
#include "framework/core/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Records everything a child delivers, for the test thread to wait on.
class recorder : public tessel::child_process {
public:
    recorder() : child_process(true) {}
    // Kills on destruction so a failed assertion cannot leave a helper process running.
    ~recorder() override { kill(); }

    bool run(const std::string& arguments, const char* folder = "")
    {
        return start(CHILD_ECHO_PATH, folder, arguments.c_str());
    }

    // Waits until the condition holds (checked under the lock), at most 30 s.
    template <class condition>
    bool wait_until(condition done)
    {
        std::unique_lock<std::mutex> guard(lock);
        // Returns false if the predicate is still false after 30 seconds; the predicate reads
        // shared fields, so it runs under the lock.
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return done(); });
    }
    std::string text(int pipe)
    {
        std::lock_guard<std::mutex> guard(lock);
        return data[pipe];
    }

    std::mutex lock;
    std::condition_variable changed;
    std::string data[2];
    bool closed[2] = {false, false};
    int started = 0;
    int exits = 0;
    // Set by on_exit by comparing its calling thread with owner, which is the thread that built
    // the recorder.
    bool exit_on_other_thread = false;
    std::thread::id owner = std::this_thread::get_id();

protected:
    void on_started() override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++started;
    }
    void on_data(const uint8_t* bytes, int count, int pipe) override
    {
        std::lock_guard<std::mutex> guard(lock);
        data[pipe].append(reinterpret_cast<const char*>(bytes), size_t(count));
        changed.notify_all();
    }
    void on_pipe_closed(int pipe) override
    {
        std::lock_guard<std::mutex> guard(lock);
        closed[pipe] = true;
        changed.notify_all();
    }
    void on_exit() override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++exits;
        exit_on_other_thread = std::this_thread::get_id() != owner;
        changed.notify_all();
    }
};

std::string lines(const std::string& text)
{
    // Drops carriage returns so output with CRLF line ends compares equal to text using plain
    // newlines.
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

bool matches_pattern(const std::string& bytes, unsigned multiplier, unsigned offset)
{
    // Byte i must equal (i * multiplier + offset) mod 251; with multiplier 3 and offset 1, byte
    // 100 is 301 mod 251 = 50.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (uint8_t(bytes[i]) != uint8_t((i * multiplier + offset) % 251))
            return false;
    return true;
}

}  // namespace

TEST(child_process, echoes_ten_thousand_lines_in_order)
{
    recorder child;
    ASSERT_TRUE(child.run("--echo"));
    // started is read without the lock, right after run returns, so on_started has already been
    // raised by then.
    EXPECT_EQ(child.started, 1);
    EXPECT_TRUE(child.is_running());
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %d\n", i);
        expected += line;
        ASSERT_TRUE(child.write(line, -1)) << i;
    }
    // Closing input gives the echo end of input so it exits, which lets wait_exit return.
    child.close_input();
    EXPECT_TRUE(child.wait_exit(30000));
    EXPECT_EQ(child.text(0), expected);
    EXPECT_EQ(child.exits, 1);
    EXPECT_EQ(child.exit_code(), 0);
    EXPECT_FALSE(child.has_process());
}

TEST(child_process, large_output_on_both_pipes_arrives_whole_and_in_order)
{
    recorder child;
    ASSERT_TRUE(child.run("--out 8000000 --err 1000000 --exit 5"));
    // Waits for both pipes to close as well as the exit, so no output is still in flight when the
    // data is read.
    ASSERT_TRUE(child.wait_until([&] { return child.closed[0] && child.closed[1] && child.exits == 1; }));
    const std::string out = child.text(0);
    const std::string err = child.text(1);
    EXPECT_EQ(out.size(), 8000000u);
    EXPECT_EQ(err.size(), 1000000u);
    EXPECT_TRUE(matches_pattern(out, 1, 0));
    EXPECT_TRUE(matches_pattern(err, 3, 1));
    // The exit seen here came from a thread other than the test's, because the test only waited.
    EXPECT_TRUE(child.exit_on_other_thread);
    EXPECT_EQ(child.exit_code(), 5);
    // The exit was raised by the watcher; waiting afterwards does not raise it again.
    EXPECT_TRUE(child.wait_exit(0));
    EXPECT_EQ(child.exits, 1);
}

TEST(child_process, wait_exit_times_out_and_kill_ends_the_child_once)
{
    recorder child;
    ASSERT_TRUE(child.run("--wait"));
    EXPECT_FALSE(child.wait_exit(0));
    EXPECT_FALSE(child.wait_exit(50));
    EXPECT_TRUE(child.is_running());
    EXPECT_TRUE(child.has_process());
    EXPECT_GE(child.private_bytes(), 0);
    child.kill();
    // kill raises on_exit once, on the calling thread, and releases the process, so private_bytes
    // reports -1.
    EXPECT_EQ(child.exits, 1);
    EXPECT_FALSE(child.exit_on_other_thread);
    EXPECT_FALSE(child.has_process());
    EXPECT_FALSE(child.is_running());
    EXPECT_EQ(child.private_bytes(), -1);
    EXPECT_FALSE(child.write("x\n", -1));
    EXPECT_TRUE(child.wait_exit(0));
    child.kill();  // nothing left to kill
    EXPECT_EQ(child.exits, 1);

    // The object starts again after a kill, and a start over a running child kills it.
    ASSERT_TRUE(child.run("--wait"));
    ASSERT_TRUE(child.run("--echo"));
    // Starting over the running --wait child killed it, which raised a second exit.
    EXPECT_EQ(child.exits, 2);
    EXPECT_TRUE(child.write("again\n", -1));
    EXPECT_TRUE(child.wait_until([&] { return child.data[0].find("again") != std::string::npos; }));
}

TEST(child_process, write_to_an_ended_child_fails_promptly)
{
    recorder child;
    ASSERT_TRUE(child.run("--exit 0"));
    ASSERT_TRUE(child.wait_until([&] { return child.exits == 1; }));
    // The object still holds the ended child: its input pipe has no reader any more,
    // so even a write larger than the pipe buffer fails at once instead of blocking.
    EXPECT_TRUE(child.has_process());
    EXPECT_FALSE(child.is_running());
    const std::string big(1 << 20, 'x');
    EXPECT_FALSE(child.write(big.data(), int64_t(big.size())));
    // A null buffer is refused as well.
    EXPECT_FALSE(child.write(nullptr, 1));
}

TEST(child_process, executable_path_with_a_blank_and_quoted_arguments)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "orvane child dir";
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path copy = folder / fs::path(CHILD_ECHO_PATH).filename();
    fs::copy_file(CHILD_ECHO_PATH, copy, fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();

    recorder child;
    const std::string program = copy.generic_string();
    // The expected output reads: plain words split on blanks; a quoted "b c" stays one argument;
    // backslash-quote yields a literal quote; "" is an empty argument; and the two backslashes
    // before the end, with no quote after them, stay as two.
    ASSERT_TRUE(child.start(program.c_str(), "", "--args a \"b c\" d\\\"e \"\" f\\\\"));
    EXPECT_TRUE(child.wait_exit(30000));
    EXPECT_EQ(lines(child.text(0)), "[a]\n[b c]\n[d\"e]\n[]\n[f\\\\]\n");
    fs::remove_all(folder, error);
}

TEST(child_process, runs_in_the_working_folder)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "orvane_child_cwd";
    std::error_code error;
    fs::create_directories(folder, error);
    recorder child;
    ASSERT_TRUE(child.run("--pwd", folder.string().c_str()));
    EXPECT_TRUE(child.wait_exit(30000));
    std::string printed = lines(child.text(0));
    while (!printed.empty() && printed.back() == '\n')
        printed.pop_back();
    // Compared with equivalent rather than as text, so a different spelling of the same folder
    // still passes.
    EXPECT_TRUE(fs::equivalent(fs::path(printed), folder, error)) << printed;
    fs::remove_all(folder, error);
}

TEST(child_process, start_failures_leave_no_child_raise_nothing_and_say_why)
{
    // Why each start failed: the failed call with the system's error code and text
    // (2 is "file not found" both as errno and as a Windows error code).
    const struct {
        const char* program;
        const char* folder;
        const char* why;
    } cases[] = {
        {"no-such-program-anywhere", "", " failed: error 2: "},
        {"", "", "no program given"},
        {CHILD_ECHO_PATH, "/no/such/folder/anywhere", " failed: error "},
    };
    recorder child;
    for (const auto& c : cases) {
        EXPECT_FALSE(child.start(c.program, c.folder, "")) << c.program;
        const std::string why = child.start_error();
        EXPECT_NE(why.find(c.why), std::string::npos) << c.program << ": " << why;
        // A system failure must also carry text after the matched part, at least two more
        // characters.
        if (c.why[0] == ' ') {  // the system's text follows the code
            EXPECT_LT(why.find(c.why) + std::strlen(c.why) + 1, why.size()) << why;
        }
    }
    EXPECT_FALSE(child.has_process());
    EXPECT_EQ(child.started, 0);
    EXPECT_EQ(child.exits, 0);
    // With no child held, wait_exit returns true at once.
    EXPECT_TRUE(child.wait_exit(0));
    ASSERT_TRUE(child.run("--exit 0"));
    // A successful start clears the previous failure text.
    EXPECT_STREQ(child.start_error(), "");
    EXPECT_TRUE(child.wait_exit(30000));
}

TEST(child_process, closing_the_job_ends_its_children)
{
    tessel::child_job_create();
    recorder child;
    ASSERT_TRUE(child.run("--wait"));
    // Closing the job ends the --wait child, which never exits on its own.
    tessel::child_job_close();
    // A generous bound: the wait returns as soon as the child is gone.
    EXPECT_TRUE(child.wait_exit(30000));
    EXPECT_EQ(child.exits, 1);
    // A job is created again before the test ends.
    tessel::child_job_create();
}
