// A second orvane on the same X display finds the first one's main window: it shows
// "Warning: already running" over its own working main window and loads none of the
// active tournaments its configuration lists. Skipped without Xvfb.
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using shell_test::holds;

// Polls the file until it holds the text; false when the time is up.
bool wait_for(const shell_test::temp_folder& dir, const std::string& name, const std::string& text, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds(dir.get(name), text))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void copy_program(const shell_test::temp_folder& home)
{
    for (const char* name : {"orvane", "gui_data.zip", "bundle_config.dat"}) {
        std::error_code ec;
        fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
}

// Starts the program in its folder in the background; "exit" gets its exit code.
void start(const std::string& display, const shell_test::temp_folder& home)
{
    const std::string dir = home.dir();
    std::system(("(cd '" + dir + "' && " + display + "ORVANE_SCRIPT='" + dir +
                 "/script.txt' ./orvane > out.txt 2>&1; echo $? > '" + dir + "/exit') &")
                    .c_str());
}

}  // namespace

TEST(second_instance_x11, warns_over_a_working_window_and_loads_no_tournaments)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is missing";
    shell_test::temp_folder first(false), second(false);
    copy_program(first);
    copy_program(second);
    std::system(("Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp > '" + first.dir() +
                 "/display' 2>/dev/null & echo $! > '" + first.dir() + "/xvfb.pid'")
                    .c_str());
    ASSERT_TRUE(wait_for(first, "display", "\n", 60000));
    const pid_t server = pid_t(std::atoi(first.get("xvfb.pid").c_str()));
    const std::string number = first.get("display");
    const std::string display = "DISPLAY=:" + number.substr(0, number.find('\n')) + " ";

    first.put("script.txt", "wait_file stop 90\nquit\n");
    start(display, first);
    EXPECT_TRUE(wait_for(first, "log/app.log", "script: 1: wait_file", 30000)) << first.get("log/app.log");

    // The second one's configuration lists an active tournament, which a first instance
    // would load (and, as the file is no tournament, report).
    fs::create_directories(fs::path(second.dir()) / "config");
    second.put("config/recent.json", "{\"active_tours\": [\"bad.tour\"]}");
    second.put("bad.tour", "not a tournament");
    second.put("script.txt",
               "wait_window \"Warning: already running\"\ndump windows\nwait_frames 20\n"
               "close \"Warning: already running\"\nwait_closed \"Warning: already running\"\n"
               "cmd cm_new_tab\ndump tabs\ndump messages\nquit\n");
    start(display, second);
    const bool second_ended = wait_for(second, "exit", "\n", 60000);
    first.put("stop", "");
    const bool first_ended = wait_for(first, "exit", "\n", 60000);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    ASSERT_TRUE(second_ended) << second.get("log/app.log");
    ASSERT_TRUE(first_ended) << first.get("log/app.log");

    const std::string log = second.get("log/app.log");
    EXPECT_TRUE(holds(log, "script: window modal=0 title=orvane\nscript: window modal=1 title=Warning: already running\n"))
        << log;
    // Its main window works: a new tab opens beside the scratchpad.
    EXPECT_TRUE(holds(log, "script: tab id=2 kind=0 current=1 shown=1 title=new0\n")) << log;
    EXPECT_FALSE(holds(log, "bad.tour")) << log;
    EXPECT_EQ(second.get("exit"), "0\n") << log;
    EXPECT_EQ(first.get("exit"), "0\n") << first.get("log/app.log");
}
