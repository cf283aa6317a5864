// orvane-check child [--cwd DIR] [--timeout MS] [--after-line LINE] -- COMMAND ARGS...
// Starts COMMAND as a child process, copies this program's standard input to it line
// by line, prints each line the child writes as "out: LINE" (standard output) or
// "err: LINE" (standard error), then "exit CODE"; with --timeout the child is killed
// after MS milliseconds and "killed" is printed instead. With --after-line the time-out
// counts from the moment the child printed LINE on standard output (waited for up to
// 60 s), so a slow start does not eat it.
#include "tests/check/check.h"

#include "framework/core/child_process.h"
#include "framework/core/command_line.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace check_child {

// Splits each pipe's bytes into lines and prints them as they complete.
class line_printer : public tessel::child_process {
public:
    line_printer() : child_process(true) {}
    ~line_printer() override { kill(); }

    // The standard output line that wait_for_line waits for.
    std::string awaited;

    // True once the awaited line came; false when `ms` passed without it.
    bool wait_for_line(int ms)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_seen_changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_seen; });
    }

    // Prints what is left of an unfinished last line on each pipe.
    void flush()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int pipe = 0; pipe < 2; ++pipe)
            if (!m_partial[pipe].empty()) {
                print_line(pipe, m_partial[pipe]);
                m_partial[pipe].clear();
            }
        std::fflush(stdout);
    }

protected:
    void on_data(const uint8_t* bytes, int count, int pipe) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string& partial = m_partial[pipe];
        partial.append(reinterpret_cast<const char*>(bytes), size_t(count));
        size_t start = 0;
        for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1)
            print_line(pipe, partial.substr(start, end - start));
        partial.erase(0, start);
        std::fflush(stdout);
    }

private:
    void print_line(int pipe, std::string line)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (pipe == 0 && !m_seen && !awaited.empty() && line == awaited) {
            m_seen = true;
            m_seen_changed.notify_all();
        }
        std::printf("%s: %s\n", pipe == 0 ? "out" : "err", line.c_str());
    }

    std::mutex m_lock;
    std::condition_variable m_seen_changed;
    bool m_seen = false;
    std::string m_partial[2];
};

int cmd_child(int argc, char** argv)
{
    const char* folder = "";
    long timeout = -1;
    const char* after_line = "";
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--cwd") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeout = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--after-line") == 0 && i + 1 < argc)
            after_line = argv[++i];
        else
            return check::fail("child: unknown option \"%s\"", argv[i]);
    }
    if (i + 1 >= argc)
        return check::fail("child: no command after --");
    const char* program = argv[i + 1];
    std::string arguments;
    for (int a = i + 2; a < argc; ++a) {
        if (!arguments.empty())
            arguments += ' ';
        arguments += tessel::quote_argument(argv[a]);
    }

    line_printer child;
    child.awaited = after_line;
    if (!child.start(program, folder, arguments.c_str()))
        return check::fail("child: cannot start \"%s\": %s", program, child.start_error());

    // Standard input is copied on its own thread, so a time-out can end the child
    // while this program still waits for input; the thread is left behind at exit
    // (every path below ends in std::_Exit). It is never detached: under the
    // Windows build's thread runtime (winpthreads), detaching a thread that has
    // returned but is still exiting puts its per-thread record up for reuse while
    // the exiting thread still owns it; a child reader thread taking the record
    // then has it wiped under it and spins for ever on its key lock.
    std::thread input([&child] {
        char line[65536];
        while (std::fgets(line, sizeof line, stdin))
            if (!child.write(line, -1))
                break;
        child.close_input();
    });

    if (*after_line && !child.wait_for_line(60000))
        std::fprintf(stderr, "child: no line \"%s\" within 60 s\n", after_line);
    if (!child.wait_exit(timeout < 0 ? -1 : int32_t(timeout))) {
        child.kill();
        child.flush();
        std::printf("killed\n");
        std::fflush(stdout);
        std::_Exit(0);  // the input thread may still be blocked reading
    }
    child.flush();
    std::printf("exit %d\n", child.exit_code());
    std::fflush(stdout);
    std::_Exit(0);
}

CHECK_COMMAND("child", "[--cwd DIR] [--timeout MS] [--after-line LINE] -- COMMAND ARGS...", cmd_child);

}  // namespace check_child
